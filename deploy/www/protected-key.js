// A passphrase-protected private key: PKCS #8 EncryptedPrivateKeyInfo with
// PBES2 (RFC 8018) as the programs read it (keyfile/encrypted_key_reader,
// encrypted_private_key): PBKDF2 with HMAC-SHA-1, -256 or -512 and AES-128,
// -192 or -256 in CBC mode, decrypted with Web Crypto. The cost a key asks
// for is checked against the programs' bounds before any work. A key under
// scrypt is read and checked as far as the programs do, then refused: Web
// Crypto has no scrypt, and the page loads no code from elsewhere.

import { LONGEST_SALT, MOST_PBKDF2_ITERATIONS, MOST_SCRYPT_MEMORY_BYTES, MOST_SCRYPT_WORK } from "./contract.js";
import { DerCursor, OCTET_STRING } from "./key-der.js";
import { DerFault, INTEGER, SEQUENCE } from "./rsa-der.js";

// Thrown with the words that follow "the private key in 'FILE' ".
export class ProtectionProblem extends Error {}
export class WrongPassphrase extends Error {}

const PBES2 = "2a864886f70d01050d";
const PBKDF2 = "2a864886f70d01050c";
const SCRYPT = "2b06010401da47040b";
const HASHES = { "2a864886f70d0207": "SHA-1", "2a864886f70d0209": "SHA-256", "2a864886f70d020b": "SHA-512" };
const CIPHERS = { "608648016503040102": 16, "608648016503040116": 24, "60864801650304012a": 32 };
const IV_LENGTH = 16;

function unsupported() {
  return new ProtectionProblem("is protected in a way not read here (PBES2 with PBKDF2 or scrypt and AES-CBC are); " +
    "convert it with: openssl pkcs8 -topk8 -v2 aes-256-cbc");
}

function damaged() {
  return new ProtectionProblem("is damaged: the parameters of its protection cannot be read");
}

function positive(cursor) {
  const number = cursor.integer();
  if (number <= 0n) throw damaged();
  return number;
}

function decimal(number) {
  return number >= 1n << 128n ? "2^128 or more" : number.toString();
}

function salt(cursor) {
  const bytes = cursor.bytes(OCTET_STRING);
  if (bytes.length > LONGEST_SALT) {
    throw new ProtectionProblem(`has a salt of ${bytes.length} bytes; at most ${LONGEST_SALT} are allowed`);
  }
  return bytes;
}

function keyLength(params) {
  if (params.atEnd() || params.peekTag() !== INTEGER) return 0;
  const length = positive(params);
  if (length > 64n) throw damaged();
  return Number(length);
}

function pbkdf2Hash(params) {
  if (params.atEnd()) return "SHA-1";
  const prf = params.enter(SEQUENCE);
  const hash = HASHES[prf.oid()];
  if (!prf.atEnd()) prf.nullElement();
  prf.finish();
  if (!hash) throw unsupported();
  return hash;
}

function readPbkdf2(kdf, key) {
  const params = kdf.enter(SEQUENCE);
  if (params.atEnd()) throw new DerFault("cut-short");
  if (params.peekTag() !== OCTET_STRING) throw unsupported();
  key.salt = salt(params);
  const iterations = positive(params);
  if (iterations > BigInt(MOST_PBKDF2_ITERATIONS)) {
    throw new ProtectionProblem(`asks for ${decimal(iterations)} iterations of PBKDF2; at most ` +
      `${MOST_PBKDF2_ITERATIONS} are allowed`);
  }
  key.iterations = Number(iterations);
  key.keyLength = keyLength(params);
  key.hash = pbkdf2Hash(params);
  params.finish();
}

function checkScryptCost(cost, blockSize, parallelism) {
  const asked = `asks for scrypt with N=${decimal(cost)}, r=${decimal(blockSize)}, p=${decimal(parallelism)}`;
  const memory = 128n * blockSize * (cost + parallelism);
  if (memory > BigInt(MOST_SCRYPT_MEMORY_BYTES)) {
    const mebibytes = (memory + (1n << 20n) - 1n) >> 20n;
    throw new ProtectionProblem(`${asked}, ${decimal(mebibytes)} MiB of memory; at most ` +
      `${MOST_SCRYPT_MEMORY_BYTES / 2 ** 20} MiB are allowed`);
  }
  const work = cost * blockSize * parallelism;
  if (work > BigInt(MOST_SCRYPT_WORK)) {
    throw new ProtectionProblem(`${asked}, N*r*p=${decimal(work)}; at most ${MOST_SCRYPT_WORK} are allowed`);
  }
  if (cost < 2n || (cost & (cost - 1n)) !== 0n) throw damaged();
}

