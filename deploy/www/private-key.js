// The recipient's private key file, read as scrivlet-open reads it
// (keyfile/rsa_key_file, open/key_file_given): PEM or DER, PKCS #8 or
// PKCS #1, or a passphrase-protected PKCS #8 (protected-key.js); only its
// first MiB. Every refusal is the opener's line, the file named by the name
// it was chosen under. The key ends as a Web Crypto RSA-OAEP (SHA-1) key
// that cannot be exported, held in memory only.

import {
  KEY_LINE_PREFIX, LARGEST_MODULUS_BITS, LONGEST_KEY_LINE, LONGEST_PASSPHRASE, SHORTEST_KEY_HEX, SMALLEST_MODULUS_BITS,
} from "./contract.js";
import { byteString, utf8ByteString } from "./byte-string.js";
import { DerCursor, OCTET_STRING } from "./key-der.js";
import { findPemBlock } from "./pem-block.js";
import { printableText } from "./printable-text.js";
import { ProtectionProblem, WrongPassphrase, decryptPrivateKeyInfo, readEncryptedPrivateKeyInfo } from "./protected-key.js";
import {
  BIT_STRING, DerFault, RSA_ENCRYPTION_OID, SEQUENCE, derElement, rsaPublicKey as encodeRsaPublicKey,
  subjectPublicKeyInfo as encodePublicKeyInfo,
} from "./rsa-der.js";

// The first MiB of a key file is all that is read.
export const MOST_KEY_FILE_BYTES = 1 << 20;

// The key cannot be had; the message is the opener's whole line.
export class KeyFileProblem extends Error {}

function refusal(line) {
  return new KeyFileProblem(printableText(line));
}

const RSA_OID_HEX = Array.from(RSA_ENCRYPTION_OID, (b) => b.toString(16).padStart(2, "0")).join("");

// Whether the first line of the file is a key line read digit by digit:
// the public key messages are written with, not the private one.
function holdsKeyFileLine(text) {
  let line = text.slice(0, LONGEST_KEY_LINE);
  const end = line.indexOf("\n");
  if (end >= 0) line = line.slice(0, end);
  let hex = line;
  let hasId = false;
  if (line.startsWith(KEY_LINE_PREFIX)) {
    hasId = true;
    const rest = line.slice(KEY_LINE_PREFIX.length);
    hex = rest.slice(rest.lastIndexOf(":") + 1);
  }
  hex = hex.replace(/[\r\0]+$/, "");
  if (hasId && hex === "") return false;
  return hex.length >= SHORTEST_KEY_HEX && /^[0-9A-Fa-f]*$/.test(hex);
}

function gcd(a, b) {
  while (b) [a, b] = [b, a % b];
  return a;
}

const isOdd = (n) => (n & 1n) === 1n;

// The numbers of an RSAPrivateKey make one key (the checks of the programs'
// library at its first level).
function isRsaKey({ n, e, d, p, q, dp, dq, u }) {
  if (!(n > 1n && isOdd(n) && e > 1n && isOdd(e) && e < n)) return false;
  if (!(p > 1n && isOdd(p) && p < n && q > 1n && isOdd(q) && q < n)) return false;
  if (!(d > 1n && isOdd(d) && d < n)) return false;
  if (!(dp > 1n && isOdd(dp) && dp < p && dq > 1n && isOdd(dq) && dq < q)) return false;
  if (!(u > 0n && u < p)) return false;
  if (p * q !== n) return false;
  const lcm = ((p - 1n) * (q - 1n)) / gcd(p - 1n, q - 1n);
  return (e * d) % lcm === 1n && dp === d % (p - 1n) && dq === d % (q - 1n) && (u * q) % p === 1n;
}

// The numbers of a PKCS #1 RSAPrivateKey (version 0) that fills `der`.
function rsaPrivateKey(der) {
  const outer = new DerCursor(der);
  const key = outer.enter(SEQUENCE);
  outer.finish();
  if (key.integer() !== 0n) throw new DerFault("malformed");
  const [n, e, d, p, q, dp, dq, u] = Array.from({ length: 8 }, () => key.integer());
  key.finish();
  return { der, n, e, d, p, q, dp, dq, u };
}

// The RSAPrivateKey inside a PKCS #8 PrivateKeyInfo that fills `der`.
function privateKeyInfo(der) {
  const outer = new DerCursor(der);
  const info = outer.enter(SEQUENCE);
  outer.finish();
  if (info.integer() !== 0n) throw new DerFault("malformed");
  const algorithm = info.enter(SEQUENCE);
  if (algorithm.oid() !== RSA_OID_HEX) throw new DerFault("malformed");
  if (!algorithm.atEnd()) algorithm.nullElement();
  algorithm.finish();
  return rsaPrivateKey(info.bytes(OCTET_STRING));
}

function attempt(read, der) {
  try {
    return read(der);
  } catch (error) {
    if (error instanceof DerFault) return null;
    throw error;
  }
}

// PKCS #8 first, then PKCS #1.
function decodePrivateKey(der) {
  return attempt(privateKeyInfo, der) ?? attempt(rsaPrivateKey, der);
}

function rsaPublicKey(der) {
  const outer = new DerCursor(der);
  const key = outer.enter(SEQUENCE);
  outer.finish();
  key.integer();
  key.integer();
  key.finish();
  return true;
}

function subjectPublicKeyInfo(der) {
  const outer = new DerCursor(der);
  const info = outer.enter(SEQUENCE);
  outer.finish();
  const algorithm = info.enter(SEQUENCE);
  if (algorithm.oid() !== RSA_OID_HEX) throw new DerFault("malformed");
  const bits = info.bytes(BIT_STRING);
  info.finish();
  if (bits[0] !== 0) throw new DerFault("malformed");
  return rsaPublicKey(bits.subarray(1));
}

