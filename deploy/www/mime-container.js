// A message with files (the programs' mime/mime_container.h): its text is a
// MIME document (RFC 2045, RFC 2046), "multipart/mixed", whose first part is
// the text ("text/plain; charset=utf-8") and each part after it one file,
// named by RFC 2231's "filename*=UTF-8''..." and sent as its bytes
// ("Content-Transfer-Encoding: binary"). A reply block (reply-block.js) ends
// the text part's text. A message without files is its text alone. This
// module writes the same bytes as the programs' writer and reads what they
// read, within the same bounds (contract.js).

import {
  MIME_DEEPEST_NESTING, MIME_LARGEST_CONTAINER, MIME_LONGEST_BOUNDARY, MIME_LONGEST_HEADER, MIME_MOST_PARTS,
} from "./contract.js";

const LINE_END = "\r\n";
const DEFAULT_TYPE = "application/octet-stream";
const VERSION_FIELD = "mime-version:";
const BOUNDARY_BYTES = 16;

// Why a container is neither written nor read, in words for the recipient.
export class ContainerRefusal extends Error {}

const encoder = new TextEncoder();
// White space as the programs' readers take it: ASCII's alone.
const trimmed = (text) => text.replace(/^[ \t\n\v\f\r]+|[ \t\n\v\f\r]+$/g, "");
const latin1 = new TextDecoder("latin1");

function asciiBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The first place at or after `from` where `pattern` (bytes) occurs in
// `bytes`, before `end`; -1 when none.
function findBytes(bytes, pattern, from, end = bytes.length) {
  const last = end - pattern.length;
  for (let at = bytes.indexOf(pattern[0], from); at !== -1 && at <= last; at = bytes.indexOf(pattern[0], at + 1)) {
    let i = 1;
    while (i < pattern.length && bytes[at + i] === pattern[i]) i++;
    if (i === pattern.length) return at;
  }
  return -1;
}

// --- Writing ---