function readScrypt(kdf, key) {
  const params = kdf.enter(SEQUENCE);
  key.salt = salt(params);
  const cost = positive(params);
  const blockSize = positive(params);
  const parallelism = positive(params);
  checkScryptCost(cost, blockSize, parallelism);
  key.scrypt = true;
  key.keyLength = keyLength(params);
  params.finish();
}

function readScheme(algorithm, key) {
  const params = algorithm.enter(SEQUENCE);
  const kdf = params.enter(SEQUENCE);
  const derivation = kdf.oid();
  if (derivation === PBKDF2) readPbkdf2(kdf, key);
  else if (derivation === SCRYPT) readScrypt(kdf, key);
  else throw unsupported();
  kdf.finish();
  const cipher = params.enter(SEQUENCE);
  const cipherKeyLength = CIPHERS[cipher.oid()];
  if (!cipherKeyLength) throw unsupported();
  if (key.keyLength !== 0 && key.keyLength !== cipherKeyLength) throw damaged();
  key.keyLength = cipherKeyLength;
  key.iv = cipher.bytes(OCTET_STRING);
  if (key.iv.length !== IV_LENGTH) throw damaged();
  cipher.finish();
  params.finish();
}

// SEQUENCE { SEQUENCE { OID, ... }, OCTET STRING }, filling the bytes.
function hasTheShape(der) {
  try {
    const outer = new DerCursor(der);
    const info = outer.enter(SEQUENCE);
    outer.finish();
    info.enter(SEQUENCE).oid();
    if (info.peekTag() !== OCTET_STRING) return false;
    info.take(OCTET_STRING);
    info.finish();
    return true;
  } catch (error) {
    if (error instanceof DerFault) return false;
    throw error;
  }
}

// The parts of an EncryptedPrivateKeyInfo, or null when `der` does not
// have its shape. Throws ProtectionProblem when it cannot be opened here.
export function readEncryptedPrivateKeyInfo(der) {
  if (!hasTheShape(der)) return null;
  const key = { scrypt: false, keyLength: 0 };
  try {
    const info = new DerCursor(der).enter(SEQUENCE);
    const algorithm = info.enter(SEQUENCE);
    if (algorithm.oid() !== PBES2) throw unsupported();
    readScheme(algorithm, key);
    algorithm.finish();
    key.ciphertext = info.bytes(OCTET_STRING);
    info.finish();
  } catch (error) {
    if (error instanceof DerFault) throw damaged();
    throw error;
  }
  if (key.ciphertext.length === 0 || key.ciphertext.length % IV_LENGTH !== 0) throw damaged();
  return key;
}

// Whether `plain` is one DER SEQUENCE that fills it: what a right
// passphrase yields.
function isOneSequence(plain) {
  try {
    const cursor = new DerCursor(plain);
    cursor.take(SEQUENCE);
    cursor.finish();
    return true;
  } catch {
    return false;
  }
}

// The DER PrivateKeyInfo inside, for a passphrase (bytes). Throws
// WrongPassphrase.
export async function decryptPrivateKeyInfo(key, passphrase) {
  const material = await crypto.subtle.importKey("raw", passphrase, "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: key.hash, salt: key.salt, iterations: key.iterations }, material, key.keyLength * 8);
  const aes = await crypto.subtle.importKey("raw", bits, "AES-CBC", false, ["decrypt"]);
  let plain;
  try {
    plain = new Uint8Array(await crypto.subtle.decrypt({ name: "AES-CBC", iv: key.iv }, aes, key.ciphertext));
  } catch {
    throw new WrongPassphrase();
  }
  if (!isOneSequence(plain)) throw new WrongPassphrase();
  return plain;
}
