// Reads what a visitor pastes as the recipient's key: a key line
// (Key:ID:HEX or the bare hex of a DER SubjectPublicKeyInfo) or a PEM public
// key. It finds whom the text will be encrypted to (the key ID and the RSA
// modulus size) and refuses private keys, so that they never leave the page.
// Used by the form page and by the unit tests under node (deploy/package.json
// marks the folder's scripts as modules for node).

import {
  LARGEST_EXPONENT_BITS, LARGEST_FREE_EXPONENT_MODULUS_BITS, LARGEST_MODULUS_BITS, SAFE_MODULUS_BITS,
  SMALLEST_MODULUS_BITS,
} from "./contract.js";
import { formatKeyLine, keyHexBytes, splitKeyLine } from "./key-line.js";
import {
  BIT_STRING, DerFault, INTEGER, OBJECT_ID, SEQUENCE, bitLength, isRsaEncryptionOid, readElement,
  subjectPublicKeyInfo,
} from "./rsa-der.js";

// Thrown for key text that cannot be read; its message and hint are shown
// next to the key field.
class KeyProblem extends Error {
  constructor(problem, message, hint) {
    super(message);
    this.problem = problem;
    this.hint = hint;
  }
}

const PASTE_WHOLE_LINE = "Paste the whole key line again, in one piece.";

function cutShort() {
  return new KeyProblem("cut-short", "The key is cut short: it ends before its own length says.",
    "The end of the key is missing. " + PASTE_WHOLE_LINE);
}

function notAPublicKey() {
  return new KeyProblem("not-a-key", "These hexadecimal digits are not a public key.",
    "Paste the first line of the recipient's key file, or their PEM public key.");
}

function expectTag(element, tag) {
  if (element.tag !== tag) throw notAPublicKey();
  return element;
}

// The sizes of an RSAPublicKey (SEQUENCE of modulus and exponent):
// { modulusBits, exponentBits }.
function rsaPublicKeyBits(der, element) {
  const modulus = expectTag(readElement(der, element.start, element.end), INTEGER);
  const exponent = expectTag(readElement(der, modulus.end, element.end), INTEGER);
  if (exponent.end !== element.end) throw notAPublicKey();
  return {
    modulusBits: bitLength(der.subarray(modulus.start, modulus.end)),
    exponentBits: bitLength(der.subarray(exponent.start, exponent.end)),
  };
}

// A private key in DER starts with a small version number (0 or 1), where
// a public key starts with a structure or a modulus.
function looksLikePrivateKey(der) {
  try {
    const outer = readElement(der, 0, der.length);
    const first = readElement(der, outer.start, outer.end);
    return first.tag === INTEGER && first.end - first.start === 1 && der[first.start] <= 1;
  } catch {
    return false;
  }
}

// Reads a DER SubjectPublicKeyInfo, or a bare RSAPublicKey which it wraps
// into one. Returns { der, modulusBits, exponentBits, wrapped }.
function readPublicKeyDer(der) {
  if (der[0] !== SEQUENCE) throw notAPublicKey();
  const outer = expectTag(readElement(der, 0, der.length), SEQUENCE);
  if (outer.end !== der.length) throw notAPublicKey();
  const first = readElement(der, outer.start, outer.end);
  if (first.tag === INTEGER) {
    return { der: subjectPublicKeyInfo(der), ...rsaPublicKeyBits(der, outer), wrapped: true };
  }
  expectTag(first, SEQUENCE);
  const oid = expectTag(readElement(der, first.start, first.end), OBJECT_ID);
  if (!isRsaEncryptionOid(der.subarray(oid.start, oid.end))) {
    throw new KeyProblem("not-rsa", "This is not an RSA key.",
      "Scrivlet encrypts only for RSA keys: ask the recipient for their RSA public key.");
  }
  const bits = expectTag(readElement(der, first.end, outer.end), BIT_STRING);
  if (bits.end !== outer.end || bits.end - bits.start < 2 || der[bits.start] !== 0) throw notAPublicKey();
  const inner = expectTag(readElement(der, bits.start + 1, bits.end), SEQUENCE);
  if (inner.end !== bits.end) throw notAPublicKey();
  return { der, ...rsaPublicKeyBits(der, inner), wrapped: false };
}

// The key's hex digits, read as the program reads them: white space inside
// (a key that a mail program wrapped) is skipped. A position in a report
// counts characters in what was pasted, from its start.
function checkedHex(pasted, hexAt) {
  const hex = pasted.slice(hexAt);
  const stray = hex.search(/[^0-9A-Fa-f\s]/);
  if (stray >= 0) {
    const character = String.fromCodePoint(hex.codePointAt(stray));
    const position = [...pasted.slice(0, hexAt + stray)].length + 1;
    throw new KeyProblem("not-hex",
      `The key holds "${character}" at character ${formatted(position)}, where only hexadecimal digits belong.`,
      "A key is hexadecimal digits only (0-9, a-f). " + PASTE_WHOLE_LINE);
  }
  const digits = hex.replace(/\s+/g, "");
  if (digits.length % 2) {
    throw new KeyProblem("odd-length", "The key has an odd number of hexadecimal digits.",
      "A digit is missing or extra. " + PASTE_WHOLE_LINE);
  }
  return digits;
}

const PEM_BLOCK = /-----BEGIN ([A-Z0-9 ]+)-----([\s\S]*?)-----END \1-----/;

