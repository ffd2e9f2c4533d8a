// A drop page's exchange with the drop (scrivlet-drop): posts one field,
// the message written in the browser or, when the browser cannot write it,
// the text, and asks for the drop's short JSON answer. Answers that are not
// the drop's (the web server's own error pages) are read by their status.

import { textBody } from "./form-size.js";

const NOTHING_SENT = "Nothing was delivered; what you typed is still here.";

// { sent: true } or { sent: false, report, hint }.
export function readDropAnswer(status, text) {
  let answer = null;
  try {
    answer = JSON.parse(text);
  } catch {
    // not the drop's answer
  }
  if (answer && typeof answer.sent === "boolean" && typeof answer.text === "string") {
    return answer.sent ? { sent: true } : { sent: false, report: answer.text, hint: NOTHING_SENT };
  }
  if (status === 413) {
    return { sent: false, report: "The server refused the text: it is too large.",
      hint: "Shorten the text, or send it in parts." };
  }
  return { sent: false, report: `The server answered with an error (HTTP ${status}).`,
    hint: `${NOTHING_SENT} Try again in a moment.` };
}

export function dropBody(field, value) {
  return field === "data" ? textBody(value) : new URLSearchParams([[field, value]]).toString();
}

export async function postToDrop(url, field, value) {
  try {
    const response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: dropBody(field, value),
      cache: "no-store",
      credentials: "same-origin",
    });
    return readDropAnswer(response.status, await response.text());
  } catch {
    return { sent: false, report: "The server could not be reached.",
      hint: `${NOTHING_SENT} Check the connection and try again.` };
  }
}
