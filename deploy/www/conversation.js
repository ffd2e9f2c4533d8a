// What a drop page makes for a visitor who wants replies, all in the
// browser: a receipt (receipt.js), the box ID and read secret it derives
// (box-secrets.js), a reply token of 32 random bytes and the reply key
// (reply-key.js). The visitor keeps the receipt; the reply block goes inside
// the encrypted text; the drop gets only the box ID, hashes of the read
// secret and the token, the wrapped private key and the public key line.

import { boxSecrets, hex, secretHash } from "./box-secrets.js";
import { newReceipt } from "./receipt.js";
import { makeReplyKey } from "./reply-key.js";

const TOKEN_BYTES = 32;

// { receipt, block, fields, secrets, replyKeyLine } for a drop at the
// absolute URL `drop`: `block` is what appendReplyBlock takes, `fields` the
// form fields that start the conversation, in the order they are posted,
// `secrets` the { boxId, readSecret } the receipt derives and
// `replyKeyLine` the reply key's line, for the visitor's own copy
// (own-copy.js).
export async function newConversation(drop, random = (bytes) => crypto.getRandomValues(bytes)) {
  const receipt = newReceipt(random);
  const token = hex(random(new Uint8Array(TOKEN_BYTES)));
  const [{ boxId, readSecret }, key] = await Promise.all([boxSecrets(receipt), makeReplyKey(receipt)]);
  const [readHash, tokenHash] = await Promise.all([secretHash(readSecret), secretHash(token)]);
  return {
    receipt,
    block: { box: boxId, token, keyHex: key.keyHex, drop },
    fields: [["box", boxId], ["box-read", readHash], ["box-token", tokenHash], ["box-key", key.wrappedKey],
      ["box-public", key.keyLine]],
    secrets: { boxId, readSecret },
    replyKeyLine: key.keyLine,
  };
}
