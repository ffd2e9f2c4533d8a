// Bytes held as a string of one character per byte (U+0000 to U+00FF), so
// that the opener can scan lines and compare texts the way the programs do
// over their byte strings, whatever the bytes are.

const CHUNK = 8192;

// The byte string of a Uint8Array.
export function byteString(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += CHUNK) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + CHUNK));
  }
  return text;
}

// The bytes of a byte string.
export function bytesOf(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The UTF-8 of a text (a file's name) as a byte string.
export function utf8ByteString(text) {
  return byteString(new TextEncoder().encode(text));
}
