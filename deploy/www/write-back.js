// The visitor writing back in a conversation: a follow-up written in the
// browser for the drop's recipient, as the drop page writes a message
// (message-writer.js), and posted with the box ID and the read secret, which
// the drop checks before it delivers it like any message, after the same
// proof of work (drop-work.js).
//
// The follow-up names its conversation in one line after the text,
// "Reply-Box: <box ID>", so that the recipient knows which conversation it
// belongs to. It carries no reply token: the token never reaches the
// visitor (it would let anyone holding the receipt store replies that seem
// to come from the recipient), and the recipient answers with the token of
// the conversation's first message, the same box.

import { REPLY_BOX_PREFIX } from "./contract.js";
import { postToDrop } from "./drop-answer.js";
import { workFields } from "./drop-work.js";
import { KeyRefusal, writeMessage } from "./message-writer.js";
import { keepOwnCopy } from "./own-copy.js";

export const FOLLOW_UP_SENT =
  "Your message was sent. Only the recipient can read it. Their answers show here when you read the replies again.";
export const FOLLOW_UP_SENT_NO_COPY =
  "Your message was sent. Only the recipient can read it. This page could not keep a copy of it in the " +
  "conversation, so it does not show above. Their answers show here when you read the replies again.";
const NOTHING_SENT = "Nothing was sent; what you typed is still here.";

// What follows a follow-up's text, with its line feeds kept as they are
// (the text's own line breaks travel as CR LF, as a form posts them): an
// empty line and the conversation's box.
export function followUpLine(boxId) {
  return `\n\n${REPLY_BOX_PREFIX}${boxId}\n`;
}

// { sent: true, copyKept } or { sent: false, report, hint }. A form is
// { drop, keyLine, host, text, secrets, replyKeyLine }: the drop's address,
// its recipient's key line, the distribution host, the visitor's text, the
// receipt's { boxId, readSecret } and the reply key's line. `say` tells the
// visitor what happens, `progress(percent)` how far the work got.
export async function writeBack({ drop, keyLine, host, text, secrets, replyKeyLine }, say, progress = () => {}) {
  let written;
  try {
    written = await writeMessage(keyLine, text, host, undefined, followUpLine(secrets.boxId));
  } catch (error) {
    const report = error instanceof KeyRefusal ? error.message
      : `This browser cannot write the message: ${error.message}`;
    return { sent: false, report, hint: NOTHING_SENT };
  }
  const work = await workFields(drop, say, progress);
  if (work.refusal) return work.refusal;
  say("Sending…");
  // The box's fields travel with the work's, before the message.
  const sent = await postToDrop(drop, "message", written,
    [...work.fields, ["box", secrets.boxId], ["read", secrets.readSecret]]);
  if (!sent.sent) return sent;
  const copy = await keepOwnCopy({ drop, replyKeyLine, host, text, secrets, first: false });
  return { sent: true, copyKept: copy.kept };
}
