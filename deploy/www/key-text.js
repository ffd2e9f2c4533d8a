// Reads what a visitor pastes as the recipient's key: a key line
// (Key:ID:HEX or the bare hex of a DER SubjectPublicKeyInfo) or a PEM public
// key. It finds whom the text will be encrypted to (the key ID and the RSA
// modulus size) and refuses private keys, so that they never leave the page.
// Used by the form page and by the unit tests under node (deploy/package.json
// marks the folder's scripts as modules for node).

const RSA_ENCRYPTION_OID = "2a864886f70d010101";
// The smallest modulus for which the program can write a message: OAEP with
// SHA-1 needs 2 * 20 + 2 bytes of room besides the 16-byte message key.
const SMALLEST_MODULUS_BITS = 457;
export const SAFE_MODULUS_BITS = 2048;
// The program's bounds on the work a key can cause (those OpenSSL applies
// to RSA public keys): the modulus length, and above 3072 bits the public
// exponent's length too.
const LARGEST_MODULUS_BITS = 16384;
const LARGEST_FREE_EXPONENT_MODULUS_BITS = 3072;
const LARGEST_EXPONENT_BITS = 64;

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

// One DER element: its tag, and where its content starts and ends.
function readElement(der, at, end) {
  if (at + 2 > end) throw cutShort();
  const tag = der[at];
  let length = der[at + 1];
  let start = at + 2;
  if (length & 0x80) {
    const octets = length & 0x7f;
    if (octets === 0 || octets > 4) throw notAPublicKey();
    if (start + octets > end) throw cutShort();
    length = 0;
    for (let i = 0; i < octets; i++) length = length * 256 + der[start + i];
    start += octets;
  }
  if (start + length > end) throw cutShort();
  return { tag, start, end: start + length };
}

function expectTag(element, tag) {
  if (element.tag !== tag) throw notAPublicKey();
  return element;
}

const SEQUENCE = 0x30;
const INTEGER = 0x02;
const BIT_STRING = 0x03;
const OBJECT_ID = 0x06;

function hexOf(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function bitLength(der, start, end) {
  while (start < end && der[start] === 0) start++;
  if (start === end) return 0;
  return (end - start - 1) * 8 + (32 - Math.clz32(der[start]));
}

// The sizes of an RSAPublicKey (SEQUENCE of modulus and exponent):
// { modulusBits, exponentBits }.
function rsaPublicKeyBits(der, element) {
  const modulus = expectTag(readElement(der, element.start, element.end), INTEGER);
  const exponent = expectTag(readElement(der, modulus.end, element.end), INTEGER);
  if (exponent.end !== element.end) throw notAPublicKey();
  return {
    modulusBits: bitLength(der, modulus.start, modulus.end),
    exponentBits: bitLength(der, exponent.start, exponent.end),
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

// Wraps an RSAPublicKey (PKCS #1) into the SubjectPublicKeyInfo that the
// program reads.
function derLength(length) {
  if (length < 0x80) return [length];
  const octets = [];
  for (let rest = length; rest > 0; rest = Math.floor(rest / 256)) octets.unshift(rest % 256);
  return [0x80 | octets.length, ...octets];
}

function wrapRsaPublicKey(pkcs1) {
  const algorithm = [SEQUENCE, 13, OBJECT_ID, 9, ...bytesOfHex(RSA_ENCRYPTION_OID), 0x05, 0x00];
  const bitString = [BIT_STRING, ...derLength(pkcs1.length + 1), 0x00, ...pkcs1];
  const content = [...algorithm, ...bitString];
  return Uint8Array.from([SEQUENCE, ...derLength(content.length), ...content]);
}

// Reads a DER SubjectPublicKeyInfo, or a bare RSAPublicKey which it wraps
// into one. Returns { der, modulusBits, exponentBits, wrapped }.
function readPublicKeyDer(der) {
  if (der[0] !== SEQUENCE) throw notAPublicKey();
  const outer = expectTag(readElement(der, 0, der.length), SEQUENCE);
  if (outer.end !== der.length) throw notAPublicKey();
  const first = readElement(der, outer.start, outer.end);
  if (first.tag === INTEGER) {
    return { der: wrapRsaPublicKey(der), ...rsaPublicKeyBits(der, outer), wrapped: true };
  }
  expectTag(first, SEQUENCE);
  const oid = expectTag(readElement(der, first.start, first.end), OBJECT_ID);
  if (hexOf(der.subarray(oid.start, oid.end)) !== RSA_ENCRYPTION_OID) {
    throw new KeyProblem("not-rsa", "This is not an RSA key.",
      "Scrivlet encrypts only for RSA keys: ask the recipient for their RSA public key.");
  }
  const bits = expectTag(readElement(der, first.end, outer.end), BIT_STRING);
  if (bits.end !== outer.end || bits.end - bits.start < 2 || der[bits.start] !== 0) throw notAPublicKey();
  const inner = expectTag(readElement(der, bits.start + 1, bits.end), SEQUENCE);
  if (inner.end !== bits.end) throw notAPublicKey();
  return { der, ...rsaPublicKeyBits(der, inner), wrapped: false };
}

function bytesOfHex(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  return bytes;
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

// Splits a key line the way the program does: "Key:" + ID + ":" + hex, or
// bare hex with no ID. Returns the ID and where the hex starts.
function splitKeyLine(pasted, start) {
  if (!pasted.startsWith("Key:", start)) return { id: "", hexAt: start };
  const colon = pasted.indexOf(":", start + 4);
  if (colon < 0) {
    throw new KeyProblem("no-colon", "The key line has no ':' after the key ID.",
      "A key line with an ID reads Key:ID:HEX. " + PASTE_WHOLE_LINE);
  }
  const id = pasted.slice(start + 4, colon);
  if (!pasted.slice(colon + 1).trim()) {
    throw new KeyProblem("no-hex", `The key line names the key "${id}" but holds no key after it.`,
      "The hexadecimal digits after Key:ID: are missing. " + PASTE_WHOLE_LINE);
  }
  return { id, hexAt: colon + 1 };
}

function keyLineOf(id, der) {
  return (id ? `Key:${id}:` : "") + hexOf(der);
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
      const split = splitKeyLine(pasted.trimEnd(), start);
      id = split.id;
      const hex = checkedHex(pasted.trimEnd(), split.hexAt);
      typed = pasted.slice(start, split.hexAt) + hex;
      const der = bytesOfHex(hex);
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
      ok: true, line: converted ? keyLineOf(id, read.der) : typed, id, modulusBits: read.modulusBits,
      converted, weak: read.modulusBits < SAFE_MODULUS_BITS,
    };
  } catch (error) {
    if (!(error instanceof KeyProblem)) throw error;
    return { ok: false, problem: error.problem, message: error.message, hint: error.hint };
  }
}

// Whom the text is encrypted for, as the page shows it.
export function describeKey(key) {
  const id = key.id || "a key without an ID";
  return `Encrypting for: ${id} · ${key.modulusBits}-bit RSA key`;
}

function formatted(number) {
  return number.toLocaleString("en-US");
}
