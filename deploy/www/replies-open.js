// Opens a conversation read from the drop (replies-read.js) in the browser:
// the reply key, wrapped with the receipt as its passphrase, unlocked as the
// desk's page unlocks a protected key (private-key.js), then every reply
// opened with the desk's opener (message-opener.js). A reply that does not
// open says why, and the others open all the same. The drop keeps replies
// in the order it stored them, oldest first, the acknowledgement it wrote
// itself first of all; that order is kept, each with the time it was stored
// (the drop's clock, not the writer's).

import { utf8ByteString } from "./byte-string.js";
import { openMessage } from "./message-opener.js";
import { MessageProblem } from "./message-sections.js";
import { KeyFileProblem, inspectKeyFile, unlockKey } from "./private-key.js";
import { printableText } from "./printable-text.js";
import { formatUtc, writtenInWords } from "./written-date.js";

// The name the key goes by in the opener's refusals.
const KEY_NAME = "reply key";

// { key } unlocked with the receipt (canonical form), or { report }.
export async function unlockReplyKey(pem, receipt) {
  try {
    const inspected = inspectKeyFile(new TextEncoder().encode(pem), KEY_NAME);
    return { key: await unlockKey(inspected, receipt) };
  } catch (error) {
    if (!(error instanceof KeyFileProblem)) throw error;
    return { report: `The replies cannot be opened with this receipt: ${error.message}.` };
  }
}

// "Acknowledgement" for the drop's own first reply, then "Reply 1" on.
export function replyLabel(index) {
  return index === 0 ? "Acknowledgement" : `Reply ${index}`;
}

// The second the drop stored a reply, as its own page says it.
export function storedInWords(stored) {
  return `Stored on ${writtenInWords(formatUtc(BigInt(stored)))}.`;
}

function reasonOf(error) {
  if (error instanceof MessageProblem) return printableText(error.message);
  return `it could not be opened: ${error.message}`;
}

// Each reply in the drop's order: { label, stored, text (bytes) } or
// { label, stored, reason }.
export async function openReplies(replies, key) {
  const opened = [];
  for (const [index, reply] of replies.entries()) {
    const shown = { label: replyLabel(index), stored: storedInWords(reply.stored) };
    try {
      shown.text = (await openMessage(utf8ByteString(reply.message), key)).text;
    } catch (error) {
      shown.reason = reasonOf(error);
    }
    opened.push(shown);
  }
  return opened;
}

// What the page says once the replies are shown.
export function repliesSummary(opened) {
  if (opened.length === 0) return "The conversation holds nothing yet.";
  const replies = opened.length - 1;
  const counted = replies === 0 ? "no reply yet" : replies === 1 ? "1 reply" : `${replies} replies`;
  const said = `The acknowledgement and ${counted}.`;
  const failed = opened.filter((reply) => reply.reason !== undefined).length;
  return failed ? `${said} ${failed} of them could not be opened.` : said;
}
