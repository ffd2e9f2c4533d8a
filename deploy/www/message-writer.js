// Writes in the page, from the key field and the text a visitor typed, the
// very message the program's CGI mode writes for the same form: the same
// key checks and answers, the text as the form posts it, the same layout.
// Only the message key, the IV and the second of writing differ, as they
// differ between any two runs of the program. Built on Web Crypto (RSA-OAEP
// with SHA-1, AES-CBC, its random source) and the page's own MD5; runs
// under node as well. Layout, every line ended by a single line feed:
//   Scrivlet Encoder/Decoder Version: 1.6
//   Available from <distribution host>
//   ID:<key ID>
//   <empty line>
//   *<base64 of the message key under RSA-OAEP (SHA-1)>
//   *<base64 of the IV>
//   **
//   <base64 of the text, padded with spaces to 17 bytes, in AES-128 CBC
//    with ciphertext stealing>
//   *<MD5 of the padded text, 32 upper-case hex digits>
//   *<base64 of "dt=<seconds>," in AES-128 CBC with PKCS #7 padding>
//   *
// with base64 in lines of 72 characters.

import { base64Lines } from "./base64-lines.js";
import {
  BANNER_LINE, BLOCK_MARKER, HEADER_END_LINE, HOST_LINE_PREFIX, IV_SIZE, KEY_ID_LINE_PREFIX, MESSAGE_KEY_SIZE,
  MINIMUM_TEXT_SIZE, TEXT_PADDING,
} from "./contract.js";
import { KeyRefusal, readPostedKey } from "./key-checks.js";
import { withCrLf } from "./line-breaks.js";
import { md5Hex } from "./md5.js";
import { encryptPadded, encryptText } from "./text-cipher.js";

export { KeyRefusal };

// True where the browser offers Web Crypto: a secure context (HTTPS or a
// loopback address).
export function canEncryptLocally() {
  return Boolean(globalThis.crypto?.subtle);
}

// The text as the program receives it from the form: UTF-8, line breaks as
// CR LF, then `after` as it is, padded with spaces to the shortest text the
// cipher mode takes.
function textAsEncrypted(text, after) {
  const posted = new TextEncoder().encode(withCrLf(text) + after);
  if (posted.length >= MINIMUM_TEXT_SIZE) return posted;
  const padded = new Uint8Array(MINIMUM_TEXT_SIZE).fill(TEXT_PADDING.charCodeAt(0));
  padded.set(posted);
  return padded;
}

// Web Crypto may refuse a key the program takes (some browsers bound the
// exponent or the modulus more tightly): a plain error, not a refusal.
async function encryptMessageKey(spki, messageKey) {
  try {
    const algorithm = { name: "RSA-OAEP", hash: "SHA-1" };
    const publicKey = await crypto.subtle.importKey("spki", spki, algorithm, false, ["encrypt"]);
    return new Uint8Array(await crypto.subtle.encrypt(algorithm, publicKey, messageKey));
  } catch (error) {
    throw new Error(`this browser cannot encrypt for the key: ${error.name} ${error.message}`.trim());
  }
}

function freshSecrets() {
  return {
    messageKey: crypto.getRandomValues(new Uint8Array(MESSAGE_KEY_SIZE)),
    iv: crypto.getRandomValues(new Uint8Array(IV_SIZE)),
    seconds: Math.floor(Date.now() / 1000),
  };
}

function checkedSecrets({ messageKey, iv, seconds }) {
  if (messageKey?.length !== MESSAGE_KEY_SIZE || iv?.length !== IV_SIZE || !Number.isSafeInteger(seconds)) {
    throw new TypeError("a fixed message key and IV take 16 bytes each, the time whole seconds");
  }
  return { messageKey: Uint8Array.from(messageKey), iv: Uint8Array.from(iv), seconds };
}

// The message for `text` to the key in `keyField` (the form's "key" field as
// posted), naming `host` as the distribution host. `fixed` ({ messageKey, iv,
// seconds }) replaces the fresh random values and the clock, for tests only.
// `after` follows the text with its line feeds kept: a reply block
// (reply-block.js), whose lines end with a line feed whatever the text's do.
// Throws KeyRefusal, its message the program's answer line, for a key the
// program refuses; a plain Error when Web Crypto cannot use a key the
// program accepts.
export async function writeMessage(keyField, text, host, fixed, after = "") {
  const key = readPostedKey(keyField);
  const { messageKey, iv, seconds } = fixed ? checkedSecrets(fixed) : freshSecrets();
  const plain = textAsEncrypted(text, after);
  const [keyBlock, textBlock, dateBlock] = await Promise.all([
    encryptMessageKey(key.spki, messageKey),
    encryptText(messageKey, iv, plain),
    encryptPadded(messageKey, iv, new TextEncoder().encode(`dt=${seconds},`)),
  ]);
  return (
    `${BANNER_LINE}\n${HOST_LINE_PREFIX}${host}\n${KEY_ID_LINE_PREFIX}${key.keyId}\n\n` +
    BLOCK_MARKER + base64Lines(keyBlock) +
    BLOCK_MARKER + base64Lines(iv) +
    HEADER_END_LINE + "\n" +
    base64Lines(textBlock) +
    BLOCK_MARKER + md5Hex(plain) + "\n" +
    BLOCK_MARKER + base64Lines(dateBlock) +
    BLOCK_MARKER + "\n"
  );
}
