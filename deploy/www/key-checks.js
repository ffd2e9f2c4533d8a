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

import {
  CGI_ENCRYPTION_FAILED, CGI_INVALID_KEY, CHECKED_HEX_DIGITS, LARGEST_EXPONENT_BITS,
  LARGEST_FREE_EXPONENT_MODULUS_BITS, LARGEST_MODULUS_BITS, SHORTEST_KEY_HEX, SMALLEST_MODULUS_BITS,
} from "./contract.js";
import { hexValue, keyHexBytes, splitKeyLine } from "./key-line.js";
import { withCrLf } from "./line-breaks.js";
import {
  BIT_STRING, CONSTRUCTED, INTEGER, NULL_TAG, OBJECT_ID, RSA_ENCRYPTION_ARCS, RSA_ENCRYPTION_FIRST_OCTET, SEQUENCE,
  bitLength, rsaPublicKey, subjectPublicKeyInfo,
} from "./rsa-der.js";

// A key the program refuses; the message is the program's answer line.
export class KeyRefusal extends Error {
  constructor(answer) {
    super(answer);
    this.name = "KeyRefusal";
  }
}

// The hex at first sight, as the program sees it: at least so many bytes
// (UTF-8, as the form posts them), the first few hexadecimal digits.
function looksLikeKeyHex(hex) {
  if (new TextEncoder().encode(hex).length < SHORTEST_KEY_HEX) return false;
  for (let i = 0; i < CHECKED_HEX_DIGITS; i++) {
    if (hexValue(hex.charCodeAt(i)) < 0) return false;
  }
  return true;
}

// Splits the posted key field into { id, hex }; an ID with a line break in
// it would add lines to the message.
function splitKeyText(posted) {
  const split = splitKeyLine(posted);
  if (!split || /[\r\n]/.test(split.id)) throw new KeyRefusal(CGI_INVALID_KEY);
  const hex = posted.slice(split.hexAt);
  if (!looksLikeKeyHex(hex)) throw new KeyRefusal(CGI_INVALID_KEY);
  return { id: split.id, hex };
}

function refuse() {
  throw new KeyRefusal(CGI_ENCRYPTION_FAILED);
}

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

// Reads a posted key field as the program does. Returns { keyId (string),
// spki (DER Uint8Array) }; throws KeyRefusal with the program's answer for a
// key it refuses.
export function readPostedKey(keyField) {
  const { id, hex } = splitKeyText(withCrLf(keyField));
  const key = readRsaPublicKey(keyHexBytes(hex));
  checkUsable(key);
  // The ID as the program receives it: a lone surrogate posted as U+FFFD.
  const keyId = new TextDecoder().decode(new TextEncoder().encode(id));
  // The key as DER, the one encoding the browser's Web Crypto must import,
  // whatever BER form the program read.
  return { keyId, spki: subjectPublicKeyInfo(rsaPublicKey(key.modulus, key.exponent)) };
}
