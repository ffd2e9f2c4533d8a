// What the page does with a form that passed its checks, without touching
// the page: each way of sending resolves to the outcome to show,
//   { message, where }           the message, and where it was encrypted;
//   { sent: true, where }        the drop has it;
//   { failure, outcome }         what went wrong ({ field, report, hint })
//                                and what did not happen ("Not encrypted").
// A form is { action, keyLine, text, host, writesLocally }: the address it
// posts to, the key line and text to send, the distribution host, and
// whether the browser can write the message.

import { readAnswer } from "./answer.js";
import { postToDrop } from "./drop-answer.js";
import { workFields } from "./drop-work.js";
import { formBody } from "./form-size.js";
import { KeyRefusal, writeMessage } from "./message-writer.js";
import {
  ENCRYPTED_BY_SERVER, ENCRYPTED_HERE, SENT_ENCRYPTED_BY_SERVER, SENT_ENCRYPTED_HERE,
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

// A drop page: the message written here when the browser can and posted to
// the drop, otherwise the text, with the proof of work the drop asks for.
// `say` tells the visitor how far it got.
export async function sendToDrop(form, say) {
  let written = null;
  if (form.writesLocally) {
    try {
      written = await writeMessage(form.keyLine, form.text, form.host);
    } catch (error) {
      if (error instanceof KeyRefusal) return refused(error, "Not sent");
    }
  }
  const work = await workFields(form.action, say);
  say("Sending…");
  const answer = work.refusal ? work.refusal
    : written === null ? await postToDrop(form.action, "data", form.text, work.fields)
      : await postToDrop(form.action, "message", written, work.fields);
  if (!answer.sent) {
    return { failure: { field: "form", report: answer.report, hint: answer.hint }, outcome: "Not sent" };
  }
  return { sent: true, where: written === null ? SENT_ENCRYPTED_BY_SERVER : SENT_ENCRYPTED_HERE };
}