function pemDer(text) {
  const block = PEM_BLOCK.exec(text);
  if (!block) {
    throw new KeyProblem("pem-damaged", "This PEM key is incomplete.",
      "Copy the whole block, from the -----BEGIN PUBLIC KEY----- line to the -----END PUBLIC KEY----- line.");
  }
  if (block[1] !== "PUBLIC KEY" && block[1] !== "RSA PUBLIC KEY") {
    throw new KeyProblem("pem-type", `This is a PEM "${block[1]}", not a public key.`,
      "Paste a PEM public key (-----BEGIN PUBLIC KEY-----) or the first line of a key file.");
  }
  const base64 = block[2].replace(/\s+/g, "");
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(base64) || base64.length % 4) {
    throw new KeyProblem("pem-damaged", "This PEM key is damaged: its lines are not base64.",
      "Copy the block again, exactly as it stands in the key file.");
  }
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
}

function privateKeyRefusal() {
  return new KeyProblem("private",
    "This is a private key. It was not sent, and the key box has been emptied.",
    "A private key must stay private: never paste it into a web page. " +
    "Paste the recipient's public key instead.");
}

// The ID and where the hex starts in what was pasted, its white space at
// the end cut off.
function splitPasted(pasted, start) {
  const split = splitKeyLine(pasted, start);
  if (!split) {
    throw new KeyProblem("no-colon", "The key line has no ':' after the key ID.",
      "A key line with an ID reads Key:ID:HEX. " + PASTE_WHOLE_LINE);
  }
  if (!pasted.slice(split.hexAt).trim()) {
    throw new KeyProblem("no-hex", `The key line names the key "${split.id}" but holds no key after it.`,
      "The hexadecimal digits after Key:ID: are missing. " + PASTE_WHOLE_LINE);
  }
  return split;
}

// What the DER reader found wrong, as a report on the key.
function derProblem(fault) {
  return fault.kind === "cut-short" ? cutShort() : notAPublicKey();
}

// Reads what was pasted as the key. On success: { ok: true, line, id,
// modulusBits, converted, weak }, where line is the key line to send (white
// space around and inside the hex dropped); converted says that line differs
// from what was pasted beyond white space (a PEM key, or a PKCS #1 key
// wrapped). Otherwise: { ok: false, problem, message, hint }; problem
// "private" means the text must be discarded.
export function readKeyText(pasted) {
  const text = pasted.trim();
  try {
    if (text.includes("PRIVATE KEY")) throw privateKeyRefusal();
    if (!text) {
      throw new KeyProblem("empty", "Paste the recipient's public key.",
        "It is the first line of their key file (Key:ID:HEX, or the bare hex), or their PEM public key.");
    }
    let id = "";
    let typed = "";
    let read;
    const isPem = text.includes("-----BEGIN");
    if (isPem) {
      read = readPublicKeyDer(pemDer(text));
    } else {
      const start = pasted.length - pasted.trimStart().length;
      const split = splitPasted(pasted.trimEnd(), start);
      id = split.id;
      const hex = checkedHex(pasted.trimEnd(), split.hexAt);
      typed = pasted.slice(start, split.hexAt) + hex;
      const der = keyHexBytes(hex);
      if (looksLikePrivateKey(der)) throw privateKeyRefusal();
      read = readPublicKeyDer(der);
    }
    if (read.modulusBits < SMALLEST_MODULUS_BITS) {
      throw new KeyProblem("too-small",
        `This key is too small (${read.modulusBits} bits): a message needs at least ${SMALLEST_MODULUS_BITS}.`,
        `Ask the recipient for a key of ${SAFE_MODULUS_BITS} bits or more.`);
    }
    if (read.modulusBits > LARGEST_MODULUS_BITS) {
      throw new KeyProblem("too-large",
        `This key is too large (${read.modulusBits} bits): Scrivlet takes at most ${LARGEST_MODULUS_BITS}.`,
        `Ask the recipient for a key of ${SAFE_MODULUS_BITS} to ${LARGEST_MODULUS_BITS} bits.`);
    }
    if (read.modulusBits > LARGEST_FREE_EXPONENT_MODULUS_BITS && read.exponentBits > LARGEST_EXPONENT_BITS) {
      throw new KeyProblem("exponent-too-long",
        `This key's public exponent is too long (${read.exponentBits} bits): ` +
        `Scrivlet takes at most ${LARGEST_EXPONENT_BITS} for a modulus longer than ${LARGEST_FREE_EXPONENT_MODULUS_BITS} bits.`,
        "Ask the recipient for a key with a common exponent, such as 65537.");
    }
    const converted = isPem || read.wrapped;
    return {
      ok: true, line: converted ? formatKeyLine(id, read.der) : typed, id, modulusBits: read.modulusBits,
      converted, weak: read.modulusBits < SAFE_MODULUS_BITS,
    };
  } catch (error) {
    const problem = error instanceof DerFault ? derProblem(error) : error;
    if (!(problem instanceof KeyProblem)) throw error;
    return { ok: false, problem: problem.problem, message: problem.message, hint: problem.hint };
  }
}

// Who can read the message, as the page shows it, in plain words.
export function describeKey(key) {
  const who = key.id ? key.id : "the holder of this key";
  return `Only ${who} can read the message (key length: ${key.modulusBits} bits).`;
}

function formatted(number) {
  return number.toLocaleString("en-US");
}
