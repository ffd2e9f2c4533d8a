// Reads a message's lines into its parts, as the opener does (format/
// message_lines, message_sections, quote_prefix, base64_line_decoder): the
// first line that reads as the banner, behind a mail's quote prefix or
// not, starts it; line feed or CR LF ends, trailing white space and the
// banner's quote on every later line are no part of a line. Every refusal
// names the line, in the opener's words. Works on a byte string.

import {
  BANNER_LINE, BASE64_LINE_LENGTH, BLOCK_MARKER, FINGERPRINT_DIGITS, HEADER_END_LINE, HOST_LINE_PREFIX, IV_SIZE,
  KEY_ID_LINE_PREFIX,
} from "./contract.js";
import { printableText } from "./printable-text.js";

// A message that cannot be opened; its message is the opener's line, as a
// byte string.
export class MessageProblem extends Error {}

export function damaged(line, what) {
  return new MessageProblem(`the message is damaged at line ${line}: ${what}`);
}

function withoutTrailingSpace(line, characters) {
  let end = line.length;
  while (end > 0 && characters.includes(line[end - 1])) end--;
  return line.slice(0, end);
}

function isQuoteCharacter(c) {
  return c === ">" || c === " " || c === "\t";
}

// The quote before the banner on a line that ends in it, or null.
export function bannerPrefix(line) {
  if (!line.endsWith(BANNER_LINE)) return null;
  const before = line.slice(0, line.length - BANNER_LINE.length);
  return [...before].every(isQuoteCharacter) ? before : null;
}

// The rest of a line after the quote, or null; an empty quoted line may
// have lost the quote's trailing white space.
function stripQuote(line, prefix) {
  if (line.startsWith(prefix)) return line.slice(prefix.length);
  return line === withoutTrailingSpace(prefix, " \t") ? "" : null;
}

class MessageLines {
  constructor(text) {
    this.text = text;
    this.next = 0;
    this.number = 0;
    this.atEnd = false;
    this.line = "";
    this.prefix = "";
    this.advance();
  }

  advance() {
    this.number++;
    if (this.next >= this.text.length) {
      this.atEnd = true;
      this.line = "";
      return;
    }
    let stop = this.text.indexOf("\n", this.next);
    if (stop < 0) stop = this.text.length;
    const line = withoutTrailingSpace(this.text.slice(this.next, stop), " \t\r");
    this.next = stop + 1;
    if (this.prefix === "") {
      this.line = line;
      return;
    }
    const rest = stripQuote(line, this.prefix);
    if (rest === null) {
      throw damaged(this.number, `the line lacks the quote "${printableText(this.prefix)}" the banner line has`);
    }
    this.line = rest;
  }
}

function truncated(lines) {
  return new MessageProblem(
    `the message is truncated: the input ends after line ${lines.number - 1} without the closing "*" line`);
}

