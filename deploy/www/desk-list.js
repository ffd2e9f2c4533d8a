// The desk page's list of messages (open.html): what each opened text is in
// its conversation, the order the list shows, and the words of each entry.
// A text that ends with a reply block starts a conversation and asks for a
// reply; one that ends with "Reply-Box:" alone (reply-block.js) is the
// visitor writing back in it, and is answered with the block of the
// conversation's first message, found among the messages opened on the
// page. No markup here: the page puts these words in as text.

import { readFollowUp, readReplyBlock } from "./reply-block.js";
import { visibleText } from "./printable-text.js";
import { formatUtc, writtenInWords } from "./written-date.js";

// The characters a preview keeps of a text's start.
const PREVIEW_CHARACTERS = 90;
// The characters of a text's start a preview is made from: room for its
// words after white space and spelt-out control characters.
const PREVIEW_READ_CHARACTERS = 4096;
// The box ID's digits that name a conversation to a person.
const CONVERSATION_DIGITS = 8;

// { kind, box, block, text } of an opened text (decoded): kind "asks" for a
// text with a reply block, "follow-up" for a text written back in a
// conversation, "plain" for any other; `text` is what the writer typed,
// without the block or the box line.
export function conversationOf(opened) {
  const block = readReplyBlock(opened);
  if (block) return { kind: "asks", box: block.box, block, text: block.text };
  const followUp = readFollowUp(opened);
  if (followUp) return { kind: "follow-up", box: followUp.box, block: null, text: followUp.text };
  return { kind: "plain", box: null, block: null, text: opened };
}

// The name a person reads for the conversation of box ID `box`.
export function conversationName(box) {
  return box.slice(0, CONVERSATION_DIGITS);
}

// The bytes of what the writer typed: the message's `bytes` less its
// block or box line, which are ASCII, one byte a character.
export function typedSize(bytes, opened, conversation) {
  return bytes - (opened.length - conversation.text.length);
}

// A size in bytes, in words.
export function sizeInWords(bytes) {
  return bytes === 1 ? "1 byte" : `${bytes.toLocaleString("en")} bytes`;
}

// The first words of a text on one line, control characters spelt out.
// Only the text's start is read: a preview of a text of millions of
// characters takes no longer than one of a line.
export function previewOf(text) {
  const line = visibleText(text.slice(0, PREVIEW_READ_CHARACTERS)).replace(/\s+/g, " ").trim();
  const unread = text.length > PREVIEW_READ_CHARACTERS;
  if (line === "") return unread ? "…" : "(no text)";
  const characters = [...line];
  if (characters.length <= PREVIEW_CHARACTERS) return unread ? `${line}…` : line;
  const cut = characters.slice(0, PREVIEW_CHARACTERS).join("");
  const atSpace = cut.lastIndexOf(" ");
  return `${(atSpace > PREVIEW_CHARACTERS / 2 ? cut.slice(0, atSpace) : cut).trimEnd()}…`;
}

// A maildir file's name begins with the time the drop delivered it:
// "<seconds>.<unique part>.<host>", and ":2,<flags>" once read.
const MAILDIR_NAME = /^([0-9]{9,12})\.[^\s/:]+\.[^\s/:]+(?::2,[A-Za-z]*)?$/;

// Where an entry came from, in words: a maildir file by the date it was
// received, a mail of a mailbox by its number, anything else by its name.
export function sourceInWords(source, part) {
  if (part) return `From ${source}, mail ${part}`;
  const maildir = MAILDIR_NAME.exec(source);
  if (maildir) return `Received ${writtenInWords(formatUtc(BigInt(maildir[1])))}`;
  return `From ${source}`;
}

// The entries in the order the list shows them. An entry is { number,
// opened } with `opened` null until it opens, else { seconds, box }.
// Conversations and lone messages by the date their earliest message was
// written, a conversation's messages together by the date each was
// written; the same date by the order they were added; entries not opened
// last, as added.
export function listOrder(entries) {
  const byDate = (a, b) => (a.opened.seconds < b.opened.seconds ? -1 : a.opened.seconds > b.opened.seconds ? 1 : 0) ||
    a.number - b.number;
  const opened = entries.filter((entry) => entry.opened).sort(byDate);
  const groups = new Map();
  for (const entry of opened) {
    const key = entry.opened.box ?? `lone ${entry.number}`;
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(entry);
  }
  const waiting = entries.filter((entry) => !entry.opened).sort((a, b) => a.number - b.number);
  return [...[...groups.values()].flat(), ...waiting];
}

// The entry that started conversation `box` among `entries` ({ number,
// conversation }), or null.
export function firstMessageOf(entries, box) {
  return entries.find((entry) => entry.conversation?.kind === "asks" && entry.conversation.box === box) ?? null;
}

// The line that says what an entry is in its conversation, or "" for a
// plain message. `answered`: a reply to it was stored from this page.
export function conversationInWords(conversation, answered) {
  if (conversation.kind === "plain") return "";
  const name = conversationName(conversation.box);
  const what = conversation.kind === "asks"
    ? `Asks for a reply. Starts conversation ${name}.`
    : `Writes back in conversation ${name}.`;
  return answered ? `${what} You replied in this session.` : what;
}

// What the page says under a text about replying: `first` is the entry
// that started the text's conversation ({ number }), null when it is not
// on the page; `route` is where a reply may go (reply-sending.js).
export function replyOfferInWords(conversation, first, route, drop) {
  const name = conversationName(conversation.box);
  if (conversation.kind === "follow-up" && !first) {
    return `This message writes back in conversation ${name}, and the message that started it is not open ` +
      `on this page. To reply, add that message here too: written before this one, it is listed as ` +
      `"Asks for a reply. Starts conversation ${name}." Reply then shows here.`;
  }
  if (!route.allowed) return route.reason;
  const where = `A reply goes to ${drop}, encrypted for the writer alone.`;
  if (conversation.kind === "follow-up") {
    return `This message writes back in conversation ${name}, which message ${first.number} started. ${where}`;
  }
  return `The writer asked for replies. ${where}`;
}
