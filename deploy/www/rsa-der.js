// The DER of an RSA public key, as far as the page reads and writes it: a
// SubjectPublicKeyInfo,
//   SEQUENCE { SEQUENCE { OBJECT IDENTIFIER rsaEncryption, NULL },
//              BIT STRING { no unused bits, RSAPublicKey } }
// around the RSAPublicKey of PKCS #1, SEQUENCE { INTEGER modulus, INTEGER
// publicExponent }. Numbers are big-endian byte arrays.

export const INTEGER = 0x02;
export const BIT_STRING = 0x03;
export const NULL_TAG = 0x05;
export const OBJECT_ID = 0x06;
export const SEQUENCE = 0x30;
// The bit of a tag that marks a constructed element.
export const CONSTRUCTED = 0x20;

// rsaEncryption, 1.2.840.113549.1.1.1: its DER content, and the same as the
// first octet (which holds the first two arcs) and the other arcs.
export const RSA_ENCRYPTION_OID = Uint8Array.of(0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01);
export const RSA_ENCRYPTION_FIRST_OCTET = 1 * 40 + 2;
export const RSA_ENCRYPTION_ARCS = [840, 113549, 1, 1, 1];

// Whether an OBJECT IDENTIFIER's DER content is rsaEncryption's.
export function isRsaEncryptionOid(content) {
  return content.length === RSA_ENCRYPTION_OID.length && content.every((byte, i) => byte === RSA_ENCRYPTION_OID[i]);
}

// Bytes that are no DER element: "cut-short" when they end before a length
// says, "malformed" for a length this reader does not take.
export class DerFault extends Error {
  constructor(kind) {
    super(`DER: ${kind}`);
    this.kind = kind;
  }
}

// The element at der[at], which must end by `end`: its tag, and where its
// content starts and ends. Lengths are definite, of at most four octets.
export function readElement(der, at, end) {
  if (at + 2 > end) throw new DerFault("cut-short");
  const tag = der[at];
  let length = der[at + 1];
  let start = at + 2;
  if (length & 0x80) {
    const octets = length & 0x7f;
    if (octets === 0 || octets > 4) throw new DerFault("malformed");
    if (start + octets > end) throw new DerFault("cut-short");
    length = 0;
    for (let i = 0; i < octets; i++) length = length * 256 + der[start + i];
    start += octets;
  }
  if (start + length > end) throw new DerFault("cut-short");
  return { tag, start, end: start + length };
}

// The length in bits of a non-negative number, leading zero bytes allowed.
export function bitLength(number) {
  let first = 0;
  while (first < number.length && number[first] === 0) first++;
  if (first === number.length) return 0;
  return (number.length - first - 1) * 8 + (32 - Math.clz32(number[first]));
}

function derLength(length) {
  if (length < 0x80) return [length];
  const octets = [];
  for (let rest = length; rest > 0; rest = Math.floor(rest / 256)) octets.unshift(rest % 256);
  return [0x80 | octets.length, ...octets];
}

// An element as an array of bytes.
export function derElement(tag, content) {
  return [tag, ...derLength(content.length), ...content];
}

// A positive number without leading zeros as an INTEGER's content.
function integerContent(number) {
  return number[0] & 0x80 ? [0, ...number] : [...number];
}

// The RSAPublicKey of a modulus and an exponent (positive, no leading zeros).
export function rsaPublicKey(modulus, exponent) {
  return derElement(SEQUENCE, [...derElement(INTEGER, integerContent(modulus)),
    ...derElement(INTEGER, integerContent(exponent))]);
}

// The SubjectPublicKeyInfo around an RSAPublicKey's DER.
export function subjectPublicKeyInfo(rsaKey) {
  const algorithm = derElement(SEQUENCE, [...derElement(OBJECT_ID, RSA_ENCRYPTION_OID), NULL_TAG, 0]);
  return Uint8Array.from(derElement(SEQUENCE, [...algorithm, ...derElement(BIT_STRING, [0, ...rsaKey])]));
}
