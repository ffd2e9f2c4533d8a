// Wraps a private key under a passphrase as the programs and OpenSSL read
// it (protected-key.js reads it back): a PEM "ENCRYPTED PRIVATE KEY", the
// PKCS #8 EncryptedPrivateKeyInfo of PBES2 (RFC 8018),
//   SEQUENCE { SEQUENCE { OID PBES2, SEQUENCE {
//                SEQUENCE { OID PBKDF2, SEQUENCE { OCTET STRING salt, INTEGER iterations,
//                                                  SEQUENCE { OID hmacWithSHA256, NULL } } },
//                SEQUENCE { OID aes256-CBC, OCTET STRING iv } } },
//              OCTET STRING ciphertext }
// the key derived by PBKDF2-HMAC-SHA-256 from the passphrase and a random
// 16-byte salt, the PrivateKeyInfo encrypted with AES-256-CBC (PKCS #7
// padding) under a random 16-byte IV. Built on Web Crypto; runs under node.

import { OCTET_STRING } from "./key-der.js";
import { INTEGER, NULL_TAG, OBJECT_ID, SEQUENCE, derElement } from "./rsa-der.js";

export const WRAPPED_KEY_LABEL = "ENCRYPTED PRIVATE KEY";
const SALT_BYTES = 16;
const IV_BYTES = 16;
const AES_KEY_BITS = 256;
const PEM_LINE = 64;

const PBES2 = [0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0d];
const PBKDF2 = [0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0c];
const HMAC_WITH_SHA256 = [0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x09];
const AES_256_CBC = [0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2a];

const sequence = (...parts) => derElement(SEQUENCE, parts.flat());
const oid = (content) => derElement(OBJECT_ID, content);
const octets = (bytes) => derElement(OCTET_STRING, [...bytes]);

// A positive count as an INTEGER: big-endian, a leading zero where the top
// bit would read as a sign.
function integer(count) {
  const content = [];
  for (let rest = count; rest > 0; rest = Math.floor(rest / 256)) content.unshift(rest % 256);
  if (content[0] & 0x80) content.unshift(0);
  return derElement(INTEGER, content);
}

// The DER of the EncryptedPrivateKeyInfo for its parts.
export function encryptedPrivateKeyInfo({ salt, iterations, iv, ciphertext }) {
  const kdf = sequence(oid(PBKDF2), sequence(octets(salt), integer(iterations),
    sequence(oid(HMAC_WITH_SHA256), [NULL_TAG, 0])));
  const scheme = sequence(oid(PBES2), sequence(kdf, sequence(oid(AES_256_CBC), octets(iv))));
  return Uint8Array.from(sequence(scheme, octets(ciphertext)));
}

// PEM as OpenSSL writes it: base64 in lines of 64 characters.
export function pem(label, der) {
  const base64 = btoa(Array.from(der, (byte) => String.fromCharCode(byte)).join(""));
  const lines = base64.match(new RegExp(`.{1,${PEM_LINE}}`, "g"));
  return `-----BEGIN ${label}-----\n${lines.join("\n")}\n-----END ${label}-----\n`;
}

// The PEM of a DER PrivateKeyInfo wrapped under `passphrase` (bytes) with
// `iterations` of PBKDF2. `random` fills the salt and the IV (tests fix them).
export async function wrapPrivateKeyInfo(privateKeyInfo, passphrase, iterations,
  random = (bytes) => crypto.getRandomValues(bytes)) {
  if (!Number.isSafeInteger(iterations) || iterations < 1) throw new RangeError("iterations must be a positive count");
  const salt = random(new Uint8Array(SALT_BYTES));
  const iv = random(new Uint8Array(IV_BYTES));
  const material = await crypto.subtle.importKey("raw", passphrase, "PBKDF2", false, ["deriveKey"]);
  const aes = await crypto.subtle.deriveKey({ name: "PBKDF2", hash: "SHA-256", salt, iterations }, material,
    { name: "AES-CBC", length: AES_KEY_BITS }, false, ["encrypt"]);
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-CBC", iv }, aes, privateKeyInfo));
  return pem(WRAPPED_KEY_LABEL, encryptedPrivateKeyInfo({ salt, iterations, iv, ciphertext }));
}
