// The visitor's own copy of a message they sent, kept in their
// conversation's box so that the "Read replies" page shows both sides. The
// copy is the text as typed, written in the browser for the conversation's
// reply key (message-writer.js), so that the drop holds only what the
// receipt opens; it is posted after the message, with the box ID and the
// read secret, as "first-copy" for the message that started the
// conversation and as "copy" for one written back. The drop keeps it in
// order with the replies, within the box's bounds.

import { postToDrop } from "./drop-answer.js";
import { writeMessage } from "./message-writer.js";

// { kept: true } or { kept: false, report }. `replyKeyLine` is the
// conversation's "Key:reply:..." line, `secrets` its { boxId, readSecret }.
export async function keepOwnCopy({ drop, replyKeyLine, host, text, secrets, first }) {
  let copy;
  try {
    copy = await writeMessage(replyKeyLine, text, host);
  } catch (error) {
    return { kept: false, report: error.message };
  }
  const answer = await postToDrop(drop, first ? "first-copy" : "copy", copy,
    [["box", secrets.boxId], ["read", secrets.readSecret]]);
  return answer.sent ? { kept: true } : { kept: false, report: answer.report };
}
