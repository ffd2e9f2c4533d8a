// What a receipt opens at the drop, derived in the browser with HKDF-SHA-256
// (RFC 5869): the input key material is the receipt's canonical form
// (receipt.js) in ASCII, the salt empty, and the info a label per output:
//   "scrivlet box id"       16 bytes, the box ID in 32 lower-case hex digits
//   "scrivlet read secret"  32 bytes, the read secret, in 64 lower-case hex
//                           digits; the page sends that text as "read" and the
//                           drop keeps only its SHA-256 ("box-read").
// The reply token travels the same way: 64 hex digits in the reply block and
// as "token", the drop keeping the SHA-256 of that text ("box-token").
// The receipt has 100 random bits, so no stretching is needed: guessing it
// stays out of reach at a hash per guess.

export const BOX_ID_LABEL = "scrivlet box id";
export const READ_SECRET_LABEL = "scrivlet read secret";
const BOX_ID_BYTES = 16;
const READ_SECRET_BYTES = 32;

export function hex(bytes) {
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, "0")).join("");
}

async function expand(material, label, length) {
  const bits = await crypto.subtle.deriveBits(
    { name: "HKDF", hash: "SHA-256", salt: new Uint8Array(0), info: new TextEncoder().encode(label) },
    material, length * 8);
  return new Uint8Array(bits);
}

// The box ID and the read secret, both in hex, of a receipt in canonical form.
export async function boxSecrets(receipt) {
  const material = await crypto.subtle.importKey("raw", new TextEncoder().encode(receipt), "HKDF", false,
    ["deriveBits"]);
  return {
    boxId: hex(await expand(material, BOX_ID_LABEL, BOX_ID_BYTES)),
    readSecret: hex(await expand(material, READ_SECRET_LABEL, READ_SECRET_BYTES)),
  };
}

// The SHA-256 of a secret's text in lower-case hex, as the drop stores it.
export async function secretHash(text) {
  return hex(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)));
}
