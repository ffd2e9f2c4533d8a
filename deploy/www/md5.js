// MD5 (RFC 1321) of a byte array, for the fingerprint line of a message the
// page writes itself: the browser's Web Crypto offers no MD5. Works over the
// bytes in place, one 64-byte block at a time, so that a text of megabytes
// costs linear time and no copies beyond its last two blocks.

// The per-step shift amounts, four per round repeated four times.
const SHIFTS = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];

// floor(abs(sin(i + 1)) * 2^32), as RFC 1321 defines its table T.
const SINES = Int32Array.from({ length: 64 }, (_, i) => Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32) | 0);

// Which message word step i of each round reads.
const WORD_ORDER = Uint8Array.from({ length: 64 }, (_, i) => {
  if (i < 16) return i;
  if (i < 32) return (5 * i + 1) % 16;
  if (i < 48) return (3 * i + 5) % 16;
  return (7 * i) % 16;
});

function roundFunction(i, b, c, d) {
  if (i < 16) return (b & c) | (~b & d);
  if (i < 32) return (b & d) | (c & ~d);
  if (i < 48) return b ^ c ^ d;
  return c ^ (b | ~d);
}

// Folds the 64-byte block at `offset` of `view` into `state`.
function compressBlock(state, view, offset, words) {
  for (let i = 0; i < 16; i++) words[i] = view.getInt32(offset + 4 * i, true);
  let [a, b, c, d] = state;
  for (let i = 0; i < 64; i++) {
    const sum = (a + roundFunction(i, b, c, d) + SINES[i] + words[WORD_ORDER[i]]) | 0;
    const shift = SHIFTS[(i >> 4) * 4 + (i & 3)];
    a = d;
    d = c;
    c = b;
    b = (b + ((sum << shift) | (sum >>> (32 - shift)))) | 0;
  }
  state[0] = (state[0] + a) | 0;
  state[1] = (state[1] + b) | 0;
  state[2] = (state[2] + c) | 0;
  state[3] = (state[3] + d) | 0;
}

// The final one or two blocks: the bytes after the last whole block, the
// 0x80 marker, zeros, and the message length in bits as 64 bits little-endian.
function finalBlocks(bytes, wholeBytes) {
  const rest = bytes.length - wholeBytes;
  const tail = new Uint8Array(rest < 56 ? 64 : 128);
  tail.set(bytes.subarray(wholeBytes));
  tail[rest] = 0x80;
  const view = new DataView(tail.buffer);
  const bits = bytes.length * 8;
  view.setUint32(tail.length - 8, bits >>> 0, true);
  view.setUint32(tail.length - 4, Math.floor(bits / 2 ** 32), true);
  return view;
}

// The 16-byte MD5 digest of `bytes` (a Uint8Array).
export function md5(bytes) {
  const state = Int32Array.of(0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476);
  const words = new Int32Array(16);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const wholeBytes = bytes.length - (bytes.length % 64);
  for (let offset = 0; offset < wholeBytes; offset += 64) compressBlock(state, view, offset, words);
  const tail = finalBlocks(bytes, wholeBytes);
  for (let offset = 0; offset < tail.byteLength; offset += 64) compressBlock(state, tail, offset, words);
  const digest = new Uint8Array(16);
  const digestView = new DataView(digest.buffer);
  state.forEach((word, i) => digestView.setInt32(4 * i, word, true));
  return digest;
}

// The digest as 32 upper-case hexadecimal digits, as a message carries it.
export function md5Hex(bytes) {
  return Array.from(md5(bytes), (b) => b.toString(16).padStart(2, "0")).join("").toUpperCase();
}
