// Counts the form body as the server sees it: the fields key and data,
// URL-encoded as a browser encodes a form (UTF-8, a space as "+", line
// breaks as CR LF), since the server caps the body, not the text; and
// states sizes in the characters a visitor counts.

import { withCrLf } from "./line-breaks.js";

// Bytes that travel as themselves; every other byte takes three ("%XX").
const KEPT = new Uint8Array(128);
for (const c of "*-._ 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") KEPT[c.charCodeAt(0)] = 1;

// What one character takes once encoded; a line break is counted where it
// is a line feed, or a carriage return not followed by one, as CR LF.
function characterSize(code) {
  if (code === 0x0a || code === 0x0d) return 6;
  if (code < 0x80) return KEPT[code] ? 1 : 3;
  if (code < 0x800) return 6;
  if (code < 0x10000) return 9; // a lone surrogate travels as U+FFFD, 3 bytes too
  return 12;
}

// The characters a visitor sees in a value (a line break of any kind is
// one) and its size once encoded, its line breaks sent as CR LF.
export function measure(value) {
  let characters = 0;
  let size = 0;
  let previous = 0;
  for (const character of value) {
    const code = character.codePointAt(0);
    if (!(code === 0x0a && previous === 0x0d)) {
      characters++;
      size += characterSize(code);
    }
    previous = code;
  }
  return { characters, size };
}

export function encodedSize(value) {
  return measure(value).size;
}

// Where the character that ends at `end` starts: a CR LF and a surrogate
// pair are one character each.
function lastCharacterStart(value, end) {
  if (end < 2) return end - 1;
  const pair = value.slice(end - 2, end);
  const isSurrogatePair = /^[\ud800-\udbff][\udc00-\udfff]$/.test(pair);
  return pair === "\r\n" || isSurrogatePair ? end - 2 : end - 1;
}

// How many characters, taken from the end of the value, must go for it to
// shrink by at least the given size once encoded.
export function charactersOver(value, excess) {
  let characters = 0;
  for (let end = value.length, removed = 0; removed < excess && end > 0; characters++) {
    const start = lastCharacterStart(value, end);
    removed += characterSize(value.codePointAt(start)); // a CR LF costs what its CR does
    end = start;
  }
  return characters;
}

// A room in characters as the page states it: rounded down to two
// significant digits ("about 1,000,000").
export function aboutCharacters(room) {
  if (room < 100) return Math.max(room, 0);
  const unit = 10 ** (String(Math.floor(room)).length - 2);
  return Math.floor(room / unit) * unit;
}

// The body that the form sends, exactly.
export function formBody(key, data) {
  return new URLSearchParams([["key", withCrLf(key)], ["data", withCrLf(data)]]).toString();
}

export function formBodySize(key, data) {
  return "key=".length + encodedSize(key) + "&data=".length + encodedSize(data);
}

// The body a drop page's form sends with scripts off: the text alone.
export function textBody(data) {
  return new URLSearchParams([["data", withCrLf(data)]]).toString();
}
