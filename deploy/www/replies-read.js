// Asks the drop for a conversation: the box ID and the read secret a receipt
// derives (box-secrets.js), posted as "box" and "read", answered in JSON
// { key, replies: [{ stored, message, from }] }, "from" "visitor" for the
// visitor's own copies (own-copy.js), else "recipient". An unknown box and a wrong read
// secret get one answer from the drop (404), and one text here, which does
// not say which of the two it was.

import { printableString } from "./printable-text.js";

export const NO_CONVERSATION =
  "No conversation has this receipt. Check that you typed it as it was shown.";
export const UNREACHABLE = "The server could not be reached. Check the connection and try again.";
export const UNREADABLE = "The server's answer could not be read. Try again in a moment.";

const SIDES = ["recipient", "visitor"];

const isReply = (reply) =>
  reply !== null && typeof reply === "object" && Number.isSafeInteger(reply.stored) && reply.stored >= 0 &&
  typeof reply.message === "string" && SIDES.includes(reply.from);

// { key, replies } of a conversation, or { report } with what to tell the
// visitor, from the drop's status and body.
export function readRepliesAnswer(status, text) {
  if (status === 404) return { report: NO_CONVERSATION };
  let answer = null;
  try {
    answer = JSON.parse(text);
  } catch {
    // not the drop's answer: the web server's own page
  }
  if (status === 200) {
    const fits = answer && typeof answer.key === "string" && Array.isArray(answer.replies) &&
      answer.replies.every(isReply);
    return fits ? { key: answer.key, replies: answer.replies } : { report: UNREADABLE };
  }
  if (answer && typeof answer.text === "string") return { report: printableString(answer.text) };
  return { report: `The server could not read the replies (error ${status}). Try again in a moment.` };
}

// The form body for { boxId, readSecret } (box-secrets.js).
export function repliesBody({ boxId, readSecret }) {
  return new URLSearchParams([["box", boxId], ["read", readSecret]]).toString();
}

// The drop's answer for the secrets, read as readRepliesAnswer reads it.
export async function askForReplies(url, secrets) {
  try {
    const response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: repliesBody(secrets),
      cache: "no-store",
      credentials: "same-origin",
    });
    return readRepliesAnswer(response.status, await response.text());
  } catch {
    return { report: UNREACHABLE };
  }
}
