// Base64 in the lines a message carries: 72 characters each, every line,
// the last one too, ended by a single line feed; no data is one empty line.
// Encodes into one byte array sized up front, so that megabytes cost linear
// time.

import { BASE64_LINE_LENGTH } from "./contract.js";

const ALPHABET = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const EQUALS = 0x3d;
const LINE_FEED = 0x0a;
// The bytes one full line holds.
const LINE_BYTES = (BASE64_LINE_LENGTH / 4) * 3;

// The number of characters, line feeds included, that `size` bytes take.
function linesSize(size) {
  const characters = Math.ceil(size / 3) * 4;
  return characters + Math.max(1, Math.ceil(characters / BASE64_LINE_LENGTH));
}

// Writes the base64 of bytes[from, to) at out[at]; returns where it ended.
function encodeRun(bytes, from, to, out, at) {
  let i = from;
  for (; i + 3 <= to; i += 3) {
    const bits = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[at++] = ALPHABET[bits >> 18];
    out[at++] = ALPHABET[(bits >> 12) & 63];
    out[at++] = ALPHABET[(bits >> 6) & 63];
    out[at++] = ALPHABET[bits & 63];
  }
  const rest = to - i;
  if (rest > 0) {
    const second = rest === 2 ? bytes[i + 1] : 0;
    out[at++] = ALPHABET[bytes[i] >> 2];
    out[at++] = ALPHABET[((bytes[i] & 3) << 4) | (second >> 4)];
    out[at++] = rest === 2 ? ALPHABET[(second & 15) << 2] : EQUALS;
    out[at++] = EQUALS;
  }
  return at;
}

// The base64 lines of `bytes` (a Uint8Array) as a string.
export function base64Lines(bytes) {
  const out = new Uint8Array(linesSize(bytes.length));
  let at = 0;
  let done = 0;
  for (; bytes.length - done > LINE_BYTES; done += LINE_BYTES) {
    at = encodeRun(bytes, done, done + LINE_BYTES, out, at);
    out[at++] = LINE_FEED;
  }
  at = encodeRun(bytes, done, bytes.length, out, at);
  out[at] = LINE_FEED;
  return new TextDecoder().decode(out);
}
