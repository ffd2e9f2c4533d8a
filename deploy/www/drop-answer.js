// A drop page's exchange with the drop (scrivlet-drop): posts one field,
// the message written in the browser or, when the browser cannot write it,
// the text (and with a message, the fields that start a conversation), and
// asks for the drop's short JSON answer. Answers that are not
// the drop's (the web server's own error pages) are read by their status. A
// refusal with Retry-After (in seconds) says when to try again.

import { textBody } from "./form-size.js";
import { printableString } from "./printable-text.js";

const NOTHING_SENT = "Nothing was delivered; what you typed is still here.";
const BOX_TAKEN = 409;

// "1 minute", "12 minutes": `seconds` rounded up to whole minutes.
export function minutesToWait(seconds) {
  const minutes = Math.ceil(seconds / 60);
  return `${minutes} ${minutes === 1 ? "minute" : "minutes"}`;
}

// When to try again, from a Retry-After header's value: its number of
// seconds (a date there is left unread), or `otherwise`.
function whenToTryAgain(retryAfter, otherwise) {
  if (!/^\d{1,9}$/.test(retryAfter ?? "") || Number(retryAfter) === 0) return otherwise;
  return `Try again in ${minutesToWait(Number(retryAfter))}.`;
}

// The answer when the drop could not be reached.
export const UNREACHABLE = { sent: false, report: "The server could not be reached.",
  hint: `${NOTHING_SENT} Check the connection and try again.` };

// { sent: true } or { sent: false, report, hint }, with taken: true when the
// box ID of a new conversation is the drop's already (409); `retryAfter` is
// the Retry-After header's value, or null.
export function readDropAnswer(status, text, retryAfter = null) {
  let answer = null;
  try {
    answer = JSON.parse(text);
  } catch {
    // not the drop's answer
  }
  if (answer && typeof answer.sent === "boolean" && typeof answer.text === "string") {
    if (answer.sent) return { sent: true };
    const when = whenToTryAgain(retryAfter, "");
    const refused = { sent: false, report: printableString(answer.text), hint: when ? `${NOTHING_SENT} ${when}` : NOTHING_SENT };
    return status === BOX_TAKEN ? { ...refused, taken: true } : refused;
  }
  if (status === 413) {
    return { sent: false, report: "The server refused the text: it is too large.",
      hint: "Shorten the text, or send it in parts." };
  }
  return { sent: false, report: `The server could not take the message (error ${status}).`,
    hint: `${NOTHING_SENT} ${whenToTryAgain(retryAfter, "Try again in a moment.")}` };
}

// The form body: the field, after the fields of the proof of work and
// before `more` (the fields of a new conversation).
export function dropBody(field, value, work = [], more = []) {
  const before = work.length ? `${new URLSearchParams(work)}&` : "";
  const after = more.length ? `&${new URLSearchParams(more)}` : "";
  return before + (field === "data" ? textBody(value) : new URLSearchParams([[field, value]]).toString()) + after;
}

export async function postToDrop(url, field, value, work = [], more = []) {
  try {
    const response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: dropBody(field, value, work, more),
      cache: "no-store",
      credentials: "same-origin",
    });
    return readDropAnswer(response.status, await response.text(), response.headers.get("Retry-After"));
  } catch {
    return UNREACHABLE;
  }
}
