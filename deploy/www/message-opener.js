// Opens a message with a private key the page holds (private-key.js), as
// scrivlet-open does (open/message_reader): the same checks in the same
// order, the same refusals word for word. The text comes back as bytes,
// exactly as written.

import { LONGEST_DATE_CIPHER_SIZE, MESSAGE_KEY_SIZE, MINIMUM_TEXT_SIZE } from "./contract.js";
import { md5Hex } from "./md5.js";
import { MessageProblem, damaged, readMessageSections } from "./message-sections.js";
import { decryptBlocks, decryptStolen, importMessageKey, unpadded } from "./text-decipher.js";
import { formatUtc, parseDateStamp } from "./written-date.js";

function keyIdPhrase(keyId) {
  return keyId === "" ? "no key ID" : `key ID "${keyId}"`;
}

async function openMessageKey(sections, key) {
  const { keyBlock, keyId } = sections;
  if (keyBlock.data.length !== key.modulusBytes) {
    throw new MessageProblem(`the message was written for another key (${keyIdPhrase(keyId)}): its key block is ` +
      `${keyBlock.data.length} bytes, this private key's modulus ${key.modulusBytes}`);
  }
  let messageKey;
  try {
    messageKey = new Uint8Array(await crypto.subtle.decrypt({ name: "RSA-OAEP" }, key.cryptoKey, keyBlock.data));
  } catch {
    throw new MessageProblem(`the message was written for another key (${keyIdPhrase(keyId)}), or its key block ` +
      `at line ${keyBlock.firstLine} is damaged`);
  }
  if (messageKey.length !== MESSAGE_KEY_SIZE) {
    throw damaged(keyBlock.firstLine,
      `the key block holds a message key of ${messageKey.length} bytes, not ${MESSAGE_KEY_SIZE}`);
  }
  return importMessageKey(messageKey);
}

async function openDate(date, messageKey, iv) {
  const size = date.data.length;
  if (size % 16 !== 0 || size > LONGEST_DATE_CIPHER_SIZE) {
    throw damaged(date.firstLine, `the date block is ${size} bytes, not 16 or 32`);
  }
  const stamp = unpadded(await decryptBlocks(messageKey, iv, date.data));
  const seconds = stamp && parseDateStamp(stamp);
  if (seconds === null) throw damaged(date.firstLine, "the date block does not hold a date stamp");
  return seconds;
}

// The first message in `input` (a byte string): { text (bytes), keyId (a
// byte string), written (the date, as the opener shows it), seconds (that
// date, a BigInt, for ordering), host (the distribution host its second
// line names) }. Throws MessageProblem.
export async function openMessage(input, key) {
  const sections = readMessageSections(input);
  const cipher = sections.text;
  if (cipher.data.length < MINIMUM_TEXT_SIZE) {
    throw damaged(cipher.firstLine,
      `the text block holds ${cipher.data.length} bytes, fewer than ${MINIMUM_TEXT_SIZE}`);
  }
  const messageKey = await openMessageKey(sections, key);
  const iv = sections.iv.data;
  const text = await decryptStolen(messageKey, iv, cipher.data);
  if (md5Hex(text) !== sections.fingerprint.toUpperCase()) {
    throw new MessageProblem("the fingerprint does not match the text: the message was altered or damaged");
  }
  const seconds = await openDate(sections.date, messageKey, iv);
  return { text, keyId: sections.keyId, written: formatUtc(seconds), seconds, host: sections.host };
}
