// Opens a conversation read from the drop (replies-read.js) in the browser:
// the reply key, wrapped with the receipt as its passphrase, unlocked as the
// desk's page unlocks a protected key (private-key.js), then every reply
// opened with the desk's opener (message-opener.js). A reply that does not
// open says why, and the others open all the same. The drop keeps the
// conversation in the order it stored it, oldest first: the visitor's own
// copies of what they sent (own-copy.js) and, for them, the acknowledgement
// the drop wrote itself and the recipient's replies. That order is kept,
// each with the time it was stored (the drop's clock, not the writer's).

import { utf8ByteString } from "./byte-string.js";
import { REPLY_KEY_ID } from "./contract.js";
import { formatKeyLine } from "./key-line.js";
import { openMessage } from "./message-opener.js";
import { MessageProblem } from "./message-sections.js";
import { KeyFileProblem, inspectKeyFile, unlockKey } from "./private-key.js";
import { printableText } from "./printable-text.js";
import { storedInWords } from "./stored-time.js";

export { storedInWords };

// The name the key goes by in the opener's refusals.
const KEY_NAME = "reply key";

// { key, keyLine } unlocked with the receipt (canonical form), or
// { report }. `keyLine` is the reply key's line, worked out from the key
// the receipt unlocked, so that the visitor's copies go to it whatever the
// server says.
export async function unlockReplyKey(pem, receipt) {
  try {
    const inspected = inspectKeyFile(new TextEncoder().encode(pem), KEY_NAME);
    const key = await unlockKey(inspected, receipt);
    return { key, keyLine: formatKeyLine(REPLY_KEY_ID, key.publicKeyInfo) };
  } catch (error) {
    if (!(error instanceof KeyFileProblem)) throw error;
    return { report: `The replies cannot be opened with this receipt: ${error.message}.` };
  }
}

// The labels of the entries in order: "Your message" for the visitor's
// own, "Acknowledgement" for the drop's first, then "Reply 1" on.
export function entryLabels(sides) {
  let replies = -1;
  return sides.map((from) => {
    if (from === "visitor") return "Your message";
    replies++;
    return replies === 0 ? "Acknowledgement" : `Reply ${replies}`;
  });
}

function reasonOf(error) {
  if (error instanceof MessageProblem) return printableText(error.message);
  return `it could not be opened: ${error.message}`;
}

// Each entry in the drop's order: { label, own, stored, text (bytes) } or
// { label, own, stored, reason }; `own` for the visitor's own copies.
export async function openReplies(replies, key) {
  const opened = [];
  const labels = entryLabels(replies.map((reply) => reply.from));
  for (const [index, reply] of replies.entries()) {
    const shown = { label: labels[index], own: reply.from === "visitor", stored: storedInWords(reply.stored) };
    try {
      shown.text = (await openMessage(utf8ByteString(reply.message), key)).text;
    } catch (error) {
      shown.reason = reasonOf(error);
    }
    opened.push(shown);
  }
  return opened;
}

const counted = (number, one, many) => (number === 1 ? `1 ${one}` : `${number} ${many}`);

// What the page says once the conversation is shown.
export function repliesSummary(opened) {
  const theirs = opened.filter((entry) => !entry.own).length;
  if (theirs === 0) return "The conversation holds nothing yet.";
  const replies = theirs - 1;
  const yours = opened.length - theirs;
  const said = `${yours ? `${counted(yours, "message of yours", "messages of yours")}, the` : "The"} ` +
    `acknowledgement and ${replies === 0 ? "no reply yet" : counted(replies, "reply", "replies")}.`;
  const failed = opened.filter((entry) => entry.reason !== undefined).length;
  return failed ? `${said} ${failed} of them could not be opened.` : said;
}
