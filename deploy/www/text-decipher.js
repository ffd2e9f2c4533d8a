// AES-128 decryption as a message needs it, on the browser's Web Crypto,
// which offers CBC only with PKCS #7 padding (text-cipher.js encrypts):
//  - raw CBC over whole blocks: a last block is appended that decrypts to a
//    full block of padding, which Web Crypto then takes off;
//  - the text in CBC with ciphertext stealing: the cut last block is made
//    whole from the decryption of the block before it;
//  - the date stamp in CBC, its padding checked here as the opener checks it.

const BLOCK = 16;
const FULL_PADDING = new Uint8Array(BLOCK).fill(BLOCK);

export function importMessageKey(messageKey) {
  return crypto.subtle.importKey("raw", messageKey, "AES-CBC", false, ["encrypt", "decrypt"]);
}

// CBC decryption of `cipher` (whole blocks, at least one) without padding.
export async function decryptBlocks(key, iv, cipher) {
  const lastBlock = cipher.subarray(cipher.length - BLOCK);
  // E(padding XOR last) decrypts, after `last`, to the padding itself.
  const encrypted = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-CBC", iv: lastBlock }, key, FULL_PADDING));
  const extended = new Uint8Array(cipher.length + BLOCK);
  extended.set(cipher);
  extended.set(encrypted.subarray(0, BLOCK), cipher.length);
  return new Uint8Array(await crypto.subtle.decrypt({ name: "AES-CBC", iv }, key, extended));
}

// The text of a CBC ciphertext-stealing ciphertext (more than one block).
export async function decryptStolen(key, iv, cipher) {
  const blocks = Math.ceil(cipher.length / BLOCK);
  const lastSize = cipher.length - (blocks - 1) * BLOCK;
  const beforeLastTwo = (blocks - 2) * BLOCK;
  // The writer swapped the last two cipher blocks and cut the one now last.
  const fullLast = cipher.subarray(beforeLastTwo, beforeLastTwo + BLOCK);
  const cutLast = cipher.subarray(beforeLastTwo + BLOCK);
  const mixed = await decryptBlocks(key, new Uint8Array(BLOCK), fullLast);
  const secondLast = new Uint8Array(BLOCK);
  secondLast.set(cutLast);
  secondLast.set(mixed.subarray(lastSize), lastSize);
  const chain = new Uint8Array((blocks - 1) * BLOCK);
  chain.set(cipher.subarray(0, beforeLastTwo));
  chain.set(secondLast, beforeLastTwo);
  const text = new Uint8Array(cipher.length);
  text.set(await decryptBlocks(key, iv, chain));
  for (let i = 0; i < lastSize; i++) text[(blocks - 1) * BLOCK + i] = mixed[i] ^ secondLast[i];
  return text;
}

// `plain` without its PKCS #7 padding, or null when it has none.
export function unpadded(plain) {
  const pad = plain[plain.length - 1];
  if (pad === 0 || pad > BLOCK) return null;
  for (let i = plain.length - pad; i < plain.length; i++) if (plain[i] !== pad) return null;
  return plain.subarray(0, plain.length - pad);
}
