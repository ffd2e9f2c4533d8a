// The program's own checks on the key a form posts, for a page that writes
// the message itself: it must refuse exactly the keys the program refuses,
// with the line the program answers, and accept every key the program
// accepts. The program reads the key field in three steps:
//  - the key text: "Key:" + ID + ":" + hex, or bare hex; an ID holding a line
//    break, no colon or nothing after it, hex shorter than 10 bytes or not
//    opening with five hexadecimal digits are an invalid format;
//  - the hex: every pair of hexadecimal digits is a byte, whatever stands
//    between them (so a key a mail program wrapped still reads), an odd
//    last digit is dropped;
//  - the bytes: a SubjectPublicKeyInfo holding an RSA key, read as BER (long
//    or indefinite lengths, anything after it ignored), within the size
//    limits, with an odd modulus, an odd public exponent between 1 and the
//    modulus, and room for the 16-byte message key under OAEP with SHA-1.
// A key refused in the last two steps makes the program answer that the
// encryption failed.

const INVALID_FORMAT_ANSWER = "The public key appears to be in an invalid format.";
const ENCRYPTION_FAILED_ANSWER = "Encryption process failed";

// A key the program refuses; the message is the program's answer line.
export class KeyRefusal extends Error {
  constructor(answer) {
    super(answer);
    this.name = "KeyRefusal";
  }
}

const KEY_PREFIX = "Key:";
const COLON = 0x3a;
const CARRIAGE_RETURN = 0x0d;
const LINE_FEED = 0x0a;
const MINIMUM_HEX_BYTES = 10;
const CHECKED_HEX_DIGITS = 5;

const LARGEST_MODULUS_BITS = 16384;
const LARGEST_FREE_EXPONENT_MODULUS_BITS = 3072;
const LARGEST_EXPONENT_BITS = 64;
// OAEP with SHA-1 takes 2 * 20 + 2 bytes of the block, the message key 16;
// the block is one bit shorter than the modulus.
const SMALLEST_MODULUS_BITS = 457;

// The value of a hexadecimal digit's character code, or -1.
function hexValue(code) {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  const lower = code | 0x20;
  if (lower >= 0x61 && lower <= 0x66) return lower - 0x61 + 10;
  return -1;
}

// Line breaks as a browser posts every form field: CR LF.
export function asPosted(text) {
  return text.replace(/\r\n|\r|\n/g, "\r\n");
}

function startsWithPrefix(bytes) {
  for (let i = 0; i < KEY_PREFIX.length; i++) {
    if (bytes[i] !== KEY_PREFIX.charCodeAt(i)) return false;
  }
  return true;
}

function looksLikeKeyHex(hex) {
  if (hex.length < MINIMUM_HEX_BYTES) return false;
  for (let i = 0; i < CHECKED_HEX_DIGITS; i++) {
    if (hexValue(hex[i]) < 0) return false;
  }
  return true;
}

// Splits the posted key bytes into { id, hex } (both Uint8Array).
function splitKeyText(bytes) {
  let id = new Uint8Array(0);
  let hex = bytes;
  if (startsWithPrefix(bytes)) {
    const rest = bytes.subarray(KEY_PREFIX.length);
    const colon = rest.indexOf(COLON);
    if (colon < 0) throw new KeyRefusal(INVALID_FORMAT_ANSWER);
    id = rest.subarray(0, colon);
    if (id.includes(CARRIAGE_RETURN) || id.includes(LINE_FEED)) throw new KeyRefusal(INVALID_FORMAT_ANSWER);
    hex = rest.subarray(colon + 1);
  }
  if (!looksLikeKeyHex(hex)) throw new KeyRefusal(INVALID_FORMAT_ANSWER);
  return { id, hex };
}

// Every pair of hexadecimal digits, anything else skipped.
function decodeHex(hex) {
  const bytes = new Uint8Array(hex.length >> 1);
  let size = 0;
  let high = -1;
  for (const code of hex) {
    const value = hexValue(code);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      bytes[size++] = (high << 4) | value;
      high = -1;
    }
  }
  return bytes.subarray(0, size);
}

function refuse() {
  throw new KeyRefusal(ENCRYPTION_FAILED_ANSWER);
}

const SEQUENCE = 0x30;
const INTEGER = 0x02;
const BIT_STRING = 0x03;
const NULL_TAG = 0x05;
const OBJECT_ID = 0x06;
const CONSTRUCTED = 0x20;

// rsaEncryption, 1.2.840.113549.1.1.1, after its first two arcs.
const RSA_ENCRYPTION_ARCS = [840, 113549, 1, 1, 1];
const RSA_ENCRYPTION_FIRST_OCTET = 1 * 40 + 2;

// A BER reader over bytes[at, limit). Elements of definite length bound what
// their content may read; indefinite ones run to their end-of-content octets
// within what their parent may read.
class BerReader {
  constructor(bytes, at, limit, parent = null, indefinite = false) {
    this.bytes = bytes;
    this.at = at;
    this.limit = limit;
    this.parent = parent;
    this.indefinite = indefinite;
  }

  byte() {
    if (this.at >= this.limit) refuse();
    return this.bytes[this.at++];
  }

  // The content length after a tag, or null for an indefinite length.
  length() {
    const first = this.byte();
    if (first < 0x80) return first;
    let octets = first & 0x7f;
    if (octets === 0) return null;
    let length = 0;
    while (octets-- > 0) {
      length = length * 256 + this.byte();
    }
    return length;
  }

  // Opens an element with `tag`; returns a reader over its content.
  open(tag) {
    if (this.byte() !== tag) refuse();
    const length = this.length();
    if (length === null) {
      if (!(tag & CONSTRUCTED)) refuse();
      return new BerReader(this.bytes, this.at, this.limit, this, true);
    }
    if (length > this.limit - this.at) refuse();
    return new BerReader(this.bytes, this.at, this.at + length, this, false);
  }

