// Counts the form body as the server sees it: the fields key and data,
// URL-encoded as a browser encodes a form (UTF-8, a space as "+", line
// breaks as CR LF), since the server caps the body, not the text.

// Bytes that travel as themselves; every other byte takes three ("%XX").
const KEPT = new Uint8Array(128);
for (const c of "*-._ 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") KEPT[c.charCodeAt(0)] = 1;

// A browser sends every line break of a text area as CR LF.
function withCrLf(text) {
  return text.replace(/\r\n?|\n/g, "\r\n");
}

// The size of one value once encoded, its line breaks sent as CR LF.
export function encodedSize(value) {
  let size = 0;
  for (const character of withCrLf(value)) {
    const code = character.codePointAt(0);
    if (code < 0x80) size += KEPT[code] ? 1 : 3;
    else if (code < 0x800) size += 6;
    else if (code < 0x10000) size += 9; // a lone surrogate travels as U+FFFD, 3 bytes too
    else size += 12;
  }
  return size;
}

// The body that the form sends, exactly.
export function formBody(key, data) {
  return new URLSearchParams([["key", withCrLf(key)], ["data", withCrLf(data)]]).toString();
}

export function formBodySize(key, data) {
  return "key=".length + encodedSize(key) + "&data=".length + encodedSize(data);
}
