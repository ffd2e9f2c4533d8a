// The reply block (the programs' format/reply_block.h): what a visitor who
// wants answers appends to the text inside the encrypted message. The text,
// then "\n\n", then four lines, each ended by a line feed:
//   Reply-Box: <box ID, 32 lower-case hex digits>
//   Reply-Token: <reply token, 64 lower-case hex digits>
//   Key:reply:<the reply key's hex>
//   Reply-Drop: <the drop's absolute URL>
// Taking the block off gives back the text exactly as it was typed. The
// page's writer sends every line break as CR LF, as a browser posts a form:
// a block whose lines, and the line before them, all end with CR LF reads
// alike. The drop's URL is printable ASCII, no space, as a browser writes
// an absolute address.

import {
  BOX_ID_DIGITS, KEY_LINE_PREFIX, REPLY_BOX_PREFIX, REPLY_DROP_PREFIX, REPLY_KEY_ID, REPLY_TOKEN_DIGITS,
  REPLY_TOKEN_PREFIX,
} from "./contract.js";

const REPLY_KEY_PREFIX = `${KEY_LINE_PREFIX}${REPLY_KEY_ID}:`;

// The text with the block of { box, token, keyHex, drop } after it.
export function appendReplyBlock(text, { box, token, keyHex, drop }) {
  return `${text}\n\n${REPLY_BOX_PREFIX}${box}\n${REPLY_TOKEN_PREFIX}${token}\n` +
    `${REPLY_KEY_PREFIX}${keyHex}\n${REPLY_DROP_PREFIX}${drop}\n`;
}

const hexOf = (digits) => new RegExp(`^[0-9a-f]{${digits}}$`);

// { text, box, token, keyHex, keyLine, drop } of an opened text that ends
// with a well-formed reply block, else null.
export function readReplyBlock(opened) {
  const end = opened.endsWith("\r\n") ? "\r\n" : "\n";
  if (!opened.endsWith(end)) return null;
  const lines = opened.slice(0, -end.length).split(end);
  if (lines.length < 6 || lines[lines.length - 5] !== "") return null;
  const [box, token, keyLine, drop] = lines.slice(-4);
  const fields = {
    box: box.startsWith(REPLY_BOX_PREFIX) ? box.slice(REPLY_BOX_PREFIX.length) : null,
    token: token.startsWith(REPLY_TOKEN_PREFIX) ? token.slice(REPLY_TOKEN_PREFIX.length) : null,
    keyHex: keyLine.startsWith(REPLY_KEY_PREFIX) ? keyLine.slice(REPLY_KEY_PREFIX.length) : null,
    drop: drop.startsWith(REPLY_DROP_PREFIX) ? drop.slice(REPLY_DROP_PREFIX.length) : null,
  };
  if (!hexOf(BOX_ID_DIGITS).test(fields.box ?? "")) return null;
  if (!hexOf(REPLY_TOKEN_DIGITS).test(fields.token ?? "")) return null;
  if (!/^[0-9a-fA-F]+$/.test(fields.keyHex ?? "")) return null;
  if (!/^https?:\/\/[\x21-\x7e]+$/.test(fields.drop ?? "")) return null;
  // The desk page posts to it: an address no URL parser takes is no block.
  if (!URL.canParse(fields.drop)) return null;
  const text = lines.slice(0, -5).join(end);
  return { ...fields, keyLine, text };
}

// { text, box } of an opened follow-up, a text the visitor wrote back in a
// conversation (write-back.js): the text, an empty line, then
// "Reply-Box: <box ID>" ended by a line feed; else null. It carries no
// token, key or drop: a reply to it takes those from the reply block of
// the conversation's first message, the same box.
export function readFollowUp(opened) {
  const end = opened.endsWith("\r\n") ? "\r\n" : "\n";
  if (!opened.endsWith(end)) return null;
  const lines = opened.slice(0, -end.length).split(end);
  if (lines.length < 3 || lines[lines.length - 2] !== "") return null;
  const last = lines[lines.length - 1];
  if (!last.startsWith(REPLY_BOX_PREFIX)) return null;
  const box = last.slice(REPLY_BOX_PREFIX.length);
  if (!hexOf(BOX_ID_DIGITS).test(box)) return null;
  return { text: lines.slice(0, -2).join(end), box };
}