function holdsPublicKey(der) {
  return Boolean(attempt(subjectPublicKeyInfo, der) || attempt(rsaPublicKey, der));
}

function bitCount(n) {
  return n === 0n ? 0 : n.toString(2).length;
}

// What a key file holds, before any passphrase: { name, protection } for a
// protected key, { name, numbers } for one in the clear. Throws
// KeyFileProblem. `bytes` is the file's first MiB at most.
export function inspectKeyFile(bytes, name) {
  const file = utf8ByteString(name);
  const quoted = `'${file}'`;
  const text = byteString(bytes.subarray(0, MOST_KEY_FILE_BYTES));
  if (holdsKeyFileLine(text)) {
    throw refusal(`${quoted} is a key file: it holds the public key that messages are written with; opening ` +
      "them needs the private key file made with it");
  }
  const pem = findPemBlock(text);
  const der = pem ? pem.der : bytes.subarray(0, MOST_KEY_FILE_BYTES);
  if (pem && pem.encryptedHeader) {
    throw refusal(`the private key in ${quoted} is encrypted in OpenSSL's traditional form, which is not read here; ` +
      `convert it with: openssl pkcs8 -topk8 -v2 aes-256-cbc -in ${quoted} -out new.pem`);
  }
  let protection;
  try {
    protection = readEncryptedPrivateKeyInfo(der);
  } catch (error) {
    if (error instanceof ProtectionProblem) throw refusal(`the private key in ${quoted} ${error.message}`);
    throw error;
  }
  if (protection) {
    if (protection.scrypt) {
      throw refusal(`the private key in ${quoted} is protected with scrypt, which this page cannot undo; protect it ` +
        `again with PBKDF2 for the page: openssl pkey -in ${quoted} -aes256 -out new.pem`);
    }
    return { file, protection };
  }
  if (pem && pem.label === "ENCRYPTED PRIVATE KEY") {
    throw refusal(`the private key in ${quoted} is damaged: it cannot be read`);
  }
  return { file, numbers: decodePrivateKey(der), pem, der };
}

// A positive number's bytes, without leading zeros.
function unsignedBytes(number) {
  const hex = number.toString(16);
  const even = hex.length % 2 ? `0${hex}` : hex;
  return Uint8Array.from({ length: even.length / 2 }, (_, at) => parseInt(even.slice(2 * at, 2 * at + 2), 16));
}

// A private key ready to open messages: { cryptoKey, modulusBytes, bits,
// publicKeyInfo }, the last the DER of its public half, with which a
// visitor's page writes to the key it unlocked.
async function usableKey(file, numbers) {
  const quoted = `'${file}'`;
  const bits = bitCount(numbers.n);
  if (bits > LARGEST_MODULUS_BITS) {
    throw refusal(`the private key in ${quoted} has ${bits} bits, more than ${LARGEST_MODULUS_BITS}`);
  }
  if (!isRsaKey(numbers)) {
    throw refusal(`the private key in ${quoted} is damaged: its numbers do not make an RSA key`);
  }
  if (bits < SMALLEST_MODULUS_BITS) {
    throw refusal(`the private key in ${quoted} has ${bits} bits, fewer than ${SMALLEST_MODULUS_BITS}, the smallest ` +
      "key a message can be written for");
  }
  const algorithm = derElement(SEQUENCE, [...derElement(0x06, RSA_ENCRYPTION_OID), 0x05, 0]);
  const pkcs8 = Uint8Array.from(derElement(SEQUENCE, [0x02, 1, 0, ...algorithm, ...derElement(OCTET_STRING, numbers.der)]));
  let cryptoKey;
  try {
    cryptoKey = await crypto.subtle.importKey("pkcs8", pkcs8, { name: "RSA-OAEP", hash: "SHA-1" }, false, ["decrypt"]);
  } catch (error) {
    throw refusal(`the private key in ${quoted} cannot be used by this browser: ${error.message}`);
  } finally {
    pkcs8.fill(0);
  }
  const publicKeyInfo = encodePublicKeyInfo(encodeRsaPublicKey(unsignedBytes(numbers.n), unsignedBytes(numbers.e)));
  return { cryptoKey, modulusBytes: Math.ceil(bits / 8), bits, publicKeyInfo };
}

// The key of an inspected file; `passphrase` (a text) for a protected one.
// Throws KeyFileProblem, for a wrong passphrase too.
export async function unlockKey(inspected, passphrase = "") {
  const { file } = inspected;
  const quoted = `'${file}'`;
  let numbers = inspected.numbers;
  let der = inspected.der;
  if (inspected.protection) {
    const secret = new TextEncoder().encode(passphrase);
    if (secret.length > LONGEST_PASSPHRASE) {
      throw refusal(`the passphrase typed is longer than ${LONGEST_PASSPHRASE} bytes`);
    }
    try {
      der = await decryptPrivateKeyInfo(inspected.protection, secret);
    } catch (error) {
      if (error instanceof WrongPassphrase) throw refusal(`wrong passphrase for the private key in ${quoted}`);
      throw error;
    } finally {
      secret.fill(0);
    }
    numbers = decodePrivateKey(der);
  }
  if (numbers) return usableKey(file, numbers);
  if ((inspected.pem && /^(RSA )?PUBLIC KEY$/.test(inspected.pem.label)) || holdsPublicKey(der)) {
    throw refusal(`${quoted} holds a public key; opening a message needs the private key`);
  }
  throw refusal(`${quoted} holds no RSA private key (PEM or DER)`);
}
