// Reads the program's answer to a posted form: the message followed by the
// line "__OK__", or one report line, which is matched to the field it
// concerns and given a hint on how to put it right.

import {
  CGI_ENCRYPTION_FAILED, CGI_INVALID_KEY, CGI_NO_DATA_FIELD, CGI_NO_KEY_FIELD, CGI_OK, CGI_OUT_OF_MEMORY,
} from "./contract.js";

const OK_LINE = `${CGI_OK}\n`;

const REPORTS = [
  [CGI_INVALID_KEY, "key",
    "Paste the first line of the recipient's key file (Key:ID:HEX, or the bare hex) or their PEM public key."],
  [CGI_ENCRYPTION_FAILED, "key",
    "This key cannot be used: it is probably damaged or cut short. " +
    "Paste the whole key line again, or ask the recipient for their key file."],
  [CGI_OUT_OF_MEMORY, "form",
    "The server is short of memory. Nothing was encrypted: try again later, or send a shorter text."],
  [CGI_NO_KEY_FIELD, "key", "Paste the recipient's public key."],
  [CGI_NO_DATA_FIELD, "data", "Type the text to encrypt."],
];

// { ok: true, message } or { ok: false, field: "key" | "data" | "form",
// report, hint }.
export function readAnswer(status, text) {
  if (status === 413) {
    return { ok: false, field: "data", report: "The server refused the text: it is too large.",
      hint: "Shorten the text, or send it in parts." };
  }
  if (status !== 200) {
    return { ok: false, field: "form", report: `The server could not encrypt the text (error ${status}).`,
      hint: "Nothing was encrypted. Try again in a moment; what you typed is still here." };
  }
  if (text.endsWith(OK_LINE) && text.length > OK_LINE.length && text.at(-OK_LINE.length - 1) === "\n") {
    return { ok: true, message: text.slice(0, -OK_LINE.length) };
  }
  const report = text.split("\n", 1)[0];
  const known = REPORTS.find(([line]) => line === report);
  if (known) return { ok: false, field: known[1], report, hint: known[2] };
  return { ok: false, field: "form", report: report || "The server sent an empty answer.",
    hint: "Nothing was encrypted. Try again; what you typed is still here." };
}
