// A byte string as it may be shown: printable ASCII and valid UTF-8 of
// printable characters kept, every other byte (controls, DEL, C1 controls,
// the marks that turn the direction of the text after them, stray or
// overlong UTF-8, surrogates) written as \xHH. The opener's reports
// pass through it whole, as they do in the programs (format/printable_text),
// so that a key ID or a name from a message cannot bend what is shown.

import { utf8ByteString } from "./byte-string.js";

function escaped(byte) {
  return "\\x" + byte.toString(16).padStart(2, "0");
}

// The marks and overrides that turn the order in which the text around them
// is shown: "\u202eexe.txt" shows as "txt.exe". They are as invisible as a
// control character and as able to bend what is shown.
function isDirectionControl(value) {
  return value === 0x061c || value === 0x200e || value === 0x200f || (value >= 0x202a && value <= 0x202e) ||
    (value >= 0x2066 && value <= 0x2069);
}

// The length of the valid UTF-8 sequence at `at` that holds a printable
// character, or 0.
function printableSequenceLength(text, at) {
  const lead = text.charCodeAt(at);
  let length = 0;
  let value = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.length) return 0;
  for (let i = 1; i < length; i++) {
    const byte = text.charCodeAt(at + i);
    if ((byte & 0xc0) !== 0x80) return 0;
    value = (value << 6) | (byte & 0x3f);
  }
  const smallest = [0, 0, 0x80, 0x800, 0x10000];
  if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  if (value <= 0x9f || isDirectionControl(value)) return 0;
  return length;
}

// The printable form of a byte string, as a text.
export function printableText(text) {
  let out = "";
  for (let at = 0; at < text.length;) {
    const byte = text.charCodeAt(at);
    if (byte >= 0x20 && byte < 0x7f) {
      out += text[at++];
      continue;
    }
    const length = byte < 0x80 ? 0 : printableSequenceLength(text, at);
    if (length === 0) {
      out += escaped(byte);
      at++;
      continue;
    }
    let value = byte & (0xff >> (length + 1));
    for (let i = 1; i < length; i++) value = (value << 6) | (text.charCodeAt(at + i) & 0x3f);
    out += String.fromCodePoint(value);
    at += length;
  }
  return out;
}

// A text that came from elsewhere as a string (a drop's answer), shown as
// the printable form of its UTF-8.
export function printableString(text) {
  return printableText(utf8ByteString(text));
}

// A decoded text as a page shows it: control characters written out as the
// opener writes them (\x1b); line breaks and tabs stay as they are.
export function visibleText(text) {
  return text.replace(/[\0-\x08\x0b\x0c\x0e-\x1f\x7f]/g, (c) => escaped(c.charCodeAt(0)));
}