function requireLine(lines) {
  if (lines.atEnd) throw truncated(lines);
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const VALUES = new Int16Array(256).fill(-1);
for (let i = 0; i < 64; i++) VALUES[ALPHABET.charCodeAt(i)] = i;

function value(line, at) {
  const code = line.charCodeAt(at);
  return code < 256 ? VALUES[code] : -1;
}

// Strict base64 of one line into out[at...]: "=" only in the last group of
// a block's last line, no set bit past the last byte. Returns the bytes
// written, or -1.
function decodeBase64Line(line, last, out, at) {
  if (line.length === 0 || line.length % 4 !== 0) return -1;
  const start = at;
  for (let i = 0; i < line.length; i += 4) {
    const final = last && i + 4 === line.length;
    const a = value(line, i);
    const b = value(line, i + 1);
    if (a < 0 || b < 0) return -1;
    if (final && line[i + 2] === "=" && line[i + 3] === "=") {
      if (b & 15) return -1;
      out[at++] = (a << 2) | (b >> 4);
      continue;
    }
    const c = value(line, i + 2);
    if (c < 0) return -1;
    if (final && line[i + 3] === "=") {
      if (c & 3) return -1;
      out[at++] = (a << 2) | (b >> 4);
      out[at++] = ((b & 15) << 4) | (c >> 2);
      continue;
    }
    const d = value(line, i + 3);
    if (d < 0) return -1;
    out[at++] = (a << 2) | (b >> 4);
    out[at++] = ((b & 15) << 4) | (c >> 2);
    out[at++] = ((c & 3) << 6) | d;
  }
  return at - start;
}

function opensBlock(line) {
  return line.startsWith(BLOCK_MARKER);
}

function skipToBanner(lines) {
  if (lines.text.length === 0) throw new MessageProblem("not a Scrivlet message: the input is empty");
  let prefix = null;
  while (!lines.atEnd && (prefix = bannerPrefix(lines.line)) === null) lines.advance();
  if (lines.atEnd) throw new MessageProblem(`not a Scrivlet message: no line reads "${BANNER_LINE}"`);
  lines.prefix = prefix;
  lines.advance();
}

// The distribution host the line names ("" for none).
function readHostLine(lines) {
  requireLine(lines);
  if (!lines.line.startsWith(HOST_LINE_PREFIX) && lines.line !== HOST_LINE_PREFIX.slice(0, -1)) {
    throw damaged(lines.number, `expected "${HOST_LINE_PREFIX}<host>"`);
  }
  const host = lines.line.slice(HOST_LINE_PREFIX.length);
  lines.advance();
  return host;
}

function readKeyIdLine(lines) {
  requireLine(lines);
  if (!lines.line.startsWith(KEY_ID_LINE_PREFIX)) throw damaged(lines.number, `expected "${KEY_ID_LINE_PREFIX}<key ID>"`);
  const keyId = lines.line.slice(KEY_ID_LINE_PREFIX.length);
  lines.advance();
  return keyId;
}

function readLine(lines, expected, description) {
  requireLine(lines);
  if (lines.line !== expected) throw damaged(lines.number, `expected ${description}`);
  lines.advance();
}

// A block: { data, firstLine }. It runs up to the next line that opens a
// block, every line 72 characters but the last.
function readBlock(lines, starred, name) {
  requireLine(lines);
  let line = lines.line;
  const emptyOpening = starred && (line.length === 1 || line === HEADER_END_LINE);
  if (opensBlock(line) !== starred || emptyOpening || line.length === 0) {
    throw damaged(lines.number, `expected the ${name}`);
  }
  const firstLine = lines.number;
  // Decoded into one buffer that doubles as it fills: a buffer for each
  // of a large block's lines costs more than their decoding.
  let data = new Uint8Array(1024);
  let size = 0;
  for (let opening = true; ; opening = false) {
    line = lines.line;
    if (opening && starred) line = line.slice(1);
    const number = lines.number;
    if (line.length > BASE64_LINE_LENGTH) {
      throw damaged(number, `a line of the ${name} is longer than 72 characters`);
    }
    lines.advance();
    if (lines.atEnd) throw truncated(lines);
    const last = opensBlock(lines.line);
    if (!last && line.length !== BASE64_LINE_LENGTH) {
      throw damaged(number, `a line of the ${name} is shorter than 72 characters`);
    }
    const room = size + (line.length / 4) * 3 + 3;
    if (room > data.length) {
      const larger = new Uint8Array(Math.max(room, data.length * 2));
      larger.set(data.subarray(0, size));
      data = larger;
    }
    const decoded = decodeBase64Line(line, last, data, size);
    if (decoded < 0) throw damaged(number, `the ${name} is not valid base64`);
    size += decoded;
    if (last) return { data: data.slice(0, size), firstLine };
  }
}

function readFingerprintLine(lines) {
  requireLine(lines);
  const line = lines.line;
  if (!opensBlock(line) || line.length !== 1 + FINGERPRINT_DIGITS || !/^[0-9A-Fa-f]*$/.test(line.slice(1))) {
    throw damaged(lines.number, 'expected "*" and the 32 hexadecimal digits of the fingerprint');
  }
  lines.advance();
  return line.slice(1);
}

// The parts of the first message in `text` (a byte string): { host, keyId,
// keyBlock, iv, text, fingerprint, date }, each block { data, firstLine }.
// Throws MessageProblem.
export function readMessageSections(text) {
  const lines = new MessageLines(text);
  skipToBanner(lines);
  const host = readHostLine(lines);
  const keyId = readKeyIdLine(lines);
  readLine(lines, "", "an empty line");
  const keyBlock = readBlock(lines, true, "key block");
  const iv = readBlock(lines, true, "IV");
  if (iv.data.length !== IV_SIZE) {
    throw damaged(iv.firstLine, `the IV is ${iv.data.length} bytes, not ${IV_SIZE}`);
  }
  readLine(lines, HEADER_END_LINE, '"**"');
  const textBlock = readBlock(lines, false, "text block");
  const fingerprint = readFingerprintLine(lines);
  const date = readBlock(lines, true, "date block");
  requireLine(lines);
  if (lines.line !== BLOCK_MARKER) throw damaged(lines.number, 'expected the closing "*"');
  return { host, keyId, keyBlock, iv, text: textBlock, fingerprint, date };
}