const TOKEN = /^[!#$%&'*+\-.0-9A-Z^_`a-z{|}~]+$/;

// The media type a file is written with: `type` when it reads as
// "type/subtype" (RFC 2045's tokens), else "application/octet-stream".
export function writtenMediaType(type) {
  const slash = (type ?? "").indexOf("/");
  if (slash === -1 || !TOKEN.test(type.slice(0, slash)) || !TOKEN.test(type.slice(slash + 1))) return DEFAULT_TYPE;
  return type.toLowerCase();
}

// RFC 2231's value: the UTF-8 of the name, bytes outside RFC 5987's
// attr-char as "%XX".
function percentEncoded(name) {
  let encoded = "";
  for (const byte of encoder.encode(name)) {
    const c = String.fromCharCode(byte);
    encoded += /[0-9A-Za-z!#$&+\-.^_`|~]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return encoded;
}

function anyHolds(textBytes, files, boundary) {
  const pattern = asciiBytes(boundary);
  if (findBytes(textBytes, pattern, 0) !== -1) return true;
  return files.some((file) => findBytes(file.bytes, pattern, 0) !== -1 || file.name.includes(boundary));
}

// A boundary of random hexadecimal digits that occurs nowhere in the text
// (a string), the files ({ name, type, bytes }) or their names.
export function freshBoundary(text, files) {
  const textBytes = encoder.encode(text);
  for (;;) {
    const random = crypto.getRandomValues(new Uint8Array(BOUNDARY_BYTES));
    const boundary = "boundary-" + Array.from(random, (byte) => byte.toString(16).padStart(2, "0")).join("");
    if (!anyHolds(textBytes, files, boundary)) return boundary;
  }
}

const TEXT_HEADER = `Content-Type: text/plain; charset=utf-8${LINE_END}` +
  `Content-Transfer-Encoding: binary${LINE_END}${LINE_END}`;

function fileHeader(file) {
  return `Content-Type: ${writtenMediaType(file.type)}${LINE_END}` +
    `Content-Disposition: attachment; filename*=UTF-8''${percentEncoded(file.name)}${LINE_END}` +
    `Content-Transfer-Encoding: binary${LINE_END}${LINE_END}`;
}

// The container (a Uint8Array) of `text` (a string) and `files` ([{ name,
// type, bytes }]), with `boundary` (a fresh one when not given). Throws
// ContainerRefusal when the boundary occurs in them or a bound would be
// passed.
export function writeContainer(text, files, boundary = freshBoundary(text, files)) {
  const textBytes = encoder.encode(text);
  if (anyHolds(textBytes, files, boundary)) throw new ContainerRefusal("the boundary occurs in the text or a file");
  if (files.length + 1 > MIME_MOST_PARTS) throw new ContainerRefusal(`more than ${MIME_MOST_PARTS - 1} files`);
  const headers = files.map(fileHeader);
  if (headers.some((header) => header.length > MIME_LONGEST_HEADER)) {
    throw new ContainerRefusal("a file's name is too long");
  }
  const pieces = [
    asciiBytes(`MIME-Version: 1.0${LINE_END}` +
      `Content-Type: multipart/mixed; boundary="${boundary}"${LINE_END}${LINE_END}`),
    asciiBytes(`--${boundary}${LINE_END}${TEXT_HEADER}`),
    textBytes,
  ];
  files.forEach((file, i) => {
    pieces.push(asciiBytes(`${LINE_END}--${boundary}${LINE_END}${headers[i]}`), file.bytes);
  });
  pieces.push(asciiBytes(`${LINE_END}--${boundary}--${LINE_END}`));
  const size = pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (size > MIME_LARGEST_CONTAINER) {
    throw new ContainerRefusal(`the text and files come to more than ${MIME_LARGEST_CONTAINER} bytes`);
  }
  const container = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    container.set(piece, at);
    at += piece.length;
  }
  return container;
}

// --- Reading ---

// The line at `start` before `end`, without its line end (a byte string),
// and where the next begins.
function lineAt(bytes, start, end) {
  const found = bytes.indexOf(0x0a, start);
  const stop = found === -1 || found >= end ? end : found;
  let line = latin1.decode(bytes.subarray(start, stop));
  if (line.endsWith("\r")) line = line.slice(0, -1);
  return { line, next: stop === end ? end : stop + 1 };
}

const FIELD = /^([!-9;-~]+):(.*)$/s;

// The fields ([name in lower case, value]) from `start` to the empty line,
// and where the body begins; "tooLong" or "noHeader" when it does not read.
function readHeader(bytes, start, end) {
  const stop = end - start > MIME_LONGEST_HEADER ? start + MIME_LONGEST_HEADER : end;
  const fields = [];
  for (let at = start; at < stop;) {
    const { line, next } = lineAt(bytes, at, stop);
    if (next === stop && stop < end && bytes[stop - 1] !== 0x0a) return "tooLong";
    if (line === "") return { fields, bodyStart: next };
    const field = FIELD.exec(line);
    if (/^[ \t]/.test(line) && fields.length > 0) fields[fields.length - 1][1] += line;
    else if (field) fields.push([field[1].toLowerCase(), field[2]]);
    else return "noHeader";
    at = next;
  }
  if (stop < end) return "tooLong";
  return fields.length > 0 ? { fields, bodyStart: end } : "noHeader";
}

function fieldValue(fields, name) {
  let value = null;
  for (const [field, text] of fields) if (field === name) value = text;
  return value;
}

function mediaTypeOf(value) {
  return trimmed(value.split(";")[0]).toLowerCase();
}

// The bytes (a byte string) RFC 2231's "charset'language'value" spells.
function extendedValue(value) {
  const parts = value.split("'");
  const spelt = parts.length >= 3 ? parts.slice(2).join("'") : value;
  return spelt.replace(/%([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

// The parameter `name` of a field's value, or null; for "name*" the bytes
// its percent signs spell.
function parameterOf(value, name) {
  let at = value.indexOf(";");
  while (at !== -1) {
    at++;
    const equals = value.slice(at).search(/[=;]/);
    const nameEnd = equals === -1 ? value.length : at + equals;
    const found = trimmed(value.slice(at, nameEnd));
    let text = "";
    if (equals === -1 || value[nameEnd] === ";") {
      at = equals === -1 ? -1 : nameEnd;
    } else {
      let i = nameEnd + 1;
      while (value[i] === " " || value[i] === "\t") i++;
      if (value[i] === "\"") {
        for (i++; i < value.length && value[i] !== "\""; i++) {
          if (value[i] === "\\" && i + 1 < value.length) i++;
          text += value[i];
        }
        at = value.indexOf(";", i);
      } else {
        const stop = value.indexOf(";", i);
        text = trimmed(value.slice(i, stop === -1 ? value.length : stop));
        at = stop;
      }
    }
    if (found.toLowerCase() === name) return name.endsWith("*") ? extendedValue(text) : text;
  }
  return null;
}

const hexValue = (byte) => {
  const digit = String.fromCharCode(byte);
  return /[0-9A-Fa-f]/.test(digit) ? parseInt(digit, 16) : -1;
};

// "=" before a line end joins the lines; "=" before anything but two hex
// digits stays.
function quotedPrintable(body) {
  const out = new Uint8Array(body.length);
  let size = 0;
  for (let i = 0; i < body.length;) {
    if (body[i] !== 0x3d) {
      out[size++] = body[i++];
    } else if (body[i + 1] === 0x0a) {
      i += 2;
    } else if (body[i + 1] === 0x0d && body[i + 2] === 0x0a) {
      i += 3;
    } else if (i + 2 < body.length && hexValue(body[i + 1]) >= 0 && hexValue(body[i + 2]) >= 0) {
      out[size++] = hexValue(body[i + 1]) * 16 + hexValue(body[i + 2]);
      i += 3;
    } else {
      out[size++] = body[i++];
    }
  }
  return out.subarray(0, size);
}

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Line ends and anything else outside the alphabet are passed over, as mail
// programs do; it stops at the padding.
function base64(body) {
  const out = new Uint8Array(body.length);
  let size = 0;
  let bits = 0;
  let held = 0;
  for (let i = 0; i < body.length && body[i] !== 0x3d; i++) {
    const value = BASE64.indexOf(String.fromCharCode(body[i]));
    if (value < 0) continue;
    bits = ((bits << 6) | value) & 0xffffff;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out[size++] = (bits >> held) & 0xff;
    }
  }
  return out.subarray(0, size);
}

function decodedBody(body, encoding) {
  const name = trimmed(encoding ?? "").toLowerCase();
  if (name === "quoted-printable") return quotedPrintable(body);
  if (name === "base64") return base64(body);
  return body;
}

const BCHARS = /^[0-9A-Za-z'()+_,\-./:=? ]+$/;

function isBoundary(boundary) {
  return boundary.length > 0 && boundary.length <= MIME_LONGEST_BOUNDARY && !boundary.endsWith(" ") &&
    BCHARS.test(boundary);
}

// A delimiter line "--BOUNDARY" at `at`, then white space and the line end,
// "--" before them for the closing one: { bodyEnd, next, closing }, or null.
function delimiterAt(bytes, at, end, dashBoundary) {
  const pattern = asciiBytes(dashBoundary);
  if (end - at < pattern.length || pattern.some((byte, i) => bytes[at + i] !== byte)) return null;
  let { line: rest, next } = lineAt(bytes, at + pattern.length, end);
  const closing = rest.startsWith("--");
  if (closing) rest = rest.slice(2);
  if (trimmed(rest) !== "") return null;
  let bodyEnd = at;
  if (bodyEnd > 0 && bytes[bodyEnd - 1] === 0x0a) bodyEnd--;
  if (bodyEnd > 0 && bytes[bodyEnd - 1] === 0x0d) bodyEnd--;
  return { bodyEnd, next, closing };
}

function nextDelimiter(bytes, from, end, dashBoundary) {
  const here = delimiterAt(bytes, from, end, dashBoundary);
  if (here) return here;
  const afterLineEnd = asciiBytes("\n" + dashBoundary);
  for (let at = findBytes(bytes, afterLineEnd, from, end); at !== -1;) {
    const found = delimiterAt(bytes, at + 1, end, dashBoundary);
    if (found) return found;
    at = findBytes(bytes, afterLineEnd, at + 1, end);
  }
  return null;
}

function fileNameOf(fields) {
  const disposition = fieldValue(fields, "content-disposition") ?? "";
  const type = fieldValue(fields, "content-type") ?? "";
  const raw = parameterOf(disposition, "filename*") ?? parameterOf(disposition, "filename") ??
    parameterOf(type, "name*") ?? parameterOf(type, "name") ?? "";
  return new TextDecoder().decode(asciiBytes(raw));
}

class Reading {
  constructor(bytes) {
    this.bytes = bytes;
    this.parts = 0;
    this.textTaken = false;
    this.text = new Uint8Array(0);
    this.files = [];
  }

  multipart(start, end, boundary, depth) {
    if (depth > MIME_DEEPEST_NESTING) {
      throw new ContainerRefusal(`its parts nest deeper than ${MIME_DEEPEST_NESTING} levels`);
    }
    if (!isBoundary(boundary)) {
      throw new ContainerRefusal(
        `its boundary is no boundary MIME allows (1 to ${MIME_LONGEST_BOUNDARY} letters, digits and punctuation)`);
    }
    const dashBoundary = `--${boundary}`;
    let delimiter = nextDelimiter(this.bytes, start, end, dashBoundary);
    if (!delimiter) throw new ContainerRefusal(`its boundary line "${dashBoundary}" never comes`);
    while (!delimiter.closing) {
      const partStart = delimiter.next;
      const following = nextDelimiter(this.bytes, partStart, end, dashBoundary);
      if (!following) throw new ContainerRefusal(`it ends without its closing boundary line "${dashBoundary}--"`);
      this.part(partStart, Math.max(following.bodyEnd, partStart), depth);
      delimiter = following;
    }
  }

  part(start, end, depth) {
    if (++this.parts > MIME_MOST_PARTS) throw new ContainerRefusal(`it holds more than ${MIME_MOST_PARTS} parts`);
    const header = start === end ? "noHeader" : readHeader(this.bytes, start, end);
    if (header === "tooLong") {
      throw new ContainerRefusal(`the header of its part ${this.parts} runs past ${MIME_LONGEST_HEADER} bytes`);
    }
    if (header === "noHeader") throw new ContainerRefusal(`its part ${this.parts} has no header`);
    const typeField = fieldValue(header.fields, "content-type");
    const type = typeField === null ? "" : mediaTypeOf(typeField);
    if (type.startsWith("multipart/")) {
      this.multipart(header.bodyStart, end, parameterOf(typeField, "boundary") ?? "", depth + 1);
      return;
    }
    const body = decodedBody(this.bytes.subarray(header.bodyStart, end),
      fieldValue(header.fields, "content-transfer-encoding"));
    const first = !this.textTaken;
    this.textTaken = true;
    const disposition = fieldValue(header.fields, "content-disposition");
    const attachment = disposition !== null && mediaTypeOf(disposition) === "attachment";
    if (first && (type === "" || type === "text/plain") && !attachment) {
      this.text = body;
      return;
    }
    this.files.push({ name: fileNameOf(header.fields), type: type || "text/plain", bytes: body });
  }
}

// True when the text (bytes) begins with a "MIME-Version:" line, as a
// container does: any other text is never read as one.
export function beginsAsMimeDocument(bytes) {
  return bytes.length >= VERSION_FIELD.length &&
    latin1.decode(bytes.subarray(0, VERSION_FIELD.length)).toLowerCase() === VERSION_FIELD;
}

// { text (bytes), files: [{ name, type, bytes }] } of an opened text (bytes)
// that is a container; null for a text alone. Throws ContainerRefusal for a
// text that begins as a container but is none, or passes a bound.
export function readContainer(bytes) {
  if (!beginsAsMimeDocument(bytes)) return null;
  if (bytes.length > MIME_LARGEST_CONTAINER) {
    throw new ContainerRefusal(`it is larger than ${MIME_LARGEST_CONTAINER} bytes`);
  }
  const header = readHeader(bytes, 0, bytes.length);
  if (header === "tooLong") throw new ContainerRefusal(`its header runs past ${MIME_LONGEST_HEADER} bytes`);
  if (header === "noHeader") throw new ContainerRefusal("a line of its header is no header field");
  const type = fieldValue(header.fields, "content-type");
  if (type === null || !mediaTypeOf(type).startsWith("multipart/")) {
    throw new ContainerRefusal("it is no multipart document");
  }
  const reading = new Reading(bytes);
  reading.multipart(header.bodyStart, bytes.length, parameterOf(type, "boundary") ?? "", 1);
  return { text: reading.text, files: reading.files };
}
