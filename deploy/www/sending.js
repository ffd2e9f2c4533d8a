// What the page does with a form that passed its checks, without touching
// the page: each way of sending resolves to the outcome to show,
//   { message, where }           the message, and where it was encrypted;
//   { sent: true, where }        the drop has it (with a `receipt`, and
//                                `copyKept: false` when the visitor's own
//                                copy could not be kept);
//   { failure, outcome }         what went wrong ({ field, report, hint })
//                                and what did not happen ("Not encrypted").
// A form is { action, keyLine, text, host, writesLocally, unprotected }:
// the address it posts to, the key line and text to send, the distribution
// host, whether the browser can write the message, and whether the page
// came over plain HTTP from another machine.

import { readAnswer } from "./answer.js";
import { newConversation } from "./conversation.js";
import { postToDrop } from "./drop-answer.js";
import { workFields } from "./drop-work.js";
import { formBody } from "./form-size.js";
import { KeyRefusal, writeMessage } from "./message-writer.js";
import { keepOwnCopy } from "./own-copy.js";
import { appendReplyBlock } from "./reply-block.js";
import {
  ENCRYPTED_BY_SERVER, ENCRYPTED_HERE, SENT_ENCRYPTED_BY_SERVER, SENT_ENCRYPTED_HERE, SENT_UNPROTECTED,
} from "./where-encrypted.js";

// A key the program would refuse, refused with the program's own answer.
function refused(error, outcome) {
  return { failure: readAnswer(200, `${error.message}\n`), outcome };
}

// Writes the message in the browser; null when the browser cannot (a key it
// will not import), which leaves the work to the server.
async function encryptHere({ keyLine, text, host }) {
  try {
    return { message: await writeMessage(keyLine, text, host), where: ENCRYPTED_HERE };
  } catch (error) {
    if (!(error instanceof KeyRefusal)) return null;
    return refused(error, "Not encrypted");
  }
}

async function encryptOnServer({ action, keyLine, text }) {
  try {
    const response = await fetch(action, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: formBody(keyLine, text),
      cache: "no-store",
      credentials: "same-origin",
    });
    const answer = readAnswer(response.status, await response.text());
    if (!answer.ok) return { failure: answer, outcome: "Not encrypted" };
    return { message: answer.message, where: ENCRYPTED_BY_SERVER };
  } catch {
    const failure = { field: "form", report: "The server could not be reached.",
      hint: "Nothing was encrypted. Check the connection and try again; what you typed is still here." };
    return { failure, outcome: "Not encrypted" };
  }
}

// The form page: the message written here when the browser can, otherwise
// by the server.
export async function encryptForm(form) {
  return (form.writesLocally && (await encryptHere(form))) || encryptOnServer(form);
}

// A box ID is drawn from 100 random bits: a drop that has it already (409)
// is answered with a new receipt, and a second time with its refusal.
const CONVERSATION_TRIES = 2;

// The message written here, with the reply block of `conversation` (or
// null) after the text: { written } (null when the browser cannot write
// it, which leaves the work to the server), or { refusal } for a key the
// program refuses.
async function writeForDrop(form, conversation) {
  if (!form.writesLocally) return { written: null };
  const block = conversation ? appendReplyBlock("", conversation.block) : "";
  try {
    return { written: await writeMessage(form.keyLine, form.text, form.host, undefined, block) };
  } catch (error) {
    if (error instanceof KeyRefusal) return { refusal: refused(error, "Not sent") };
    return { written: null };
  }
}

// What the page says when the browser fails to make a receipt.
export const NO_RECEIPT = {
  field: "form", report: "This browser could not make a receipt for replies.",
  hint: 'Nothing was sent. To send without a receipt, tick "I do not want replies".',
};

// One try: the receipt and reply key are made while the browser does its
// work against floods. { answer, where, conversation } or { refusal }.
async function sendOnce(form, say, progress) {
  const wantsReplies = Boolean(form.replies && form.writesLocally);
  const [conversation, work] = await Promise.all([
    wantsReplies ? newConversation(form.drop).catch(() => null) : null, workFields(form.action, say, progress)]);
  if (wantsReplies && !conversation) return { refusal: { failure: NO_RECEIPT, outcome: "Not sent" } };
  const { written, refusal } = await writeForDrop(form, conversation);
  if (refusal) return { refusal };
  say("Sending…");
  if (work.refusal) return { answer: work.refusal };
  if (written === null) {
    return { answer: await postToDrop(form.action, "data", form.text, work.fields),
      where: form.unprotected ? SENT_UNPROTECTED : SENT_ENCRYPTED_BY_SERVER };
  }
  const more = conversation ? conversation.fields : [];
  return { answer: await postToDrop(form.action, "message", written, work.fields, more), where: SENT_ENCRYPTED_HERE,
    conversation };
}

// A drop page: the message written here when the browser can and posted to
// the drop, otherwise the text, with the proof of work the drop asks for.
// A form with `replies` (and the drop's absolute URL as `drop`) starts a
// conversation when the browser writes the message: the outcome then
// carries the `receipt` to show, and the visitor's own copy of the text is
// kept in the conversation. `say` tells the visitor what happens,
// `progress(percent)` how far the work got (drop-work.js).
export async function sendToDrop(form, say, progress = () => {}) {
  let sent;
  for (let tries = 1; ; tries++) {
    sent = await sendOnce(form, say, progress);
    if (sent.refusal) return sent.refusal;
    if (!sent.answer.taken || tries === CONVERSATION_TRIES) break;
  }
  const { answer, where, conversation } = sent;
  if (!answer.sent) {
    return { failure: { field: "form", report: answer.report, hint: answer.hint }, outcome: "Not sent" };
  }
  if (!conversation) return { sent: true, where };
  const copy = await keepOwnCopy({ drop: form.action, replyKeyLine: conversation.replyKeyLine, host: form.host,
    text: form.text, secrets: conversation.secrets, first: true });
  const outcome = { sent: true, where, receipt: conversation.receipt };
  return copy.kept ? outcome : { ...outcome, copyKept: false };
}