  endReached() {
    if (!this.indefinite) return this.at === this.limit;
    return this.limit - this.at >= 2 && this.bytes[this.at] === 0 && this.bytes[this.at + 1] === 0;
  }

  // Closes the element: its content must be read to its end.
  close() {
    if (!this.endReached()) refuse();
    this.parent.at = this.indefinite ? this.at + 2 : this.limit;
  }

  // A non-negative INTEGER: its bytes without leading zeros. A negative one,
  // never a usable modulus or exponent, is refused here.
  naturalNumber() {
    const content = this.open(INTEGER);
    let start = content.at;
    if (start < content.limit && this.bytes[start] & 0x80) refuse();
    while (start < content.limit && this.bytes[start] === 0) start++;
    content.at = content.limit;
    content.close();
    return this.bytes.subarray(start, content.limit);
  }

  // An OBJECT IDENTIFIER's first octet (its first two arcs) and other arcs;
  // an arc too long for the program's 32 bits never equals a wanted one.
  objectId() {
    const content = this.open(OBJECT_ID);
    const first = content.byte();
    const arcs = [];
    while (!content.endReached()) {
      let arc = 0;
      let octet;
      do {
        octet = content.byte();
        arc = arc * 128 + (octet & 0x7f);
      } while (octet & 0x80);
      arcs.push(arc);
    }
    content.close();
    return { first, arcs };
  }

  nullValue() {
    this.open(NULL_TAG).close();
  }
}

function isRsaEncryption({ first, arcs }) {
  return (
    first === RSA_ENCRYPTION_FIRST_OCTET &&
    arcs.length === RSA_ENCRYPTION_ARCS.length &&
    arcs.every((arc, i) => arc === RSA_ENCRYPTION_ARCS[i])
  );
}

// { modulus, exponent } (big-endian bytes, no leading zeros) of a
// SubjectPublicKeyInfo at the start of `der`, read as the program reads it.
function readRsaPublicKey(der) {
  const info = new BerReader(der, 0, der.length).open(SEQUENCE);
  const algorithm = info.open(SEQUENCE);
  if (!isRsaEncryption(algorithm.objectId())) refuse();
  if (!algorithm.endReached()) algorithm.nullValue();
  algorithm.close();
  const bits = info.open(BIT_STRING);
  if (bits.byte() !== 0) refuse();
  const rsaKey = bits.open(SEQUENCE);
  const modulus = rsaKey.naturalNumber();
  const exponent = rsaKey.naturalNumber();
  rsaKey.close();
  bits.close();
  info.close();
  return { modulus, exponent };
}

function bitLength(number) {
  return number.length === 0 ? 0 : (number.length - 1) * 8 + (32 - Math.clz32(number[0]));
}

const isOdd = (number) => number.length > 0 && (number[number.length - 1] & 1) === 1;

// a < b for numbers of the same length.
function isBelow(a, b) {
  const differing = a.findIndex((byte, i) => byte !== b[i]);
  return differing >= 0 && a[differing] < b[differing];
}

// The program's limits, then what its RSA step requires: an odd modulus
// above 1, an odd exponent above 1 and below the modulus. Only lengths and
// bytes are compared, so that a huge number costs no arithmetic.
function checkUsable({ modulus, exponent }) {
  const modulusBits = bitLength(modulus);
  const exponentBits = bitLength(exponent);
  if (modulusBits > LARGEST_MODULUS_BITS) refuse();
  if (modulusBits > LARGEST_FREE_EXPONENT_MODULUS_BITS && exponentBits > LARGEST_EXPONENT_BITS) refuse();
  if (!isOdd(modulus) || !isOdd(exponent) || exponentBits < 2) refuse();
  if (exponentBits > modulusBits || (exponentBits === modulusBits && !isBelow(exponent, modulus))) refuse();
  if (modulusBits < SMALLEST_MODULUS_BITS) refuse();
}

function derLength(length) {
  if (length < 0x80) return [length];
  const octets = [];
  for (let rest = length; rest > 0; rest = Math.floor(rest / 256)) octets.unshift(rest % 256);
  return [0x80 | octets.length, ...octets];
}

function derElement(tag, content) {
  return [tag, ...derLength(content.length), ...content];
}

// A positive number's bytes as the content of a DER INTEGER.
function integerContent(number) {
  return number[0] & 0x80 ? [0, ...number] : [...number];
}

// The key as DER, the one encoding the browser's Web Crypto must import,
// whatever BER form the program read.
function derSubjectPublicKeyInfo({ modulus, exponent }) {
  const rsaKey = derElement(SEQUENCE, [
    ...derElement(INTEGER, integerContent(modulus)),
    ...derElement(INTEGER, integerContent(exponent)),
  ]);
  const oid = [RSA_ENCRYPTION_FIRST_OCTET, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01];
  const algorithm = derElement(SEQUENCE, [...derElement(OBJECT_ID, oid), NULL_TAG, 0]);
  return Uint8Array.from(derElement(SEQUENCE, [...algorithm, ...derElement(BIT_STRING, [0, ...rsaKey])]));
}

// Reads a posted key field as the program does. Returns { keyId (string),
// spki (DER Uint8Array) }; throws KeyRefusal with the program's answer for a
// key it refuses.
export function readPostedKey(keyField) {
  const bytes = new TextEncoder().encode(asPosted(keyField));
  const { id, hex } = splitKeyText(bytes);
  const key = readRsaPublicKey(decodeHex(hex));
  checkUsable(key);
  return { keyId: new TextDecoder().decode(id), spki: derSubjectPublicKeyInfo(key) };
}
