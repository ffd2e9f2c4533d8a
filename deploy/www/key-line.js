// The key line: "Key:" + key ID + ":" + key hex, or the key hex alone. The
// ID ends at the first colon after the prefix; the hex is the hexadecimal
// form of a DER SubjectPublicKeyInfo. The key preview (key-text.js) and the
// writer's own checks (key-checks.js) split a line here, each with its own
// rules on the parts.

import { KEY_LINE_PREFIX } from "./contract.js";

// Splits the line that starts at `from` in `text` (the preview skips the
// white space before what was pasted; the writer takes the field as it
// comes). Returns the ID ("" without the prefix) and where the hex starts,
// { id, hexAt }; null for a prefix without the colon that ends the ID.
export function splitKeyLine(text, from = 0) {
  if (!text.startsWith(KEY_LINE_PREFIX, from)) return { id: "", hexAt: from };
  const idAt = from + KEY_LINE_PREFIX.length;
  const colon = text.indexOf(":", idAt);
  if (colon < 0) return null;
  return { id: text.slice(idAt, colon), hexAt: colon + 1 };
}

// The value of the hexadecimal digit with the character code `code`, or -1.
export function hexValue(code) {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  const lower = code | 0x20;
  if (lower >= 0x61 && lower <= 0x66) return lower - 0x61 + 10;
  return -1;
}

// The bytes of key hex as the writer reads them: every pair of hexadecimal
// digits is a byte, whatever stands between them (so a key a mail program
// wrapped still reads); an odd last digit is dropped.
export function keyHexBytes(hex) {
  const bytes = new Uint8Array(hex.length >> 1);
  let size = 0;
  let high = -1;
  for (let i = 0; i < hex.length; i++) {
    const value = hexValue(hex.charCodeAt(i));
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      bytes[size++] = (high << 4) | value;
      high = -1;
    }
  }
  return bytes.subarray(0, size);
}

// The key line for a key ID ("" for none) and the key's DER.
export function formatKeyLine(id, der) {
  const hex = Array.from(der, (b) => b.toString(16).padStart(2, "0")).join("");
  return (id ? `${KEY_LINE_PREFIX}${id}:` : "") + hex;
}
