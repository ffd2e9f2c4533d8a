// AES-128 as a message uses it, built on the browser's Web Crypto, which
// offers CBC only with PKCS #7 padding:
//  - the text in CBC with ciphertext stealing: CBC over the text padded with
//    zero bytes to whole blocks, the last two cipher blocks exchanged and the
//    final one cut to the length of the text's last block (whole or not);
//    the text must be longer than one block;
//  - the date stamp in plain CBC with PKCS #7 padding.
// The message key and IV are 16 bytes each.

const BLOCK = 16;

function importAesKey(messageKey) {
  return crypto.subtle.importKey("raw", messageKey, "AES-CBC", false, ["encrypt"]);
}

async function cbcWithPadding(messageKey, iv, plain) {
  const key = await importAesKey(messageKey);
  return new Uint8Array(await crypto.subtle.encrypt({ name: "AES-CBC", iv }, key, plain));
}

// The text (a Uint8Array of more than 16 bytes) in CBC with ciphertext
// stealing.
export async function encryptText(messageKey, iv, text) {
  if (text.length <= BLOCK) throw new RangeError("ciphertext stealing needs more than one block");
  const blocks = Math.ceil(text.length / BLOCK);
  const lastSize = text.length - (blocks - 1) * BLOCK;
  const padded = new Uint8Array(blocks * BLOCK);
  padded.set(text);
  // Web Crypto adds one block of padding, after the blocks wanted here.
  const cbc = await cbcWithPadding(messageKey, iv, padded);
  const beforeLastTwo = (blocks - 2) * BLOCK;
  const out = new Uint8Array(text.length);
  out.set(cbc.subarray(0, beforeLastTwo));
  out.set(cbc.subarray(beforeLastTwo + BLOCK, beforeLastTwo + 2 * BLOCK), beforeLastTwo);
  out.set(cbc.subarray(beforeLastTwo, beforeLastTwo + lastSize), beforeLastTwo + BLOCK);
  return out;
}

// `plain` in CBC with PKCS #7 padding.
export function encryptPadded(messageKey, iv, plain) {
  return cbcWithPadding(messageKey, iv, plain);
}
