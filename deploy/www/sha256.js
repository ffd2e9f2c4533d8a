// SHA-256 (FIPS 180-4) for the proof of work, which hashes the same short
// text many times: a prefix's whole blocks are hashed once, and each text
// after it only from there on. Written here rather than taken from Web
// Crypto, which a page served over plain HTTP does not have and which
// answers each hash through a promise.

const K = new Int32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);
const INITIAL = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];

const rotate = (x, n) => (x >>> n) | (x << (32 - n));

// Mixes the 64-byte block at `offset` of `bytes` into `state` (8 words);
// `w` is room for the 64-word schedule.
function compress(state, bytes, offset, w) {
  for (let i = 0; i < 16; i++) {
    const at = offset + 4 * i;
    w[i] = (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
  }
  for (let i = 16; i < 64; i++) {
    const a = w[i - 15], b = w[i - 2];
    const s0 = rotate(a, 7) ^ rotate(a, 18) ^ (a >>> 3);
    const s1 = rotate(b, 17) ^ rotate(b, 19) ^ (b >>> 10);
    w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
  }
  let a = state[0], b = state[1], c = state[2], d = state[3];
  let e = state[4], f = state[5], g = state[6], h = state[7];
  for (let i = 0; i < 64; i++) {
    const t1 = (h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
    const t2 = ((rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
    h = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
  }
  state[0] = (state[0] + a) | 0; state[1] = (state[1] + b) | 0; state[2] = (state[2] + c) | 0;
  state[3] = (state[3] + d) | 0; state[4] = (state[4] + e) | 0; state[5] = (state[5] + f) | 0;
  state[6] = (state[6] + g) | 0; state[7] = (state[7] + h) | 0;
}

// Hashes texts that all start with `prefix` (bytes).
export class PrefixHash {
  constructor(prefix) {
    this.w = new Int32Array(64);
    this.state = Int32Array.from(INITIAL);
    const whole = prefix.length - (prefix.length % 64);
    for (let at = 0; at < whole; at += 64) compress(this.state, prefix, at, this.w);
    this.hashed = whole;
    this.rest = prefix.subarray(whole);
    this.buffer = new Uint8Array(256);
    this.buffer.set(this.rest);
    this.words = new Int32Array(8);
  }

  // The 8 words of SHA-256(prefix + tail), in `this.words`; `tail` is bytes.
  hashWords(tail) {
    const buffer = this.buffer;
    let length = this.rest.length;
    buffer.set(tail, length);
    length += tail.length;
    const bits = (this.hashed + length) * 8;
    buffer[length++] = 0x80;
    const padded = Math.ceil((length + 8) / 64) * 64;
    buffer.fill(0, length, padded - 4);
    buffer[padded - 4] = bits >>> 24; buffer[padded - 3] = bits >>> 16;
    buffer[padded - 2] = bits >>> 8; buffer[padded - 1] = bits;
    const words = this.words;
    words.set(this.state);
    for (let at = 0; at < padded; at += 64) compress(words, buffer, at, this.w);
    return words;
  }
}

// SHA-256 of `bytes` (texts under 512 MiB), as 32 bytes.
export function sha256(bytes) {
  const whole = bytes.length - (bytes.length % 64);
  const hash = new PrefixHash(bytes.subarray(0, whole));
  const words = hash.hashWords(bytes.subarray(whole));
  const digest = new Uint8Array(32);
  for (let i = 0; i < 8; i++) {
    digest[4 * i] = words[i] >>> 24; digest[4 * i + 1] = words[i] >>> 16;
    digest[4 * i + 2] = words[i] >>> 8; digest[4 * i + 3] = words[i];
  }
  return digest;
}
