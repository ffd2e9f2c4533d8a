// The reply key a visitor's browser makes for the answers to one message:
// RSA of 3072 bits, exponent 65537. Its public half goes into the reply
// block as the key line "Key:reply:HEX" (the writer's form; the ID says
// nothing about the visitor); its private half leaves the browser only
// wrapped under the receipt (pkcs8-wrap.js), so that the drop keeps it
// without being able to use it, and `scrivlet-open --passphrase-file` opens
// the replies with the receipt as the passphrase.

import { REPLY_KEY_ID } from "./contract.js";
import { formatKeyLine } from "./key-line.js";
import { wrapPrivateKeyInfo } from "./pkcs8-wrap.js";

export const REPLY_KEY_BITS = 3072;
// The receipt carries 100 random bits, so the wrapping needs no stretching
// to resist guessing; PBKDF2's count stays at the least that is customary.
export const REPLY_KEY_ITERATIONS = 100000;

const ALGORITHM = { name: "RSA-OAEP", modulusLength: REPLY_KEY_BITS, publicExponent: Uint8Array.of(1, 0, 1),
  hash: "SHA-1" };

// { keyLine, keyHex, wrappedKey } of a new key pair, its private half
// wrapped under `receipt` (its canonical form, receipt.js).
export async function makeReplyKey(receipt) {
  const pair = await crypto.subtle.generateKey(ALGORITHM, true, ["encrypt", "decrypt"]);
  const spki = new Uint8Array(await crypto.subtle.exportKey("spki", pair.publicKey));
  const privateKeyInfo = new Uint8Array(await crypto.subtle.exportKey("pkcs8", pair.privateKey));
  try {
    const wrappedKey = await wrapPrivateKeyInfo(privateKeyInfo, new TextEncoder().encode(receipt),
      REPLY_KEY_ITERATIONS);
    const keyLine = formatKeyLine(REPLY_KEY_ID, spki);
    return { keyLine, keyHex: keyLine.slice(keyLine.lastIndexOf(":") + 1), wrappedKey };
  } finally {
    privateKeyInfo.fill(0);
  }
}
