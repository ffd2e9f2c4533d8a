// Written by scripts/bundle-page from open.js and the modules it imports: do not edit.
"use strict";
(() => {
const modules = {};
// byte-string.js
modules["byte-string.js"] = (() => {
// Bytes held as a string of one character per byte (U+0000 to U+00FF), so
// that the opener can scan lines and compare texts the way the programs do
// over their byte strings, whatever the bytes are.

const CHUNK = 8192;

// The byte string of a Uint8Array.
function byteString(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += CHUNK) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + CHUNK));
  }
  return text;
}

// The bytes of a byte string.
function bytesOf(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The UTF-8 of a text (a file's name) as a byte string.
function utf8ByteString(text) {
  return byteString(new TextEncoder().encode(text));
}

return { byteString, bytesOf, utf8ByteString };
})();

// contract.js
modules["contract.js"] = (() => {
// What the page shares with the programs, written by tools/contract/print_contract
// from their headers: do not edit; scripts/update-contract writes it again.

// The key line (keyline/key_line.h) and the writer's first look at its hex.
const KEY_LINE_PREFIX = "Key:";
const SHORTEST_KEY_HEX = 10;
const CHECKED_HEX_DIGITS = 5;
const LONGEST_KEY_LINE = 2047;

// The RSA keys a message can be written for (crypt/key_limits.h), and the smallest key size
// held safe, below which scrivlet-keygen makes none (keygen/keygen_options.h).
const SMALLEST_MODULUS_BITS = 457;
const LARGEST_MODULUS_BITS = 16384;
const LARGEST_FREE_EXPONENT_MODULUS_BITS = 3072;
const LARGEST_EXPONENT_BITS = 64;
const SAFE_MODULUS_BITS = 2048;

// The most work a protected private key may ask for before it is refused
// (keyfile/kdf_limits.h), and the longest passphrase (keyfile/passphrase.h).
const MOST_PBKDF2_ITERATIONS = 10000000;
const MOST_SCRYPT_MEMORY_BYTES = 268435456;
const MOST_SCRYPT_WORK = 4194304;
const LONGEST_SALT = 64;
const LONGEST_PASSPHRASE = 1023;

// The message (format/message_format.h).
const BANNER_LINE = "Scrivlet Encoder/Decoder Version: 1.6";
const HOST_LINE_PREFIX = "Available from ";
const KEY_ID_LINE_PREFIX = "ID:";
const BLOCK_MARKER = "*";
const HEADER_END_LINE = "**";
const BASE64_LINE_LENGTH = 72;
const MESSAGE_KEY_SIZE = 16;
const IV_SIZE = 16;
const MINIMUM_TEXT_SIZE = 17;
const TEXT_PADDING = " ";
const FINGERPRINT_DIGITS = 32;
const LONGEST_DATE_CIPHER_SIZE = 32;
const DATE_STAMP_PREFIX = "dt=";
const DATE_STAMP_END = ",";

// The writer's answer lines in CGI mode (front/cgi_texts.h).
const CGI_OK = "__OK__";
const CGI_INVALID_KEY = "The public key appears to be in an invalid format.";
const CGI_ENCRYPTION_FAILED = "Encryption process failed";
const CGI_OUT_OF_MEMORY = "Not enough memory for this request";
const CGI_NO_KEY_FIELD = "You must provide the public key in parameter 'key'";
const CGI_NO_DATA_FIELD = "You must provide some data to encrypt in parameter 'data'";

// The drop's answer to a text with nothing in it, which the pages give before they encrypt one
// (drop/answers/drop_texts.h).
const DROP_EMPTY_TEXT = "There is no text to send. Type your message, then send it.";

// The largest form body with a text, in bytes, as the drop and the web server take it
// (drop/message/submission.h).
const LARGEST_TEXT_FORM = 1048576;

// Conversations: the reply block's lines at the end of a text (format/reply_block.h), and
// the reply key and wrapped key the drop takes (drop/boxes/box_fields.h).
const REPLY_BOX_PREFIX = "Reply-Box: ";
const REPLY_TOKEN_PREFIX = "Reply-Token: ";
const REPLY_KEY_ID = "reply";
const REPLY_DROP_PREFIX = "Reply-Drop: ";
const BOX_ID_DIGITS = 32;
const REPLY_TOKEN_DIGITS = 64;
const SMALLEST_REPLY_MODULUS_BITS = 2048;
const LARGEST_REPLY_MODULUS_BITS = 4096;
const LARGEST_WRAPPED_KEY = 8192;

// A message with files: the bounds of the MIME document its text is, for its writers and
// readers alike (mime/mime_limits.h).
const MIME_MOST_PARTS = 1000;
const MIME_DEEPEST_NESTING = 8;
const MIME_LONGEST_HEADER = 16384;
const MIME_LARGEST_CONTAINER = 268435456;
const MIME_LONGEST_BOUNDARY = 70;

// Proof of work: the most digits of a solution (work/work_challenge.h).
const WORK_SOLUTION_DIGITS = 15;

return { KEY_LINE_PREFIX, SHORTEST_KEY_HEX, CHECKED_HEX_DIGITS, LONGEST_KEY_LINE, SMALLEST_MODULUS_BITS, LARGEST_MODULUS_BITS, LARGEST_FREE_EXPONENT_MODULUS_BITS, LARGEST_EXPONENT_BITS, SAFE_MODULUS_BITS, MOST_PBKDF2_ITERATIONS, MOST_SCRYPT_MEMORY_BYTES, MOST_SCRYPT_WORK, LONGEST_SALT, LONGEST_PASSPHRASE, BANNER_LINE, HOST_LINE_PREFIX, KEY_ID_LINE_PREFIX, BLOCK_MARKER, HEADER_END_LINE, BASE64_LINE_LENGTH, MESSAGE_KEY_SIZE, IV_SIZE, MINIMUM_TEXT_SIZE, TEXT_PADDING, FINGERPRINT_DIGITS, LONGEST_DATE_CIPHER_SIZE, DATE_STAMP_PREFIX, DATE_STAMP_END, CGI_OK, CGI_INVALID_KEY, CGI_ENCRYPTION_FAILED, CGI_OUT_OF_MEMORY, CGI_NO_KEY_FIELD, CGI_NO_DATA_FIELD, DROP_EMPTY_TEXT, LARGEST_TEXT_FORM, REPLY_BOX_PREFIX, REPLY_TOKEN_PREFIX, REPLY_KEY_ID, REPLY_DROP_PREFIX, BOX_ID_DIGITS, REPLY_TOKEN_DIGITS, SMALLEST_REPLY_MODULUS_BITS, LARGEST_REPLY_MODULUS_BITS, LARGEST_WRAPPED_KEY, MIME_MOST_PARTS, MIME_DEEPEST_NESTING, MIME_LONGEST_HEADER, MIME_LARGEST_CONTAINER, MIME_LONGEST_BOUNDARY, WORK_SOLUTION_DIGITS };
})();

// reply-block.js
modules["reply-block.js"] = (() => {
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

const {
  BOX_ID_DIGITS, KEY_LINE_PREFIX, REPLY_BOX_PREFIX, REPLY_DROP_PREFIX, REPLY_KEY_ID, REPLY_TOKEN_DIGITS,
  REPLY_TOKEN_PREFIX,
} = modules["contract.js"];

const REPLY_KEY_PREFIX = `${KEY_LINE_PREFIX}${REPLY_KEY_ID}:`;

// The text with the block of { box, token, keyHex, drop } after it.
function appendReplyBlock(text, { box, token, keyHex, drop }) {
  return `${text}\n\n${REPLY_BOX_PREFIX}${box}\n${REPLY_TOKEN_PREFIX}${token}\n` +
    `${REPLY_KEY_PREFIX}${keyHex}\n${REPLY_DROP_PREFIX}${drop}\n`;
}

const hexOf = (digits) => new RegExp(`^[0-9a-f]{${digits}}$`);

// { text, box, token, keyHex, keyLine, drop } of an opened text that ends
// with a well-formed reply block, else null.
function readReplyBlock(opened) {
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
function readFollowUp(opened) {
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

return { appendReplyBlock, readReplyBlock, readFollowUp };
})();

// printable-text.js
modules["printable-text.js"] = (() => {
// A byte string as it may be shown: printable ASCII and valid UTF-8 of
// printable characters kept, every other byte (controls, DEL, C1 controls,
// the marks that turn the direction of the text after them, stray or
// overlong UTF-8, surrogates) written as \xHH. The opener's reports
// pass through it whole, as they do in the programs (format/printable_text),
// so that a key ID or a name from a message cannot bend what is shown.

const { utf8ByteString } = modules["byte-string.js"];

function escaped(byte) {
  return "\\x" + byte.toString(16).padStart(2, "0");
}

// The marks and overrides that turn the order in which the text around them
// is shown: "\u202eexe.txt" shows as "txt.exe". They are as invisible as a
// control character and as able to bend what is shown.
function isDirectionControl(value) {
  return value === 0x061c || value === 0x200e || value === 0x200f || (value >= 0x202a && value <= 0x202e) ||
    (value >= 0x2066 && value <= 0x2069);
}

// The length of the valid UTF-8 sequence at `at` that holds a printable
// character, or 0.
function printableSequenceLength(text, at) {
  const lead = text.charCodeAt(at);
  let length = 0;
  let value = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.length) return 0;
  for (let i = 1; i < length; i++) {
    const byte = text.charCodeAt(at + i);
    if ((byte & 0xc0) !== 0x80) return 0;
    value = (value << 6) | (byte & 0x3f);
  }
  const smallest = [0, 0, 0x80, 0x800, 0x10000];
  if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  if (value <= 0x9f || isDirectionControl(value)) return 0;
  return length;
}

// The printable form of a byte string, as a text.
function printableText(text) {
  let out = "";
  for (let at = 0; at < text.length;) {
    const byte = text.charCodeAt(at);
    if (byte >= 0x20 && byte < 0x7f) {
      out += text[at++];
      continue;
    }
    const length = byte < 0x80 ? 0 : printableSequenceLength(text, at);
    if (length === 0) {
      out += escaped(byte);
      at++;
      continue;
    }
    let value = byte & (0xff >> (length + 1));
    for (let i = 1; i < length; i++) value = (value << 6) | (text.charCodeAt(at + i) & 0x3f);
    out += String.fromCodePoint(value);
    at += length;
  }
  return out;
}

// A text that came from elsewhere as a string (a drop's answer), shown as
// the printable form of its UTF-8.
function printableString(text) {
  return printableText(utf8ByteString(text));
}

// A decoded text as a page shows it: control characters written out as the
// opener writes them (\x1b); line breaks and tabs stay as they are.
function visibleText(text) {
  return text.replace(/[\0-\x08\x0b\x0c\x0e-\x1f\x7f]/g, (c) => escaped(c.charCodeAt(0)));
}

return { printableText, printableString, visibleText };
})();

// written-date.js
modules["written-date.js"] = (() => {
// The date a message was written: its date stamp "dt=<seconds>," read as
// the opener reads it, and shown as the opener shows it
// (YYYY-MM-DDTHH:MM:SSZ, UTC). Seconds are BigInts: a stamp may hold any
// value up to 2^63 - 1.

const { DATE_STAMP_END, DATE_STAMP_PREFIX } = modules["contract.js"];

const MOST_DIGITS = 19;
const LARGEST = 2n ** 63n - 1n;

// The seconds of a stamp (bytes), or null when it is not one.
function parseDateStamp(stamp) {
  const text = String.fromCharCode(...stamp);
  if (text.length < DATE_STAMP_PREFIX.length + 2 || !text.startsWith(DATE_STAMP_PREFIX)) return null;
  if (!text.endsWith(DATE_STAMP_END)) return null;
  const digits = text.slice(DATE_STAMP_PREFIX.length, -1);
  if (digits.length > MOST_DIGITS || !/^[0-9]*$/.test(digits)) return null;
  const seconds = BigInt(digits);
  return seconds > LARGEST ? null : seconds;
}

const pad = (value, width) => value.toString().padStart(width, "0");

// Days since 1970-01-01 to the proleptic Gregorian calendar, in 400-year
// eras that begin on 1 March.
function civilFromDays(days) {
  days += 719468n;
  const era = days / 146097n;
  const dayOfEra = days - era * 146097n;
  const yearOfEra = (dayOfEra - dayOfEra / 1460n + dayOfEra / 36524n - dayOfEra / 146096n) / 365n;
  const dayOfYear = dayOfEra - (365n * yearOfEra + yearOfEra / 4n - yearOfEra / 100n);
  const monthIndex = (5n * dayOfYear + 2n) / 153n;
  const day = dayOfYear - (153n * monthIndex + 2n) / 5n + 1n;
  const month = monthIndex < 10n ? monthIndex + 3n : monthIndex - 9n;
  const year = yearOfEra + era * 400n + (month <= 2n ? 1n : 0n);
  return { year, month, day };
}

// The seconds (not negative) as the opener writes a date.
function formatUtc(seconds) {
  const { year, month, day } = civilFromDays(seconds / 86400n);
  const ofDay = Number(seconds % 86400n);
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}T${pad(Math.floor(ofDay / 3600), 2)}:` +
    `${pad(Math.floor(ofDay / 60) % 60, 2)}:${pad(ofDay % 60, 2)}Z`;
}

// The date as the opener writes it (2026-12-17T09:30:00Z), in words.
function writtenInWords(written) {
  return written.replace("T", " at ").replace("Z", " UTC");
}

return { parseDateStamp, formatUtc, writtenInWords };
})();

// desk-list.js
modules["desk-list.js"] = (() => {
// The desk page's list of messages (open.html): what each opened text is in
// its conversation, the order the list shows, and the words of each entry.
// A text that ends with a reply block starts a conversation and asks for a
// reply; one that ends with "Reply-Box:" alone (reply-block.js) is the
// visitor writing back in it, and is answered with the block of the
// conversation's first message, found among the messages opened on the
// page. No markup here: the page puts these words in as text.

const { readFollowUp, readReplyBlock } = modules["reply-block.js"];
const { visibleText } = modules["printable-text.js"];
const { formatUtc, writtenInWords } = modules["written-date.js"];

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
function conversationOf(opened) {
  const block = readReplyBlock(opened);
  if (block) return { kind: "asks", box: block.box, block, text: block.text };
  const followUp = readFollowUp(opened);
  if (followUp) return { kind: "follow-up", box: followUp.box, block: null, text: followUp.text };
  return { kind: "plain", box: null, block: null, text: opened };
}

// The name a person reads for the conversation of box ID `box`.
function conversationName(box) {
  return box.slice(0, CONVERSATION_DIGITS);
}

// The bytes of what the writer typed: the message's `bytes` less its
// block or box line, which are ASCII, one byte a character.
function typedSize(bytes, opened, conversation) {
  return bytes - (opened.length - conversation.text.length);
}

// A size in bytes, in words.
function sizeInWords(bytes) {
  return bytes === 1 ? "1 byte" : `${bytes.toLocaleString("en")} bytes`;
}

// The first words of a text on one line, control characters spelt out.
// Only the text's start is read: a preview of a text of millions of
// characters takes no longer than one of a line.
function previewOf(text) {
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
function sourceInWords(source, part) {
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
function listOrder(entries) {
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
function firstMessageOf(entries, box) {
  return entries.find((entry) => entry.conversation?.kind === "asks" && entry.conversation.box === box) ?? null;
}

// The line that says what an entry is in its conversation, or "" for a
// plain message. `answered`: a reply to it was stored from this page.
function conversationInWords(conversation, answered) {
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
function replyOfferInWords(conversation, first, route, drop) {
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

return { conversationOf, conversationName, typedSize, sizeInWords, previewOf, sourceInWords, listOrder, firstMessageOf, conversationInWords, replyOfferInWords };
})();

// mail-items.js
modules["mail-items.js"] = (() => {
// What a recipient hands the page, cut into the items it opens one by one:
// an mbox file (it starts with a "From " line) holds one mail per "From "
// line; anything else (a message file, a saved mail, a pasted text) is one
// item. A mail's body sent as quoted-printable or base64 (a forwarded or
// re-sent mail), in the mail itself or in a part of a multipart mail, is
// decoded first, as a mail program would show it. Works on byte strings.

const HEADER_LINE = /^([!-9;-~]+):[ \t]*(.*)$/;

function lines(text) {
  return text.split("\n");
}

// Every mail of an mbox: the text after each "From " line up to the next.
function mboxMails(text) {
  const mails = [];
  let current = null;
  for (const line of lines(text)) {
    if (line.startsWith("From ")) {
      if (current) mails.push(current.join("\n"));
      current = [];
    } else {
      current.push(line);
    }
  }
  if (current) mails.push(current.join("\n"));
  return mails;
}

// The header fields (names in lower case, continued lines joined) and the
// body of a text that starts with headers; null when it does not.
function splitHeaders(text) {
  const all = lines(text);
  const headers = {};
  let name = null;
  for (let i = 0; i < all.length; i++) {
    const line = all[i].replace(/\r$/, "");
    if (line === "") return name === null ? null : { headers, body: all.slice(i + 1).join("\n") };
    if (/^[ \t]/.test(line) && name !== null) {
      headers[name] += " " + line.trim();
      continue;
    }
    const field = HEADER_LINE.exec(line);
    if (!field) return null;
    name = field[1].toLowerCase();
    headers[name] = field[2];
  }
  return null;
}

function quotedPrintable(body) {
  return body.replace(/=\r?\n/g, "").replace(/=([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

function base64(body) {
  let clean = body.replace(/[^A-Za-z0-9+/]/g, "");
  if (clean.length % 4 === 1) clean = clean.slice(0, -1);
  try {
    return atob(clean + "=".repeat((4 - (clean.length % 4)) % 4));
  } catch {
    return body;
  }
}

function decodedBody(headers, body) {
  const encoding = (headers["content-transfer-encoding"] ?? "").trim().toLowerCase();
  if (encoding === "quoted-printable") return quotedPrintable(body);
  if (encoding === "base64") return base64(body);
  return body;
}

// The body of a mail as a reader sees it: a multipart mail's parts one
// after the other, each decoded.
function readableBody(headers, body, depth = 0) {
  const type = headers["content-type"] ?? "";
  const boundary = /boundary="?([^";]+)"?/i.exec(type);
  if (!/^\s*multipart\//i.test(type) || !boundary || depth > 8) return decodedBody(headers, body);
  const parts = body.split(new RegExp(`^--${boundary[1].replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?:--)?[ \\t\\r]*$`, "m"));
  return parts.slice(1, -1).map((part) => {
    const mail = splitHeaders(part.replace(/^\r?\n/, ""));
    return mail ? readableBody(mail.headers, mail.body, depth + 1) : part;
  }).join("\n");
}

// A text as the opener should read it: a mail's body decoded when it was
// sent encoded, anything else as it is.
function readable(text) {
  const mail = splitHeaders(text);
  if (!mail) return text;
  const encoded = /quoted-printable|base64/i.test(mail.headers["content-transfer-encoding"] ?? "") ||
    /^\s*multipart\//i.test(mail.headers["content-type"] ?? "");
  return encoded ? readableBody(mail.headers, mail.body) : text;
}

// The items of one input: [{ part, input }], `part` the mail's number in
// an mbox (from 1) or 0 for an input that is one item.
function itemsOf(text) {
  if (!text.startsWith("From ")) return [{ part: 0, input: readable(text) }];
  return mboxMails(text).map((mail, i) => ({ part: i + 1, input: readable(mail) }));
}

return { itemsOf };
})();

// mime-container.js
modules["mime-container.js"] = (() => {
// A message with files (the programs' mime/mime_container.h): its text is a
// MIME document (RFC 2045, RFC 2046), "multipart/mixed", whose first part is
// the text ("text/plain; charset=utf-8") and each part after it one file,
// named by RFC 2231's "filename*=UTF-8''..." and sent as its bytes
// ("Content-Transfer-Encoding: binary"). A reply block (reply-block.js) ends
// the text part's text. A message without files is its text alone. This
// module writes the same bytes as the programs' writer and reads what they
// read, within the same bounds (contract.js).

const {
  MIME_DEEPEST_NESTING, MIME_LARGEST_CONTAINER, MIME_LONGEST_BOUNDARY, MIME_LONGEST_HEADER, MIME_MOST_PARTS,
} = modules["contract.js"];

const LINE_END = "\r\n";
const DEFAULT_TYPE = "application/octet-stream";
const VERSION_FIELD = "mime-version:";
const BOUNDARY_BYTES = 16;

// Why a container is neither written nor read, in words for the recipient.
class ContainerRefusal extends Error {}

const encoder = new TextEncoder();
// White space as the programs' readers take it: ASCII's alone.
const trimmed = (text) => text.replace(/^[ \t\n\v\f\r]+|[ \t\n\v\f\r]+$/g, "");
const latin1 = new TextDecoder("latin1");

function asciiBytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The first place at or after `from` where `pattern` (bytes) occurs in
// `bytes`, before `end`; -1 when none.
function findBytes(bytes, pattern, from, end = bytes.length) {
  const last = end - pattern.length;
  for (let at = bytes.indexOf(pattern[0], from); at !== -1 && at <= last; at = bytes.indexOf(pattern[0], at + 1)) {
    let i = 1;
    while (i < pattern.length && bytes[at + i] === pattern[i]) i++;
    if (i === pattern.length) return at;
  }
  return -1;
}

// --- Writing ---

const TOKEN = /^[!#$%&'*+\-.0-9A-Z^_`a-z{|}~]+$/;

// The media type a file is written with: `type` when it reads as
// "type/subtype" (RFC 2045's tokens), else "application/octet-stream".
function writtenMediaType(type) {
  const slash = (type ?? "").indexOf("/");
  if (slash === -1 || !TOKEN.test(type.slice(0, slash)) || !TOKEN.test(type.slice(slash + 1))) return DEFAULT_TYPE;
  return type.toLowerCase();
}

// RFC 2231's value: the UTF-8 of the name, bytes outside RFC 5987's
// attr-char as "%XX".
function percentEncoded(name) {
  let encoded = "";
  for (const byte of encoder.encode(name)) {
    const c = String.fromCharCode(byte);
    encoded += /[0-9A-Za-z!#$&+\-.^_`|~]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return encoded;
}

function anyHolds(textBytes, files, boundary) {
  const pattern = asciiBytes(boundary);
  if (findBytes(textBytes, pattern, 0) !== -1) return true;
  return files.some((file) => findBytes(file.bytes, pattern, 0) !== -1 || file.name.includes(boundary));
}

// A boundary of random hexadecimal digits that occurs nowhere in the text
// (a string), the files ({ name, type, bytes }) or their names.
function freshBoundary(text, files) {
  const textBytes = encoder.encode(text);
  for (;;) {
    const random = crypto.getRandomValues(new Uint8Array(BOUNDARY_BYTES));
    const boundary = "boundary-" + Array.from(random, (byte) => byte.toString(16).padStart(2, "0")).join("");
    if (!anyHolds(textBytes, files, boundary)) return boundary;
  }
}

const TEXT_HEADER = `Content-Type: text/plain; charset=utf-8${LINE_END}` +
  `Content-Transfer-Encoding: binary${LINE_END}${LINE_END}`;

function fileHeader(file) {
  return `Content-Type: ${writtenMediaType(file.type)}${LINE_END}` +
    `Content-Disposition: attachment; filename*=UTF-8''${percentEncoded(file.name)}${LINE_END}` +
    `Content-Transfer-Encoding: binary${LINE_END}${LINE_END}`;
}

// The container (a Uint8Array) of `text` (a string) and `files` ([{ name,
// type, bytes }]), with `boundary` (a fresh one when not given). Throws
// ContainerRefusal when the boundary occurs in them or a bound would be
// passed.
function writeContainer(text, files, boundary = freshBoundary(text, files)) {
  const textBytes = encoder.encode(text);
  if (anyHolds(textBytes, files, boundary)) throw new ContainerRefusal("the boundary occurs in the text or a file");
  if (files.length + 1 > MIME_MOST_PARTS) throw new ContainerRefusal(`more than ${MIME_MOST_PARTS - 1} files`);
  const headers = files.map(fileHeader);
  if (headers.some((header) => header.length > MIME_LONGEST_HEADER)) {
    throw new ContainerRefusal("a file's name is too long");
  }
  const pieces = [
    asciiBytes(`MIME-Version: 1.0${LINE_END}` +
      `Content-Type: multipart/mixed; boundary="${boundary}"${LINE_END}${LINE_END}`),
    asciiBytes(`--${boundary}${LINE_END}${TEXT_HEADER}`),
    textBytes,
  ];
  files.forEach((file, i) => {
    pieces.push(asciiBytes(`${LINE_END}--${boundary}${LINE_END}${headers[i]}`), file.bytes);
  });
  pieces.push(asciiBytes(`${LINE_END}--${boundary}--${LINE_END}`));
  const size = pieces.reduce((sum, piece) => sum + piece.length, 0);
  if (size > MIME_LARGEST_CONTAINER) {
    throw new ContainerRefusal(`the text and files come to more than ${MIME_LARGEST_CONTAINER} bytes`);
  }
  const container = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    container.set(piece, at);
    at += piece.length;
  }
  return container;
}

// --- Reading ---

// The line at `start` before `end`, without its line end (a byte string),
// and where the next begins.
function lineAt(bytes, start, end) {
  const found = bytes.indexOf(0x0a, start);
  const stop = found === -1 || found >= end ? end : found;
  let line = latin1.decode(bytes.subarray(start, stop));
  if (line.endsWith("\r")) line = line.slice(0, -1);
  return { line, next: stop === end ? end : stop + 1 };
}

const FIELD = /^([!-9;-~]+):(.*)$/s;

// The fields ([name in lower case, value]) from `start` to the empty line,
// and where the body begins; "tooLong" or "noHeader" when it does not read.
function readHeader(bytes, start, end) {
  const stop = end - start > MIME_LONGEST_HEADER ? start + MIME_LONGEST_HEADER : end;
  const fields = [];
  for (let at = start; at < stop;) {
    const { line, next } = lineAt(bytes, at, stop);
    if (next === stop && stop < end && bytes[stop - 1] !== 0x0a) return "tooLong";
    if (line === "") return { fields, bodyStart: next };
    const field = FIELD.exec(line);
    if (/^[ \t]/.test(line) && fields.length > 0) fields[fields.length - 1][1] += line;
    else if (field) fields.push([field[1].toLowerCase(), field[2]]);
    else return "noHeader";
    at = next;
  }
  if (stop < end) return "tooLong";
  return fields.length > 0 ? { fields, bodyStart: end } : "noHeader";
}

function fieldValue(fields, name) {
  let value = null;
  for (const [field, text] of fields) if (field === name) value = text;
  return value;
}

function mediaTypeOf(value) {
  return trimmed(value.split(";")[0]).toLowerCase();
}

// The bytes (a byte string) RFC 2231's "charset'language'value" spells.
function extendedValue(value) {
  const parts = value.split("'");
  const spelt = parts.length >= 3 ? parts.slice(2).join("'") : value;
  return spelt.replace(/%([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

// The parameter `name` of a field's value, or null; for "name*" the bytes
// its percent signs spell.
function parameterOf(value, name) {
  let at = value.indexOf(";");
  while (at !== -1) {
    at++;
    const equals = value.slice(at).search(/[=;]/);
    const nameEnd = equals === -1 ? value.length : at + equals;
    const found = trimmed(value.slice(at, nameEnd));
    let text = "";
    if (equals === -1 || value[nameEnd] === ";") {
      at = equals === -1 ? -1 : nameEnd;
    } else {
      let i = nameEnd + 1;
      while (value[i] === " " || value[i] === "\t") i++;
      if (value[i] === "\"") {
        for (i++; i < value.length && value[i] !== "\""; i++) {
          if (value[i] === "\\" && i + 1 < value.length) i++;
          text += value[i];
        }
        at = value.indexOf(";", i);
      } else {
        const stop = value.indexOf(";", i);
        text = trimmed(value.slice(i, stop === -1 ? value.length : stop));
        at = stop;
      }
    }
    if (found.toLowerCase() === name) return name.endsWith("*") ? extendedValue(text) : text;
  }
  return null;
}

const hexValue = (byte) => {
  const digit = String.fromCharCode(byte);
  return /[0-9A-Fa-f]/.test(digit) ? parseInt(digit, 16) : -1;
};

// "=" before a line end joins the lines; "=" before anything but two hex
// digits stays.
function quotedPrintable(body) {
  const out = new Uint8Array(body.length);
  let size = 0;
  for (let i = 0; i < body.length;) {
    if (body[i] !== 0x3d) {
      out[size++] = body[i++];
    } else if (body[i + 1] === 0x0a) {
      i += 2;
    } else if (body[i + 1] === 0x0d && body[i + 2] === 0x0a) {
      i += 3;
    } else if (i + 2 < body.length && hexValue(body[i + 1]) >= 0 && hexValue(body[i + 2]) >= 0) {
      out[size++] = hexValue(body[i + 1]) * 16 + hexValue(body[i + 2]);
      i += 3;
    } else {
      out[size++] = body[i++];
    }
  }
  return out.subarray(0, size);
}

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Line ends and anything else outside the alphabet are passed over, as mail
// programs do; it stops at the padding.
function base64(body) {
  const out = new Uint8Array(body.length);
  let size = 0;
  let bits = 0;
  let held = 0;
  for (let i = 0; i < body.length && body[i] !== 0x3d; i++) {
    const value = BASE64.indexOf(String.fromCharCode(body[i]));
    if (value < 0) continue;
    bits = ((bits << 6) | value) & 0xffffff;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out[size++] = (bits >> held) & 0xff;
    }
  }
  return out.subarray(0, size);
}

function decodedBody(body, encoding) {
  const name = trimmed(encoding ?? "").toLowerCase();
  if (name === "quoted-printable") return quotedPrintable(body);
  if (name === "base64") return base64(body);
  return body;
}

const BCHARS = /^[0-9A-Za-z'()+_,\-./:=? ]+$/;

function isBoundary(boundary) {
  return boundary.length > 0 && boundary.length <= MIME_LONGEST_BOUNDARY && !boundary.endsWith(" ") &&
    BCHARS.test(boundary);
}

// A delimiter line "--BOUNDARY" at `at`, then white space and the line end,
// "--" before them for the closing one: { bodyEnd, next, closing }, or null.
function delimiterAt(bytes, at, end, dashBoundary) {
  const pattern = asciiBytes(dashBoundary);
  if (end - at < pattern.length || pattern.some((byte, i) => bytes[at + i] !== byte)) return null;
  let { line: rest, next } = lineAt(bytes, at + pattern.length, end);
  const closing = rest.startsWith("--");
  if (closing) rest = rest.slice(2);
  if (trimmed(rest) !== "") return null;
  let bodyEnd = at;
  if (bodyEnd > 0 && bytes[bodyEnd - 1] === 0x0a) bodyEnd--;
  if (bodyEnd > 0 && bytes[bodyEnd - 1] === 0x0d) bodyEnd--;
  return { bodyEnd, next, closing };
}

function nextDelimiter(bytes, from, end, dashBoundary) {
  const here = delimiterAt(bytes, from, end, dashBoundary);
  if (here) return here;
  const afterLineEnd = asciiBytes("\n" + dashBoundary);
  for (let at = findBytes(bytes, afterLineEnd, from, end); at !== -1;) {
    const found = delimiterAt(bytes, at + 1, end, dashBoundary);
    if (found) return found;
    at = findBytes(bytes, afterLineEnd, at + 1, end);
  }
  return null;
}

function fileNameOf(fields) {
  const disposition = fieldValue(fields, "content-disposition") ?? "";
  const type = fieldValue(fields, "content-type") ?? "";
  const raw = parameterOf(disposition, "filename*") ?? parameterOf(disposition, "filename") ??
    parameterOf(type, "name*") ?? parameterOf(type, "name") ?? "";
  return new TextDecoder().decode(asciiBytes(raw));
}

class Reading {
  constructor(bytes) {
    this.bytes = bytes;
    this.parts = 0;
    this.textTaken = false;
    this.text = new Uint8Array(0);
    this.files = [];
  }

  multipart(start, end, boundary, depth) {
    if (depth > MIME_DEEPEST_NESTING) {
      throw new ContainerRefusal(`its parts nest deeper than ${MIME_DEEPEST_NESTING} levels`);
    }
    if (!isBoundary(boundary)) {
      throw new ContainerRefusal(
        `its boundary is no boundary MIME allows (1 to ${MIME_LONGEST_BOUNDARY} letters, digits and punctuation)`);
    }
    const dashBoundary = `--${boundary}`;
    let delimiter = nextDelimiter(this.bytes, start, end, dashBoundary);
    if (!delimiter) throw new ContainerRefusal(`its boundary line "${dashBoundary}" never comes`);
    while (!delimiter.closing) {
      const partStart = delimiter.next;
      const following = nextDelimiter(this.bytes, partStart, end, dashBoundary);
      if (!following) throw new ContainerRefusal(`it ends without its closing boundary line "${dashBoundary}--"`);
      this.part(partStart, Math.max(following.bodyEnd, partStart), depth);
      delimiter = following;
    }
  }

  part(start, end, depth) {
    if (++this.parts > MIME_MOST_PARTS) throw new ContainerRefusal(`it holds more than ${MIME_MOST_PARTS} parts`);
    const header = start === end ? "noHeader" : readHeader(this.bytes, start, end);
    if (header === "tooLong") {
      throw new ContainerRefusal(`the header of its part ${this.parts} runs past ${MIME_LONGEST_HEADER} bytes`);
    }
    if (header === "noHeader") throw new ContainerRefusal(`its part ${this.parts} has no header`);
    const typeField = fieldValue(header.fields, "content-type");
    const type = typeField === null ? "" : mediaTypeOf(typeField);
    if (type.startsWith("multipart/")) {
      this.multipart(header.bodyStart, end, parameterOf(typeField, "boundary") ?? "", depth + 1);
      return;
    }
    const body = decodedBody(this.bytes.subarray(header.bodyStart, end),
      fieldValue(header.fields, "content-transfer-encoding"));
    const first = !this.textTaken;
    this.textTaken = true;
    const disposition = fieldValue(header.fields, "content-disposition");
    const attachment = disposition !== null && mediaTypeOf(disposition) === "attachment";
    if (first && (type === "" || type === "text/plain") && !attachment) {
      this.text = body;
      return;
    }
    this.files.push({ name: fileNameOf(header.fields), type: type || "text/plain", bytes: body });
  }
}

// True when the text (bytes) begins with a "MIME-Version:" line, as a
// container does: any other text is never read as one.
function beginsAsMimeDocument(bytes) {
  return bytes.length >= VERSION_FIELD.length &&
    latin1.decode(bytes.subarray(0, VERSION_FIELD.length)).toLowerCase() === VERSION_FIELD;
}

// { text (bytes), files: [{ name, type, bytes }] } of an opened text (bytes)
// that is a container; null for a text alone. Throws ContainerRefusal for a
// text that begins as a container but is none, or passes a bound.
function readContainer(bytes) {
  if (!beginsAsMimeDocument(bytes)) return null;
  if (bytes.length > MIME_LARGEST_CONTAINER) {
    throw new ContainerRefusal(`it is larger than ${MIME_LARGEST_CONTAINER} bytes`);
  }
  const header = readHeader(bytes, 0, bytes.length);
  if (header === "tooLong") throw new ContainerRefusal(`its header runs past ${MIME_LONGEST_HEADER} bytes`);
  if (header === "noHeader") throw new ContainerRefusal("a line of its header is no header field");
  const type = fieldValue(header.fields, "content-type");
  if (type === null || !mediaTypeOf(type).startsWith("multipart/")) {
    throw new ContainerRefusal("it is no multipart document");
  }
  const reading = new Reading(bytes);
  reading.multipart(header.bodyStart, bytes.length, parameterOf(type, "boundary") ?? "", 1);
  return { text: reading.text, files: reading.files };
}

return { ContainerRefusal, writtenMediaType, freshBoundary, writeContainer, beginsAsMimeDocument, readContainer };
})();

// safe-file-name.js
modules["safe-file-name.js"] = (() => {
// A file's name as a sender gave it, made a name to save under, as the
// programs make it (output/safe_file_name.h): one name, never a path, that
// no program takes for something else. The marks that turn the direction
// of the text after them go too, so that "\u202egnp.exe" is not shown by
// the browser's downloads as "exe.png".

// The longest name made, in bytes of UTF-8.
const LONGEST_SAFE_NAME = 200;
const LONGEST_KEPT_EXTENSION = 16;
const REPLACED = /[\0-\x1f\x7f-\x9f/\\:*?"<>|\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\ufffd]/gu;
const RESERVED = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *$/i;

const encoder = new TextEncoder();
const bytesOf = (text) => encoder.encode(text).length;

function extensionStart(name) {
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || bytesOf(name.slice(dot)) > LONGEST_KEPT_EXTENSION) return name.length;
  return dot;
}

function shortened(name) {
  if (bytesOf(name) <= LONGEST_SAFE_NAME) return name;
  const ending = name.slice(extensionStart(name));
  let kept = "";
  for (const character of name) {
    if (bytesOf(kept + character) + bytesOf(ending) > LONGEST_SAFE_NAME) break;
    kept += character;
  }
  return kept + ending;
}

// The name to save `name` (a text; bytes that were no UTF-8 read as
// U+FFFD) under; "file-NUMBER" when nothing is left of it.
function safeFileName(name, number) {
  let safe = name.replace(REPLACED, "_").replace(/^[.\- ]+/, "").replace(/[. ]+$/, "");
  if (safe === "") return `file-${number}`;
  if (RESERVED.test(safe.split(".")[0])) safe = `_${safe}`;
  return shortened(safe);
}

return { safeFileName };
})();

// message-files.js
modules["message-files.js"] = (() => {
// An opened text as the desk page reads it: a message with files
// (mime-container.js) gives its text part and its files, as scrivlet-open
// does (open/opened_text.h); a text that begins as one but is none is
// shown whole, with why. What the page says of each file, and which files
// it shows as a picture: a JPEG, PNG, WebP or GIF that begins as one, which
// the browser decodes as pixels and nothing else (never SVG, HTML or PDF,
// which may hold scripts or reach out).

const { byteString } = modules["byte-string.js"];
const { sizeInWords } = modules["desk-list.js"];
const { ContainerRefusal, readContainer } = modules["mime-container.js"];
const { printableText } = modules["printable-text.js"];
const { safeFileName } = modules["safe-file-name.js"];

// { text (bytes), files: [{ name, type, bytes }], note } of an opened
// text (bytes); `note` says why a text that begins as a container is shown
// whole, else "".
function openedText(bytes) {
  try {
    const contained = readContainer(bytes);
    return contained ? { ...contained, note: "" } : { text: bytes, files: [], note: "" };
  } catch (error) {
    if (!(error instanceof ContainerRefusal)) throw error;
    return {
      text: bytes, files: [],
      note: `The text begins as a MIME document, but ${error.message}: it is shown whole, as it was sent, ` +
        "and no file is taken from it.",
    };
  }
}

const encoder = new TextEncoder();
const shown = (text) => printableText(byteString(encoder.encode(text)));

// The first bytes of each picture the page shows, by the type it is sent as.
const PICTURE_STARTS = {
  "image/jpeg": [[0xff, 0xd8, 0xff]],
  "image/png": [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
  "image/gif": [[0x47, 0x49, 0x46, 0x38, 0x37, 0x61], [0x47, 0x49, 0x46, 0x38, 0x39, 0x61]],
  // "RIFF", any four bytes of size, "WEBP".
  "image/webp": [[0x52, 0x49, 0x46, 0x46, -1, -1, -1, -1, 0x57, 0x45, 0x42, 0x50]],
};

// Whether the file is shown as a picture.
function isPicture(file) {
  const starts = PICTURE_STARTS[file.type] ?? [];
  return starts.some((start) => start.length <= file.bytes.length &&
    start.every((byte, at) => byte === -1 || file.bytes[at] === byte));
}

// { name, about, saveAs } of file `number` (from 1): its name and type as
// they may be shown, control characters and direction marks spelt out, and
// the name it is saved under.
function fileInWords(file, number) {
  return {
    name: shown(file.name) || "(no name)",
    about: `${shown(file.type)}, ${sizeInWords(file.bytes.length)}.`,
    saveAs: safeFileName(file.name, number),
  };
}

// The line an entry of the list gives its files, or "" for none.
function filesInWords(files) {
  if (files.length === 0) return "";
  return files.length === 1 ? "With 1 file." : `With ${files.length} files.`;
}

return { openedText, isPicture, fileInWords, filesInWords };
})();

// md5.js
modules["md5.js"] = (() => {
// MD5 (RFC 1321) of a byte array, for the fingerprint line of a message the
// page writes itself: the browser's Web Crypto offers no MD5. Works over the
// bytes in place, one 64-byte block at a time, so that a text of megabytes
// costs linear time and no copies beyond its last two blocks.

// The per-step shift amounts, four per round repeated four times.
const SHIFTS = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];

// floor(abs(sin(i + 1)) * 2^32), as RFC 1321 defines its table T.
const SINES = Int32Array.from({ length: 64 }, (_, i) => Math.floor(Math.abs(Math.sin(i + 1)) * 2 ** 32) | 0);

// Which message word step i of each round reads.
const WORD_ORDER = Uint8Array.from({ length: 64 }, (_, i) => {
  if (i < 16) return i;
  if (i < 32) return (5 * i + 1) % 16;
  if (i < 48) return (3 * i + 5) % 16;
  return (7 * i) % 16;
});

function roundFunction(i, b, c, d) {
  if (i < 16) return (b & c) | (~b & d);
  if (i < 32) return (b & d) | (c & ~d);
  if (i < 48) return b ^ c ^ d;
  return c ^ (b | ~d);
}

// Folds the 64-byte block at `offset` of `view` into `state`.
function compressBlock(state, view, offset, words) {
  for (let i = 0; i < 16; i++) words[i] = view.getInt32(offset + 4 * i, true);
  let [a, b, c, d] = state;
  for (let i = 0; i < 64; i++) {
    const sum = (a + roundFunction(i, b, c, d) + SINES[i] + words[WORD_ORDER[i]]) | 0;
    const shift = SHIFTS[(i >> 4) * 4 + (i & 3)];
    a = d;
    d = c;
    c = b;
    b = (b + ((sum << shift) | (sum >>> (32 - shift)))) | 0;
  }
  state[0] = (state[0] + a) | 0;
  state[1] = (state[1] + b) | 0;
  state[2] = (state[2] + c) | 0;
  state[3] = (state[3] + d) | 0;
}

// The final one or two blocks: the bytes after the last whole block, the
// 0x80 marker, zeros, and the message length in bits as 64 bits little-endian.
function finalBlocks(bytes, wholeBytes) {
  const rest = bytes.length - wholeBytes;
  const tail = new Uint8Array(rest < 56 ? 64 : 128);
  tail.set(bytes.subarray(wholeBytes));
  tail[rest] = 0x80;
  const view = new DataView(tail.buffer);
  const bits = bytes.length * 8;
  view.setUint32(tail.length - 8, bits >>> 0, true);
  view.setUint32(tail.length - 4, Math.floor(bits / 2 ** 32), true);
  return view;
}

// The 16-byte MD5 digest of `bytes` (a Uint8Array).
function md5(bytes) {
  const state = Int32Array.of(0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476);
  const words = new Int32Array(16);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const wholeBytes = bytes.length - (bytes.length % 64);
  for (let offset = 0; offset < wholeBytes; offset += 64) compressBlock(state, view, offset, words);
  const tail = finalBlocks(bytes, wholeBytes);
  for (let offset = 0; offset < tail.byteLength; offset += 64) compressBlock(state, tail, offset, words);
  const digest = new Uint8Array(16);
  const digestView = new DataView(digest.buffer);
  state.forEach((word, i) => digestView.setInt32(4 * i, word, true));
  return digest;
}

// The digest as 32 upper-case hexadecimal digits, as a message carries it.
function md5Hex(bytes) {
  return Array.from(md5(bytes), (b) => b.toString(16).padStart(2, "0")).join("").toUpperCase();
}

return { md5, md5Hex };
})();

// message-sections.js
modules["message-sections.js"] = (() => {
// Reads a message's lines into its parts, as the opener does (format/
// message_lines, message_sections, quote_prefix, base64_line_decoder): the
// first line that reads as the banner, behind a mail's quote prefix or
// not, starts it; line feed or CR LF ends, trailing white space and the
// banner's quote on every later line are no part of a line. Every refusal
// names the line, in the opener's words. Works on a byte string.

const {
  BANNER_LINE, BASE64_LINE_LENGTH, BLOCK_MARKER, FINGERPRINT_DIGITS, HEADER_END_LINE, HOST_LINE_PREFIX, IV_SIZE,
  KEY_ID_LINE_PREFIX,
} = modules["contract.js"];
const { printableText } = modules["printable-text.js"];

// A message that cannot be opened; its message is the opener's line, as a
// byte string.
class MessageProblem extends Error {}

function damaged(line, what) {
  return new MessageProblem(`the message is damaged at line ${line}: ${what}`);
}

function withoutTrailingSpace(line, characters) {
  let end = line.length;
  while (end > 0 && characters.includes(line[end - 1])) end--;
  return line.slice(0, end);
}

function isQuoteCharacter(c) {
  return c === ">" || c === " " || c === "\t";
}

// The quote before the banner on a line that ends in it, or null.
function bannerPrefix(line) {
  if (!line.endsWith(BANNER_LINE)) return null;
  const before = line.slice(0, line.length - BANNER_LINE.length);
  return [...before].every(isQuoteCharacter) ? before : null;
}

// The rest of a line after the quote, or null; an empty quoted line may
// have lost the quote's trailing white space.
function stripQuote(line, prefix) {
  if (line.startsWith(prefix)) return line.slice(prefix.length);
  return line === withoutTrailingSpace(prefix, " \t") ? "" : null;
}

class MessageLines {
  constructor(text) {
    this.text = text;
    this.next = 0;
    this.number = 0;
    this.atEnd = false;
    this.line = "";
    this.prefix = "";
    this.advance();
  }

  advance() {
    this.number++;
    if (this.next >= this.text.length) {
      this.atEnd = true;
      this.line = "";
      return;
    }
    let stop = this.text.indexOf("\n", this.next);
    if (stop < 0) stop = this.text.length;
    const line = withoutTrailingSpace(this.text.slice(this.next, stop), " \t\r");
    this.next = stop + 1;
    if (this.prefix === "") {
      this.line = line;
      return;
    }
    const rest = stripQuote(line, this.prefix);
    if (rest === null) {
      throw damaged(this.number, `the line lacks the quote "${printableText(this.prefix)}" the banner line has`);
    }
    this.line = rest;
  }
}

function truncated(lines) {
  return new MessageProblem(
    `the message is truncated: the input ends after line ${lines.number - 1} without the closing "*" line`);
}

function requireLine(lines) {
  if (lines.atEnd) throw truncated(lines);
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const VALUES = new Int16Array(256).fill(-1);
for (let i = 0; i < 64; i++) VALUES[ALPHABET.charCodeAt(i)] = i;

function value(line, at) {
  const code = line.charCodeAt(at);
  return code < 256 ? VALUES[code] : -1;
}

// Strict base64 of one line into out[at...]: "=" only in the last group of
// a block's last line, no set bit past the last byte. Returns the bytes
// written, or -1.
function decodeBase64Line(line, last, out, at) {
  if (line.length === 0 || line.length % 4 !== 0) return -1;
  const start = at;
  for (let i = 0; i < line.length; i += 4) {
    const final = last && i + 4 === line.length;
    const a = value(line, i);
    const b = value(line, i + 1);
    if (a < 0 || b < 0) return -1;
    if (final && line[i + 2] === "=" && line[i + 3] === "=") {
      if (b & 15) return -1;
      out[at++] = (a << 2) | (b >> 4);
      continue;
    }
    const c = value(line, i + 2);
    if (c < 0) return -1;
    if (final && line[i + 3] === "=") {
      if (c & 3) return -1;
      out[at++] = (a << 2) | (b >> 4);
      out[at++] = ((b & 15) << 4) | (c >> 2);
      continue;
    }
    const d = value(line, i + 3);
    if (d < 0) return -1;
    out[at++] = (a << 2) | (b >> 4);
    out[at++] = ((b & 15) << 4) | (c >> 2);
    out[at++] = ((c & 3) << 6) | d;
  }
  return at - start;
}

function opensBlock(line) {
  return line.startsWith(BLOCK_MARKER);
}

function skipToBanner(lines) {
  if (lines.text.length === 0) throw new MessageProblem("not a Scrivlet message: the input is empty");
  let prefix = null;
  while (!lines.atEnd && (prefix = bannerPrefix(lines.line)) === null) lines.advance();
  if (lines.atEnd) throw new MessageProblem(`not a Scrivlet message: no line reads "${BANNER_LINE}"`);
  lines.prefix = prefix;
  lines.advance();
}

// The distribution host the line names ("" for none).
function readHostLine(lines) {
  requireLine(lines);
  if (!lines.line.startsWith(HOST_LINE_PREFIX) && lines.line !== HOST_LINE_PREFIX.slice(0, -1)) {
    throw damaged(lines.number, `expected "${HOST_LINE_PREFIX}<host>"`);
  }
  const host = lines.line.slice(HOST_LINE_PREFIX.length);
  lines.advance();
  return host;
}

function readKeyIdLine(lines) {
  requireLine(lines);
  if (!lines.line.startsWith(KEY_ID_LINE_PREFIX)) throw damaged(lines.number, `expected "${KEY_ID_LINE_PREFIX}<key ID>"`);
  const keyId = lines.line.slice(KEY_ID_LINE_PREFIX.length);
  lines.advance();
  return keyId;
}

function readLine(lines, expected, description) {
  requireLine(lines);
  if (lines.line !== expected) throw damaged(lines.number, `expected ${description}`);
  lines.advance();
}

// A block: { data, firstLine }. It runs up to the next line that opens a
// block, every line 72 characters but the last.
function readBlock(lines, starred, name) {
  requireLine(lines);
  let line = lines.line;
  const emptyOpening = starred && (line.length === 1 || line === HEADER_END_LINE);
  if (opensBlock(line) !== starred || emptyOpening || line.length === 0) {
    throw damaged(lines.number, `expected the ${name}`);
  }
  const firstLine = lines.number;
  // Decoded into one buffer that doubles as it fills: a buffer for each
  // of a large block's lines costs more than their decoding.
  let data = new Uint8Array(1024);
  let size = 0;
  for (let opening = true; ; opening = false) {
    line = lines.line;
    if (opening && starred) line = line.slice(1);
    const number = lines.number;
    if (line.length > BASE64_LINE_LENGTH) {
      throw damaged(number, `a line of the ${name} is longer than 72 characters`);
    }
    lines.advance();
    if (lines.atEnd) throw truncated(lines);
    const last = opensBlock(lines.line);
    if (!last && line.length !== BASE64_LINE_LENGTH) {
      throw damaged(number, `a line of the ${name} is shorter than 72 characters`);
    }
    const room = size + (line.length / 4) * 3 + 3;
    if (room > data.length) {
      const larger = new Uint8Array(Math.max(room, data.length * 2));
      larger.set(data.subarray(0, size));
      data = larger;
    }
    const decoded = decodeBase64Line(line, last, data, size);
    if (decoded < 0) throw damaged(number, `the ${name} is not valid base64`);
    size += decoded;
    if (last) return { data: data.slice(0, size), firstLine };
  }
}

function readFingerprintLine(lines) {
  requireLine(lines);
  const line = lines.line;
  if (!opensBlock(line) || line.length !== 1 + FINGERPRINT_DIGITS || !/^[0-9A-Fa-f]*$/.test(line.slice(1))) {
    throw damaged(lines.number, 'expected "*" and the 32 hexadecimal digits of the fingerprint');
  }
  lines.advance();
  return line.slice(1);
}

// The parts of the first message in `text` (a byte string): { host, keyId,
// keyBlock, iv, text, fingerprint, date }, each block { data, firstLine }.
// Throws MessageProblem.
function readMessageSections(text) {
  const lines = new MessageLines(text);
  skipToBanner(lines);
  const host = readHostLine(lines);
  const keyId = readKeyIdLine(lines);
  readLine(lines, "", "an empty line");
  const keyBlock = readBlock(lines, true, "key block");
  const iv = readBlock(lines, true, "IV");
  if (iv.data.length !== IV_SIZE) {
    throw damaged(iv.firstLine, `the IV is ${iv.data.length} bytes, not ${IV_SIZE}`);
  }
  readLine(lines, HEADER_END_LINE, '"**"');
  const textBlock = readBlock(lines, false, "text block");
  const fingerprint = readFingerprintLine(lines);
  const date = readBlock(lines, true, "date block");
  requireLine(lines);
  if (lines.line !== BLOCK_MARKER) throw damaged(lines.number, 'expected the closing "*"');
  return { host, keyId, keyBlock, iv, text: textBlock, fingerprint, date };
}

return { MessageProblem, damaged, bannerPrefix, readMessageSections };
})();

// text-decipher.js
modules["text-decipher.js"] = (() => {
// AES-128 decryption as a message needs it, on the browser's Web Crypto,
// which offers CBC only with PKCS #7 padding (text-cipher.js encrypts):
//  - raw CBC over whole blocks: a last block is appended that decrypts to a
//    full block of padding, which Web Crypto then takes off;
//  - the text in CBC with ciphertext stealing: the cut last block is made
//    whole from the decryption of the block before it;
//  - the date stamp in CBC, its padding checked here as the opener checks it.

const BLOCK = 16;
const FULL_PADDING = new Uint8Array(BLOCK).fill(BLOCK);

function importMessageKey(messageKey) {
  return crypto.subtle.importKey("raw", messageKey, "AES-CBC", false, ["encrypt", "decrypt"]);
}

// CBC decryption of `cipher` (whole blocks, at least one) without padding.
async function decryptBlocks(key, iv, cipher) {
  const lastBlock = cipher.subarray(cipher.length - BLOCK);
  // E(padding XOR last) decrypts, after `last`, to the padding itself.
  const encrypted = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-CBC", iv: lastBlock }, key, FULL_PADDING));
  const extended = new Uint8Array(cipher.length + BLOCK);
  extended.set(cipher);
  extended.set(encrypted.subarray(0, BLOCK), cipher.length);
  return new Uint8Array(await crypto.subtle.decrypt({ name: "AES-CBC", iv }, key, extended));
}

// The text of a CBC ciphertext-stealing ciphertext (more than one block).
async function decryptStolen(key, iv, cipher) {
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
function unpadded(plain) {
  const pad = plain[plain.length - 1];
  if (pad === 0 || pad > BLOCK) return null;
  for (let i = plain.length - pad; i < plain.length; i++) if (plain[i] !== pad) return null;
  return plain.subarray(0, plain.length - pad);
}

return { importMessageKey, decryptBlocks, decryptStolen, unpadded };
})();

// message-opener.js
modules["message-opener.js"] = (() => {
// Opens a message with a private key the page holds (private-key.js), as
// scrivlet-open does (open/message_reader): the same checks in the same
// order, the same refusals word for word. The text comes back as bytes,
// exactly as written.

const { LONGEST_DATE_CIPHER_SIZE, MESSAGE_KEY_SIZE, MINIMUM_TEXT_SIZE } = modules["contract.js"];
const { md5Hex } = modules["md5.js"];
const { MessageProblem, damaged, readMessageSections } = modules["message-sections.js"];
const { decryptBlocks, decryptStolen, importMessageKey, unpadded } = modules["text-decipher.js"];
const { formatUtc, parseDateStamp } = modules["written-date.js"];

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
async function openMessage(input, key) {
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

return { openMessage };
})();

// rsa-der.js
modules["rsa-der.js"] = (() => {
// The DER of an RSA public key, as far as the page reads and writes it: a
// SubjectPublicKeyInfo,
//   SEQUENCE { SEQUENCE { OBJECT IDENTIFIER rsaEncryption, NULL },
//              BIT STRING { no unused bits, RSAPublicKey } }
// around the RSAPublicKey of PKCS #1, SEQUENCE { INTEGER modulus, INTEGER
// publicExponent }. Numbers are big-endian byte arrays.

const INTEGER = 0x02;
const BIT_STRING = 0x03;
const NULL_TAG = 0x05;
const OBJECT_ID = 0x06;
const SEQUENCE = 0x30;
// The bit of a tag that marks a constructed element.
const CONSTRUCTED = 0x20;

// rsaEncryption, 1.2.840.113549.1.1.1: its DER content, and the same as the
// first octet (which holds the first two arcs) and the other arcs.
const RSA_ENCRYPTION_OID = Uint8Array.of(0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01);
const RSA_ENCRYPTION_FIRST_OCTET = 1 * 40 + 2;
const RSA_ENCRYPTION_ARCS = [840, 113549, 1, 1, 1];

// Whether an OBJECT IDENTIFIER's DER content is rsaEncryption's.
function isRsaEncryptionOid(content) {
  return content.length === RSA_ENCRYPTION_OID.length && content.every((byte, i) => byte === RSA_ENCRYPTION_OID[i]);
}

// Bytes that are no DER element: "cut-short" when they end before a length
// says, "malformed" for a length this reader does not take.
class DerFault extends Error {
  constructor(kind) {
    super(`DER: ${kind}`);
    this.kind = kind;
  }
}

// The element at der[at], which must end by `end`: its tag, and where its
// content starts and ends. Lengths are definite, of at most four octets.
function readElement(der, at, end) {
  if (at + 2 > end) throw new DerFault("cut-short");
  const tag = der[at];
  let length = der[at + 1];
  let start = at + 2;
  if (length & 0x80) {
    const octets = length & 0x7f;
    if (octets === 0 || octets > 4) throw new DerFault("malformed");
    if (start + octets > end) throw new DerFault("cut-short");
    length = 0;
    for (let i = 0; i < octets; i++) length = length * 256 + der[start + i];
    start += octets;
  }
  if (start + length > end) throw new DerFault("cut-short");
  return { tag, start, end: start + length };
}

// The length in bits of a non-negative number, leading zero bytes allowed.
function bitLength(number) {
  let first = 0;
  while (first < number.length && number[first] === 0) first++;
  if (first === number.length) return 0;
  return (number.length - first - 1) * 8 + (32 - Math.clz32(number[first]));
}

function derLength(length) {
  if (length < 0x80) return [length];
  const octets = [];
  for (let rest = length; rest > 0; rest = Math.floor(rest / 256)) octets.unshift(rest % 256);
  return [0x80 | octets.length, ...octets];
}

// An element as an array of bytes.
function derElement(tag, content) {
  return [tag, ...derLength(content.length), ...content];
}

// A positive number without leading zeros as an INTEGER's content.
function integerContent(number) {
  return number[0] & 0x80 ? [0, ...number] : [...number];
}

// The RSAPublicKey of a modulus and an exponent (positive, no leading zeros).
function rsaPublicKey(modulus, exponent) {
  return derElement(SEQUENCE, [...derElement(INTEGER, integerContent(modulus)),
    ...derElement(INTEGER, integerContent(exponent))]);
}

// The SubjectPublicKeyInfo around an RSAPublicKey's DER.
function subjectPublicKeyInfo(rsaKey) {
  const algorithm = derElement(SEQUENCE, [...derElement(OBJECT_ID, RSA_ENCRYPTION_OID), NULL_TAG, 0]);
  return Uint8Array.from(derElement(SEQUENCE, [...algorithm, ...derElement(BIT_STRING, [0, ...rsaKey])]));
}

return { INTEGER, BIT_STRING, NULL_TAG, OBJECT_ID, SEQUENCE, CONSTRUCTED, RSA_ENCRYPTION_OID, RSA_ENCRYPTION_FIRST_OCTET, RSA_ENCRYPTION_ARCS, isRsaEncryptionOid, DerFault, readElement, bitLength, derElement, rsaPublicKey, subjectPublicKeyInfo };
})();

// key-der.js
modules["key-der.js"] = (() => {
// A cursor over DER elements for the private key reader: each step takes
// one element of a tag and says what it holds. A fault in the bytes throws
// DerFault (rsa-der.js), which the reader turns into its own refusal.

const { DerFault, INTEGER, NULL_TAG, OBJECT_ID, readElement } = modules["rsa-der.js"];

const OCTET_STRING = 0x04;

class DerCursor {
  constructor(der, start = 0, end = der.length) {
    this.der = der;
    this.at = start;
    this.end = end;
  }

  atEnd() {
    return this.at >= this.end;
  }

  peekTag() {
    return this.atEnd() ? -1 : this.der[this.at];
  }

  // The next element, which must carry `tag`.
  take(tag) {
    const element = readElement(this.der, this.at, this.end);
    if (element.tag !== tag) throw new DerFault("malformed");
    this.at = element.end;
    return element;
  }

  // A cursor over the content of the next element of `tag`.
  enter(tag) {
    const element = this.take(tag);
    return new DerCursor(this.der, element.start, element.end);
  }

  bytes(tag) {
    const element = this.take(tag);
    return this.der.subarray(element.start, element.end);
  }

  // An INTEGER as a BigInt, two's complement.
  integer() {
    const content = this.bytes(INTEGER);
    if (content.length === 0) throw new DerFault("malformed");
    let value = 0n;
    for (const byte of content) value = (value << 8n) | BigInt(byte);
    if (content[0] & 0x80) value -= 1n << BigInt(8 * content.length);
    return value;
  }

  oid() {
    return Array.from(this.bytes(OBJECT_ID), (b) => b.toString(16).padStart(2, "0")).join("");
  }

  nullElement() {
    if (this.take(NULL_TAG).start !== this.at) throw new DerFault("malformed");
  }

  // Nothing may follow.
  finish() {
    if (!this.atEnd()) throw new DerFault("malformed");
  }
}

return { OCTET_STRING, DerCursor };
})();

// pem-block.js
modules["pem-block.js"] = (() => {
// The PEM wrapping of a key file, read as the programs read it
// (keyfile/pem_block): the first "-----BEGIN <label>-----" line, header
// lines (holding ":") noted but skipped, and the base64 up to the END line
// of the same label, decoded leniently. Works on a byte string.

const BEGIN = "-----BEGIN ";
const END = "-----END ";
const DASHES = "-----";

function lineAt(text, at) {
  let end = text.indexOf("\n", at);
  if (end < 0) end = text.length;
  return { line: text.slice(at, end), end };
}

// The label of a boundary line opening with `opening`, or null.
function boundaryLabel(line, opening) {
  if (!line.startsWith(opening)) return null;
  const trimmed = line.replace(/[\r \t]+$/, "");
  if (trimmed.length < opening.length + DASHES.length || !trimmed.endsWith(DASHES)) return null;
  return trimmed.slice(opening.length, trimmed.length - DASHES.length);
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 that skips every character outside the alphabet.
function lenientBase64(text) {
  const out = [];
  let bits = 0;
  let count = 0;
  for (const c of text) {
    const value = ALPHABET.indexOf(c);
    if (value < 0) continue;
    bits = ((bits << 6) | value) & 0xffffff;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push((bits >> count) & 0xff);
    }
  }
  return Uint8Array.from(out);
}

// { label, encryptedHeader, der } of the first block in `text`, or null
// when there is none or its END line is missing or names another label.
function findPemBlock(text) {
  let at = 0;
  let label = null;
  let end = 0;
  for (; ; at = end + 1) {
    if (at >= text.length) return null;
    ({ end } = lineAt(text, at));
    label = boundaryLabel(text.slice(at, end), BEGIN);
    if (label !== null) break;
    if (end >= text.length) return null;
  }
  let body = "";
  let encryptedHeader = false;
  for (at = end + 1; at < text.length; at = end + 1) {
    const found = lineAt(text, at);
    end = found.end;
    const endLabel = boundaryLabel(found.line, END);
    if (endLabel !== null) return endLabel === label ? { label, encryptedHeader, der: lenientBase64(body) } : null;
    if (found.line.includes(":")) {
      if (found.line.startsWith("Proc-Type:") && found.line.includes("ENCRYPTED")) encryptedHeader = true;
    } else {
      body += found.line;
    }
  }
  return null;
}

return { findPemBlock };
})();

// protected-key.js
modules["protected-key.js"] = (() => {
// A passphrase-protected private key: PKCS #8 EncryptedPrivateKeyInfo with
// PBES2 (RFC 8018) as the programs read it (keyfile/encrypted_key_reader,
// encrypted_private_key): PBKDF2 with HMAC-SHA-1, -256 or -512 and AES-128,
// -192 or -256 in CBC mode, decrypted with Web Crypto. The cost a key asks
// for is checked against the programs' bounds before any work. A key under
// scrypt is read and checked as far as the programs do, then refused: Web
// Crypto has no scrypt, and the page loads no code from elsewhere.

const { LONGEST_SALT, MOST_PBKDF2_ITERATIONS, MOST_SCRYPT_MEMORY_BYTES, MOST_SCRYPT_WORK } = modules["contract.js"];
const { DerCursor, OCTET_STRING } = modules["key-der.js"];
const { DerFault, INTEGER, SEQUENCE } = modules["rsa-der.js"];

// Thrown with the words that follow "the private key in 'FILE' ".
class ProtectionProblem extends Error {}
class WrongPassphrase extends Error {}

const PBES2 = "2a864886f70d01050d";
const PBKDF2 = "2a864886f70d01050c";
const SCRYPT = "2b06010401da47040b";
const HASHES = { "2a864886f70d0207": "SHA-1", "2a864886f70d0209": "SHA-256", "2a864886f70d020b": "SHA-512" };
const CIPHERS = { "608648016503040102": 16, "608648016503040116": 24, "60864801650304012a": 32 };
const IV_LENGTH = 16;

function unsupported() {
  return new ProtectionProblem("is protected in a way not read here (PBES2 with PBKDF2 or scrypt and AES-CBC are); " +
    "convert it with: openssl pkcs8 -topk8 -v2 aes-256-cbc");
}

function damaged() {
  return new ProtectionProblem("is damaged: the parameters of its protection cannot be read");
}

function positive(cursor) {
  const number = cursor.integer();
  if (number <= 0n) throw damaged();
  return number;
}

function decimal(number) {
  return number >= 1n << 128n ? "2^128 or more" : number.toString();
}

function salt(cursor) {
  const bytes = cursor.bytes(OCTET_STRING);
  if (bytes.length > LONGEST_SALT) {
    throw new ProtectionProblem(`has a salt of ${bytes.length} bytes; at most ${LONGEST_SALT} are allowed`);
  }
  return bytes;
}

function keyLength(params) {
  if (params.atEnd() || params.peekTag() !== INTEGER) return 0;
  const length = positive(params);
  if (length > 64n) throw damaged();
  return Number(length);
}

function pbkdf2Hash(params) {
  if (params.atEnd()) return "SHA-1";
  const prf = params.enter(SEQUENCE);
  const hash = HASHES[prf.oid()];
  if (!prf.atEnd()) prf.nullElement();
  prf.finish();
  if (!hash) throw unsupported();
  return hash;
}

function readPbkdf2(kdf, key) {
  const params = kdf.enter(SEQUENCE);
  if (params.atEnd()) throw new DerFault("cut-short");
  if (params.peekTag() !== OCTET_STRING) throw unsupported();
  key.salt = salt(params);
  const iterations = positive(params);
  if (iterations > BigInt(MOST_PBKDF2_ITERATIONS)) {
    throw new ProtectionProblem(`asks for ${decimal(iterations)} iterations of PBKDF2; at most ` +
      `${MOST_PBKDF2_ITERATIONS} are allowed`);
  }
  key.iterations = Number(iterations);
  key.keyLength = keyLength(params);
  key.hash = pbkdf2Hash(params);
  params.finish();
}

function checkScryptCost(cost, blockSize, parallelism) {
  const asked = `asks for scrypt with N=${decimal(cost)}, r=${decimal(blockSize)}, p=${decimal(parallelism)}`;
  const memory = 128n * blockSize * (cost + parallelism);
  if (memory > BigInt(MOST_SCRYPT_MEMORY_BYTES)) {
    const mebibytes = (memory + (1n << 20n) - 1n) >> 20n;
    throw new ProtectionProblem(`${asked}, ${decimal(mebibytes)} MiB of memory; at most ` +
      `${MOST_SCRYPT_MEMORY_BYTES / 2 ** 20} MiB are allowed`);
  }
  const work = cost * blockSize * parallelism;
  if (work > BigInt(MOST_SCRYPT_WORK)) {
    throw new ProtectionProblem(`${asked}, N*r*p=${decimal(work)}; at most ${MOST_SCRYPT_WORK} are allowed`);
  }
  if (cost < 2n || (cost & (cost - 1n)) !== 0n) throw damaged();
}

function readScrypt(kdf, key) {
  const params = kdf.enter(SEQUENCE);
  key.salt = salt(params);
  const cost = positive(params);
  const blockSize = positive(params);
  const parallelism = positive(params);
  checkScryptCost(cost, blockSize, parallelism);
  key.scrypt = true;
  key.keyLength = keyLength(params);
  params.finish();
}

function readScheme(algorithm, key) {
  const params = algorithm.enter(SEQUENCE);
  const kdf = params.enter(SEQUENCE);
  const derivation = kdf.oid();
  if (derivation === PBKDF2) readPbkdf2(kdf, key);
  else if (derivation === SCRYPT) readScrypt(kdf, key);
  else throw unsupported();
  kdf.finish();
  const cipher = params.enter(SEQUENCE);
  const cipherKeyLength = CIPHERS[cipher.oid()];
  if (!cipherKeyLength) throw unsupported();
  if (key.keyLength !== 0 && key.keyLength !== cipherKeyLength) throw damaged();
  key.keyLength = cipherKeyLength;
  key.iv = cipher.bytes(OCTET_STRING);
  if (key.iv.length !== IV_LENGTH) throw damaged();
  cipher.finish();
  params.finish();
}

// SEQUENCE { SEQUENCE { OID, ... }, OCTET STRING }, filling the bytes.
function hasTheShape(der) {
  try {
    const outer = new DerCursor(der);
    const info = outer.enter(SEQUENCE);
    outer.finish();
    info.enter(SEQUENCE).oid();
    if (info.peekTag() !== OCTET_STRING) return false;
    info.take(OCTET_STRING);
    info.finish();
    return true;
  } catch (error) {
    if (error instanceof DerFault) return false;
    throw error;
  }
}

// The parts of an EncryptedPrivateKeyInfo, or null when `der` does not
// have its shape. Throws ProtectionProblem when it cannot be opened here.
function readEncryptedPrivateKeyInfo(der) {
  if (!hasTheShape(der)) return null;
  const key = { scrypt: false, keyLength: 0 };
  try {
    const info = new DerCursor(der).enter(SEQUENCE);
    const algorithm = info.enter(SEQUENCE);
    if (algorithm.oid() !== PBES2) throw unsupported();
    readScheme(algorithm, key);
    algorithm.finish();
    key.ciphertext = info.bytes(OCTET_STRING);
    info.finish();
  } catch (error) {
    if (error instanceof DerFault) throw damaged();
    throw error;
  }
  if (key.ciphertext.length === 0 || key.ciphertext.length % IV_LENGTH !== 0) throw damaged();
  return key;
}

// Whether `plain` is one DER SEQUENCE that fills it: what a right
// passphrase yields.
function isOneSequence(plain) {
  try {
    const cursor = new DerCursor(plain);
    cursor.take(SEQUENCE);
    cursor.finish();
    return true;
  } catch {
    return false;
  }
}

// The DER PrivateKeyInfo inside, for a passphrase (bytes). Throws
// WrongPassphrase.
async function decryptPrivateKeyInfo(key, passphrase) {
  const material = await crypto.subtle.importKey("raw", passphrase, "PBKDF2", false, ["deriveBits"]);
  const bits = await crypto.subtle.deriveBits(
    { name: "PBKDF2", hash: key.hash, salt: key.salt, iterations: key.iterations }, material, key.keyLength * 8);
  const aes = await crypto.subtle.importKey("raw", bits, "AES-CBC", false, ["decrypt"]);
  let plain;
  try {
    plain = new Uint8Array(await crypto.subtle.decrypt({ name: "AES-CBC", iv: key.iv }, aes, key.ciphertext));
  } catch {
    throw new WrongPassphrase();
  }
  if (!isOneSequence(plain)) throw new WrongPassphrase();
  return plain;
}

return { ProtectionProblem, WrongPassphrase, readEncryptedPrivateKeyInfo, decryptPrivateKeyInfo };
})();

// private-key.js
modules["private-key.js"] = (() => {
// The recipient's private key file, read as scrivlet-open reads it
// (keyfile/rsa_key_file, open/key_file_given): PEM or DER, PKCS #8 or
// PKCS #1, or a passphrase-protected PKCS #8 (protected-key.js); only its
// first MiB. Every refusal is the opener's line, the file named by the name
// it was chosen under. The key ends as a Web Crypto RSA-OAEP (SHA-1) key
// that cannot be exported, held in memory only.

const {
  KEY_LINE_PREFIX, LARGEST_MODULUS_BITS, LONGEST_KEY_LINE, LONGEST_PASSPHRASE, SHORTEST_KEY_HEX, SMALLEST_MODULUS_BITS,
} = modules["contract.js"];
const { byteString, utf8ByteString } = modules["byte-string.js"];
const { DerCursor, OCTET_STRING } = modules["key-der.js"];
const { findPemBlock } = modules["pem-block.js"];
const { printableText } = modules["printable-text.js"];
const { ProtectionProblem, WrongPassphrase, decryptPrivateKeyInfo, readEncryptedPrivateKeyInfo } = modules["protected-key.js"];
const {
  BIT_STRING, DerFault, RSA_ENCRYPTION_OID, SEQUENCE, derElement, rsaPublicKey: encodeRsaPublicKey,
  subjectPublicKeyInfo: encodePublicKeyInfo,
} = modules["rsa-der.js"];

// The first MiB of a key file is all that is read.
const MOST_KEY_FILE_BYTES = 1 << 20;

// The key cannot be had; the message is the opener's whole line.
class KeyFileProblem extends Error {}

function refusal(line) {
  return new KeyFileProblem(printableText(line));
}

const RSA_OID_HEX = Array.from(RSA_ENCRYPTION_OID, (b) => b.toString(16).padStart(2, "0")).join("");

// Whether the first line of the file is a key line read digit by digit:
// the public key messages are written with, not the private one.
function holdsKeyFileLine(text) {
  let line = text.slice(0, LONGEST_KEY_LINE);
  const end = line.indexOf("\n");
  if (end >= 0) line = line.slice(0, end);
  let hex = line;
  let hasId = false;
  if (line.startsWith(KEY_LINE_PREFIX)) {
    hasId = true;
    const rest = line.slice(KEY_LINE_PREFIX.length);
    hex = rest.slice(rest.lastIndexOf(":") + 1);
  }
  hex = hex.replace(/[\r\0]+$/, "");
  if (hasId && hex === "") return false;
  return hex.length >= SHORTEST_KEY_HEX && /^[0-9A-Fa-f]*$/.test(hex);
}

function gcd(a, b) {
  while (b) [a, b] = [b, a % b];
  return a;
}

const isOdd = (n) => (n & 1n) === 1n;

// The numbers of an RSAPrivateKey make one key (the checks of the programs'
// library at its first level).
function isRsaKey({ n, e, d, p, q, dp, dq, u }) {
  if (!(n > 1n && isOdd(n) && e > 1n && isOdd(e) && e < n)) return false;
  if (!(p > 1n && isOdd(p) && p < n && q > 1n && isOdd(q) && q < n)) return false;
  if (!(d > 1n && isOdd(d) && d < n)) return false;
  if (!(dp > 1n && isOdd(dp) && dp < p && dq > 1n && isOdd(dq) && dq < q)) return false;
  if (!(u > 0n && u < p)) return false;
  if (p * q !== n) return false;
  const lcm = ((p - 1n) * (q - 1n)) / gcd(p - 1n, q - 1n);
  return (e * d) % lcm === 1n && dp === d % (p - 1n) && dq === d % (q - 1n) && (u * q) % p === 1n;
}

// The numbers of a PKCS #1 RSAPrivateKey (version 0) that fills `der`.
function rsaPrivateKey(der) {
  const outer = new DerCursor(der);
  const key = outer.enter(SEQUENCE);
  outer.finish();
  if (key.integer() !== 0n) throw new DerFault("malformed");
  const [n, e, d, p, q, dp, dq, u] = Array.from({ length: 8 }, () => key.integer());
  key.finish();
  return { der, n, e, d, p, q, dp, dq, u };
}

// The RSAPrivateKey inside a PKCS #8 PrivateKeyInfo that fills `der`.
function privateKeyInfo(der) {
  const outer = new DerCursor(der);
  const info = outer.enter(SEQUENCE);
  outer.finish();
  if (info.integer() !== 0n) throw new DerFault("malformed");
  const algorithm = info.enter(SEQUENCE);
  if (algorithm.oid() !== RSA_OID_HEX) throw new DerFault("malformed");
  if (!algorithm.atEnd()) algorithm.nullElement();
  algorithm.finish();
  return rsaPrivateKey(info.bytes(OCTET_STRING));
}

function attempt(read, der) {
  try {
    return read(der);
  } catch (error) {
    if (error instanceof DerFault) return null;
    throw error;
  }
}

// PKCS #8 first, then PKCS #1.
function decodePrivateKey(der) {
  return attempt(privateKeyInfo, der) ?? attempt(rsaPrivateKey, der);
}

function rsaPublicKey(der) {
  const outer = new DerCursor(der);
  const key = outer.enter(SEQUENCE);
  outer.finish();
  key.integer();
  key.integer();
  key.finish();
  return true;
}

function subjectPublicKeyInfo(der) {
  const outer = new DerCursor(der);
  const info = outer.enter(SEQUENCE);
  outer.finish();
  const algorithm = info.enter(SEQUENCE);
  if (algorithm.oid() !== RSA_OID_HEX) throw new DerFault("malformed");
  const bits = info.bytes(BIT_STRING);
  info.finish();
  if (bits[0] !== 0) throw new DerFault("malformed");
  return rsaPublicKey(bits.subarray(1));
}

function holdsPublicKey(der) {
  return Boolean(attempt(subjectPublicKeyInfo, der) || attempt(rsaPublicKey, der));
}

function bitCount(n) {
  return n === 0n ? 0 : n.toString(2).length;
}

// What a key file holds, before any passphrase: { name, protection } for a
// protected key, { name, numbers } for one in the clear. Throws
// KeyFileProblem. `bytes` is the file's first MiB at most.
function inspectKeyFile(bytes, name) {
  const file = utf8ByteString(name);
  const quoted = `'${file}'`;
  const text = byteString(bytes.subarray(0, MOST_KEY_FILE_BYTES));
  if (holdsKeyFileLine(text)) {
    throw refusal(`${quoted} is a key file: it holds the public key that messages are written with; opening ` +
      "them needs the private key file made with it");
  }
  const pem = findPemBlock(text);
  const der = pem ? pem.der : bytes.subarray(0, MOST_KEY_FILE_BYTES);
  if (pem && pem.encryptedHeader) {
    throw refusal(`the private key in ${quoted} is encrypted in OpenSSL's traditional form, which is not read here; ` +
      `convert it with: openssl pkcs8 -topk8 -v2 aes-256-cbc -in ${quoted} -out new.pem`);
  }
  let protection;
  try {
    protection = readEncryptedPrivateKeyInfo(der);
  } catch (error) {
    if (error instanceof ProtectionProblem) throw refusal(`the private key in ${quoted} ${error.message}`);
    throw error;
  }
  if (protection) {
    if (protection.scrypt) {
      throw refusal(`the private key in ${quoted} is protected with scrypt, which this page cannot undo; protect it ` +
        `again with PBKDF2 for the page: openssl pkey -in ${quoted} -aes256 -out new.pem`);
    }
    return { file, protection };
  }
  if (pem && pem.label === "ENCRYPTED PRIVATE KEY") {
    throw refusal(`the private key in ${quoted} is damaged: it cannot be read`);
  }
  return { file, numbers: decodePrivateKey(der), pem, der };
}

// A positive number's bytes, without leading zeros.
function unsignedBytes(number) {
  const hex = number.toString(16);
  const even = hex.length % 2 ? `0${hex}` : hex;
  return Uint8Array.from({ length: even.length / 2 }, (_, at) => parseInt(even.slice(2 * at, 2 * at + 2), 16));
}

// A private key ready to open messages: { cryptoKey, modulusBytes, bits,
// publicKeyInfo }, the last the DER of its public half, with which a
// visitor's page writes to the key it unlocked.
async function usableKey(file, numbers) {
  const quoted = `'${file}'`;
  const bits = bitCount(numbers.n);
  if (bits > LARGEST_MODULUS_BITS) {
    throw refusal(`the private key in ${quoted} has ${bits} bits, more than ${LARGEST_MODULUS_BITS}`);
  }
  if (!isRsaKey(numbers)) {
    throw refusal(`the private key in ${quoted} is damaged: its numbers do not make an RSA key`);
  }
  if (bits < SMALLEST_MODULUS_BITS) {
    throw refusal(`the private key in ${quoted} has ${bits} bits, fewer than ${SMALLEST_MODULUS_BITS}, the smallest ` +
      "key a message can be written for");
  }
  const algorithm = derElement(SEQUENCE, [...derElement(0x06, RSA_ENCRYPTION_OID), 0x05, 0]);
  const pkcs8 = Uint8Array.from(derElement(SEQUENCE, [0x02, 1, 0, ...algorithm, ...derElement(OCTET_STRING, numbers.der)]));
  let cryptoKey;
  try {
    cryptoKey = await crypto.subtle.importKey("pkcs8", pkcs8, { name: "RSA-OAEP", hash: "SHA-1" }, false, ["decrypt"]);
  } catch (error) {
    throw refusal(`the private key in ${quoted} cannot be used by this browser: ${error.message}`);
  } finally {
    pkcs8.fill(0);
  }
  const publicKeyInfo = encodePublicKeyInfo(encodeRsaPublicKey(unsignedBytes(numbers.n), unsignedBytes(numbers.e)));
  return { cryptoKey, modulusBytes: Math.ceil(bits / 8), bits, publicKeyInfo };
}

// The key of an inspected file; `passphrase` (a text) for a protected one.
// Throws KeyFileProblem, for a wrong passphrase too.
async function unlockKey(inspected, passphrase = "") {
  const { file } = inspected;
  const quoted = `'${file}'`;
  let numbers = inspected.numbers;
  let der = inspected.der;
  if (inspected.protection) {
    const secret = new TextEncoder().encode(passphrase);
    if (secret.length > LONGEST_PASSPHRASE) {
      throw refusal(`the passphrase typed is longer than ${LONGEST_PASSPHRASE} bytes`);
    }
    try {
      der = await decryptPrivateKeyInfo(inspected.protection, secret);
    } catch (error) {
      if (error instanceof WrongPassphrase) throw refusal(`wrong passphrase for the private key in ${quoted}`);
      throw error;
    } finally {
      secret.fill(0);
    }
    numbers = decodePrivateKey(der);
  }
  if (numbers) return usableKey(file, numbers);
  if ((inspected.pem && /^(RSA )?PUBLIC KEY$/.test(inspected.pem.label)) || holdsPublicKey(der)) {
    throw refusal(`${quoted} holds a public key; opening a message needs the private key`);
  }
  throw refusal(`${quoted} holds no RSA private key (PEM or DER)`);
}

return { MOST_KEY_FILE_BYTES, KeyFileProblem, inspectKeyFile, unlockKey };
})();

// base64-lines.js
modules["base64-lines.js"] = (() => {
// Base64 in the lines a message carries: 72 characters each, every line,
// the last one too, ended by a single line feed; no data is one empty line.
// Encodes into one byte array sized up front, so that megabytes cost linear
// time.

const { BASE64_LINE_LENGTH } = modules["contract.js"];

const ALPHABET = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const EQUALS = 0x3d;
const LINE_FEED = 0x0a;
// The bytes one full line holds.
const LINE_BYTES = (BASE64_LINE_LENGTH / 4) * 3;

// The number of characters, line feeds included, that `size` bytes take.
function linesSize(size) {
  const characters = Math.ceil(size / 3) * 4;
  return characters + Math.max(1, Math.ceil(characters / BASE64_LINE_LENGTH));
}

// Writes the base64 of bytes[from, to) at out[at]; returns where it ended.
function encodeRun(bytes, from, to, out, at) {
  let i = from;
  for (; i + 3 <= to; i += 3) {
    const bits = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[at++] = ALPHABET[bits >> 18];
    out[at++] = ALPHABET[(bits >> 12) & 63];
    out[at++] = ALPHABET[(bits >> 6) & 63];
    out[at++] = ALPHABET[bits & 63];
  }
  const rest = to - i;
  if (rest > 0) {
    const second = rest === 2 ? bytes[i + 1] : 0;
    out[at++] = ALPHABET[bytes[i] >> 2];
    out[at++] = ALPHABET[((bytes[i] & 3) << 4) | (second >> 4)];
    out[at++] = rest === 2 ? ALPHABET[(second & 15) << 2] : EQUALS;
    out[at++] = EQUALS;
  }
  return at;
}

// The base64 lines of `bytes` (a Uint8Array) as a string.
function base64Lines(bytes) {
  const out = new Uint8Array(linesSize(bytes.length));
  let at = 0;
  let done = 0;
  for (; bytes.length - done > LINE_BYTES; done += LINE_BYTES) {
    at = encodeRun(bytes, done, done + LINE_BYTES, out, at);
    out[at++] = LINE_FEED;
  }
  at = encodeRun(bytes, done, bytes.length, out, at);
  out[at] = LINE_FEED;
  return new TextDecoder().decode(out);
}

return { base64Lines };
})();

// key-line.js
modules["key-line.js"] = (() => {
// The key line: "Key:" + key ID + ":" + key hex, or the key hex alone. The
// ID ends at the first colon after the prefix; the hex is the hexadecimal
// form of a DER SubjectPublicKeyInfo. The key preview (key-text.js) and the
// writer's own checks (key-checks.js) split a line here, each with its own
// rules on the parts.

const { KEY_LINE_PREFIX } = modules["contract.js"];

// Splits the line that starts at `from` in `text` (the preview skips the
// white space before what was pasted; the writer takes the field as it
// comes). Returns the ID ("" without the prefix) and where the hex starts,
// { id, hexAt }; null for a prefix without the colon that ends the ID.
function splitKeyLine(text, from = 0) {
  if (!text.startsWith(KEY_LINE_PREFIX, from)) return { id: "", hexAt: from };
  const idAt = from + KEY_LINE_PREFIX.length;
  const colon = text.indexOf(":", idAt);
  if (colon < 0) return null;
  return { id: text.slice(idAt, colon), hexAt: colon + 1 };
}

// The value of the hexadecimal digit with the character code `code`, or -1.
function hexValue(code) {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  const lower = code | 0x20;
  if (lower >= 0x61 && lower <= 0x66) return lower - 0x61 + 10;
  return -1;
}

// The bytes of key hex as the writer reads them: every pair of hexadecimal
// digits is a byte, whatever stands between them (so a key a mail program
// wrapped still reads); an odd last digit is dropped.
function keyHexBytes(hex) {
  const bytes = new Uint8Array(hex.length >> 1);
  let size = 0;
  let high = -1;
  for (let i = 0; i < hex.length; i++) {
    const value = hexValue(hex.charCodeAt(i));
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      bytes[size++] = (high << 4) | value;
      high = -1;
    }
  }
  return bytes.subarray(0, size);
}

// The key line for a key ID ("" for none) and the key's DER.
function formatKeyLine(id, der) {
  const hex = Array.from(der, (b) => b.toString(16).padStart(2, "0")).join("");
  return (id ? `${KEY_LINE_PREFIX}${id}:` : "") + hex;
}

return { splitKeyLine, hexValue, keyHexBytes, formatKeyLine };
})();

// line-breaks.js
modules["line-breaks.js"] = (() => {
// Line breaks as a browser posts every field of a form: a line feed, a
// carriage return and a CR LF alike become CR LF.

function withCrLf(text) {
  return text.replace(/\r\n?|\n/g, "\r\n");
}

return { withCrLf };
})();

// key-checks.js
modules["key-checks.js"] = (() => {
// The program's own checks on the key a form posts, for a page that writes
// the message itself: it must refuse exactly the keys the program refuses,
// with the line the program answers, and accept every key the program
// accepts. The program reads the key field in three steps:
//  - the key text: "Key:" + ID + ":" + hex, or bare hex; an ID holding a line
//    break, no colon or nothing after it, hex shorter than 10 bytes or not
//    opening with five hexadecimal digits are an invalid format;
//  - the hex: every pair of hexadecimal digits is a byte, whatever stands
//    between them (so a key a mail program wrapped still reads), an odd
//    last digit is dropped;
//  - the bytes: a SubjectPublicKeyInfo holding an RSA key, read as BER (long
//    or indefinite lengths, anything after it ignored), within the size
//    limits, with an odd modulus, an odd public exponent between 1 and the
//    modulus, and room for the 16-byte message key under OAEP with SHA-1.
// A key refused in the last two steps makes the program answer that the
// encryption failed.

const {
  CGI_ENCRYPTION_FAILED, CGI_INVALID_KEY, CHECKED_HEX_DIGITS, LARGEST_EXPONENT_BITS,
  LARGEST_FREE_EXPONENT_MODULUS_BITS, LARGEST_MODULUS_BITS, SHORTEST_KEY_HEX, SMALLEST_MODULUS_BITS,
} = modules["contract.js"];
const { hexValue, keyHexBytes, splitKeyLine } = modules["key-line.js"];
const { withCrLf } = modules["line-breaks.js"];
const {
  BIT_STRING, CONSTRUCTED, INTEGER, NULL_TAG, OBJECT_ID, RSA_ENCRYPTION_ARCS, RSA_ENCRYPTION_FIRST_OCTET, SEQUENCE,
  bitLength, rsaPublicKey, subjectPublicKeyInfo,
} = modules["rsa-der.js"];

// A key the program refuses; the message is the program's answer line.
class KeyRefusal extends Error {
  constructor(answer) {
    super(answer);
    this.name = "KeyRefusal";
  }
}

// The hex at first sight, as the program sees it: at least so many bytes
// (UTF-8, as the form posts them), the first few hexadecimal digits.
function looksLikeKeyHex(hex) {
  if (new TextEncoder().encode(hex).length < SHORTEST_KEY_HEX) return false;
  for (let i = 0; i < CHECKED_HEX_DIGITS; i++) {
    if (hexValue(hex.charCodeAt(i)) < 0) return false;
  }
  return true;
}

// Splits the posted key field into { id, hex }; an ID with a line break in
// it would add lines to the message.
function splitKeyText(posted) {
  const split = splitKeyLine(posted);
  if (!split || /[\r\n]/.test(split.id)) throw new KeyRefusal(CGI_INVALID_KEY);
  const hex = posted.slice(split.hexAt);
  if (!looksLikeKeyHex(hex)) throw new KeyRefusal(CGI_INVALID_KEY);
  return { id: split.id, hex };
}

function refuse() {
  throw new KeyRefusal(CGI_ENCRYPTION_FAILED);
}

// A BER reader over bytes[at, limit). Elements of definite length bound what
// their content may read; indefinite ones run to their end-of-content octets
// within what their parent may read.
class BerReader {
  constructor(bytes, at, limit, parent = null, indefinite = false) {
    this.bytes = bytes;
    this.at = at;
    this.limit = limit;
    this.parent = parent;
    this.indefinite = indefinite;
  }

  byte() {
    if (this.at >= this.limit) refuse();
    return this.bytes[this.at++];
  }

  // The content length after a tag, or null for an indefinite length.
  length() {
    const first = this.byte();
    if (first < 0x80) return first;
    let octets = first & 0x7f;
    if (octets === 0) return null;
    let length = 0;
    while (octets-- > 0) {
      length = length * 256 + this.byte();
    }
    return length;
  }

  // Opens an element with `tag`; returns a reader over its content.
  open(tag) {
    if (this.byte() !== tag) refuse();
    const length = this.length();
    if (length === null) {
      if (!(tag & CONSTRUCTED)) refuse();
      return new BerReader(this.bytes, this.at, this.limit, this, true);
    }
    if (length > this.limit - this.at) refuse();
    return new BerReader(this.bytes, this.at, this.at + length, this, false);
  }

  endReached() {
    if (!this.indefinite) return this.at === this.limit;
    return this.limit - this.at >= 2 && this.bytes[this.at] === 0 && this.bytes[this.at + 1] === 0;
  }

  // Closes the element: its content must be read to its end.
  close() {
    if (!this.endReached()) refuse();
    this.parent.at = this.indefinite ? this.at + 2 : this.limit;
  }

  // A non-negative INTEGER: its bytes without leading zeros. A negative one,
  // never a usable modulus or exponent, is refused here.
  naturalNumber() {
    const content = this.open(INTEGER);
    let start = content.at;
    if (start < content.limit && this.bytes[start] & 0x80) refuse();
    while (start < content.limit && this.bytes[start] === 0) start++;
    content.at = content.limit;
    content.close();
    return this.bytes.subarray(start, content.limit);
  }

  // An OBJECT IDENTIFIER's first octet (its first two arcs) and other arcs;
  // an arc too long for the program's 32 bits never equals a wanted one.
  objectId() {
    const content = this.open(OBJECT_ID);
    const first = content.byte();
    const arcs = [];
    while (!content.endReached()) {
      let arc = 0;
      let octet;
      do {
        octet = content.byte();
        arc = arc * 128 + (octet & 0x7f);
      } while (octet & 0x80);
      arcs.push(arc);
    }
    content.close();
    return { first, arcs };
  }

  nullValue() {
    this.open(NULL_TAG).close();
  }
}

function isRsaEncryption({ first, arcs }) {
  return (
    first === RSA_ENCRYPTION_FIRST_OCTET &&
    arcs.length === RSA_ENCRYPTION_ARCS.length &&
    arcs.every((arc, i) => arc === RSA_ENCRYPTION_ARCS[i])
  );
}

// { modulus, exponent } (big-endian bytes, no leading zeros) of a
// SubjectPublicKeyInfo at the start of `der`, read as the program reads it.
function readRsaPublicKey(der) {
  const info = new BerReader(der, 0, der.length).open(SEQUENCE);
  const algorithm = info.open(SEQUENCE);
  if (!isRsaEncryption(algorithm.objectId())) refuse();
  if (!algorithm.endReached()) algorithm.nullValue();
  algorithm.close();
  const bits = info.open(BIT_STRING);
  if (bits.byte() !== 0) refuse();
  const rsaKey = bits.open(SEQUENCE);
  const modulus = rsaKey.naturalNumber();
  const exponent = rsaKey.naturalNumber();
  rsaKey.close();
  bits.close();
  info.close();
  return { modulus, exponent };
}

const isOdd = (number) => number.length > 0 && (number[number.length - 1] & 1) === 1;

// a < b for numbers of the same length.
function isBelow(a, b) {
  const differing = a.findIndex((byte, i) => byte !== b[i]);
  return differing >= 0 && a[differing] < b[differing];
}

// The program's limits, then what its RSA step requires: an odd modulus
// above 1, an odd exponent above 1 and below the modulus. Only lengths and
// bytes are compared, so that a huge number costs no arithmetic.
function checkUsable({ modulus, exponent }) {
  const modulusBits = bitLength(modulus);
  const exponentBits = bitLength(exponent);
  if (modulusBits > LARGEST_MODULUS_BITS) refuse();
  if (modulusBits > LARGEST_FREE_EXPONENT_MODULUS_BITS && exponentBits > LARGEST_EXPONENT_BITS) refuse();
  if (!isOdd(modulus) || !isOdd(exponent) || exponentBits < 2) refuse();
  if (exponentBits > modulusBits || (exponentBits === modulusBits && !isBelow(exponent, modulus))) refuse();
  if (modulusBits < SMALLEST_MODULUS_BITS) refuse();
}

// Reads a posted key field as the program does. Returns { keyId (string),
// spki (DER Uint8Array) }; throws KeyRefusal with the program's answer for a
// key it refuses.
function readPostedKey(keyField) {
  const { id, hex } = splitKeyText(withCrLf(keyField));
  const key = readRsaPublicKey(keyHexBytes(hex));
  checkUsable(key);
  // The ID as the program receives it: a lone surrogate posted as U+FFFD.
  const keyId = new TextDecoder().decode(new TextEncoder().encode(id));
  // The key as DER, the one encoding the browser's Web Crypto must import,
  // whatever BER form the program read.
  return { keyId, spki: subjectPublicKeyInfo(rsaPublicKey(key.modulus, key.exponent)) };
}

return { KeyRefusal, readPostedKey };
})();

// text-cipher.js
modules["text-cipher.js"] = (() => {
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
async function encryptText(messageKey, iv, text) {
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
function encryptPadded(messageKey, iv, plain) {
  return cbcWithPadding(messageKey, iv, plain);
}

return { encryptText, encryptPadded };
})();

// message-writer.js
modules["message-writer.js"] = (() => {
// Writes in the page, from the key field and the text a visitor typed, the
// very message the program's CGI mode writes for the same form: the same
// key checks and answers, the text as the form posts it, the same layout.
// Only the message key, the IV and the second of writing differ, as they
// differ between any two runs of the program. Built on Web Crypto (RSA-OAEP
// with SHA-1, AES-CBC, its random source) and the page's own MD5; runs
// under node as well. Layout, every line ended by a single line feed:
//   Scrivlet Encoder/Decoder Version: 1.6
//   Available from <distribution host>
//   ID:<key ID>
//   <empty line>
//   *<base64 of the message key under RSA-OAEP (SHA-1)>
//   *<base64 of the IV>
//   **
//   <base64 of the text, padded with spaces to 17 bytes, in AES-128 CBC
//    with ciphertext stealing>
//   *<MD5 of the padded text, 32 upper-case hex digits>
//   *<base64 of "dt=<seconds>," in AES-128 CBC with PKCS #7 padding>
//   *
// with base64 in lines of 72 characters.

const { base64Lines } = modules["base64-lines.js"];
const {
  BANNER_LINE, BLOCK_MARKER, HEADER_END_LINE, HOST_LINE_PREFIX, IV_SIZE, KEY_ID_LINE_PREFIX, MESSAGE_KEY_SIZE,
  MINIMUM_TEXT_SIZE, TEXT_PADDING,
} = modules["contract.js"];
const { KeyRefusal, readPostedKey } = modules["key-checks.js"];
const { withCrLf } = modules["line-breaks.js"];
const { md5Hex } = modules["md5.js"];
const { encryptPadded, encryptText } = modules["text-cipher.js"];

{ KeyRefusal };

// True where the browser offers Web Crypto: a secure context (HTTPS or a
// loopback address).
function canEncryptLocally() {
  return Boolean(globalThis.crypto?.subtle);
}

// The text as the program receives it from the form: UTF-8, line breaks as
// CR LF, then `after` as it is, padded with spaces to the shortest text the
// cipher mode takes.
function textAsEncrypted(text, after) {
  const posted = new TextEncoder().encode(withCrLf(text) + after);
  if (posted.length >= MINIMUM_TEXT_SIZE) return posted;
  const padded = new Uint8Array(MINIMUM_TEXT_SIZE).fill(TEXT_PADDING.charCodeAt(0));
  padded.set(posted);
  return padded;
}

// Web Crypto may refuse a key the program takes (some browsers bound the
// exponent or the modulus more tightly): a plain error, not a refusal.
async function encryptMessageKey(spki, messageKey) {
  try {
    const algorithm = { name: "RSA-OAEP", hash: "SHA-1" };
    const publicKey = await crypto.subtle.importKey("spki", spki, algorithm, false, ["encrypt"]);
    return new Uint8Array(await crypto.subtle.encrypt(algorithm, publicKey, messageKey));
  } catch (error) {
    throw new Error(`this browser cannot encrypt for the key: ${error.name} ${error.message}`.trim());
  }
}

function freshSecrets() {
  return {
    messageKey: crypto.getRandomValues(new Uint8Array(MESSAGE_KEY_SIZE)),
    iv: crypto.getRandomValues(new Uint8Array(IV_SIZE)),
    seconds: Math.floor(Date.now() / 1000),
  };
}

function checkedSecrets({ messageKey, iv, seconds }) {
  if (messageKey?.length !== MESSAGE_KEY_SIZE || iv?.length !== IV_SIZE || !Number.isSafeInteger(seconds)) {
    throw new TypeError("a fixed message key and IV take 16 bytes each, the time whole seconds");
  }
  return { messageKey: Uint8Array.from(messageKey), iv: Uint8Array.from(iv), seconds };
}

// The message for `text` to the key in `keyField` (the form's "key" field as
// posted), naming `host` as the distribution host. `fixed` ({ messageKey, iv,
// seconds }) replaces the fresh random values and the clock, for tests only.
// `after` follows the text with its line feeds kept: a reply block
// (reply-block.js), whose lines end with a line feed whatever the text's do.
// Throws KeyRefusal, its message the program's answer line, for a key the
// program refuses; a plain Error when Web Crypto cannot use a key the
// program accepts.
async function writeMessage(keyField, text, host, fixed, after = "") {
  const key = readPostedKey(keyField);
  const { messageKey, iv, seconds } = fixed ? checkedSecrets(fixed) : freshSecrets();
  const plain = textAsEncrypted(text, after);
  const [keyBlock, textBlock, dateBlock] = await Promise.all([
    encryptMessageKey(key.spki, messageKey),
    encryptText(messageKey, iv, plain),
    encryptPadded(messageKey, iv, new TextEncoder().encode(`dt=${seconds},`)),
  ]);
  return (
    `${BANNER_LINE}\n${HOST_LINE_PREFIX}${host}\n${KEY_ID_LINE_PREFIX}${key.keyId}\n\n` +
    BLOCK_MARKER + base64Lines(keyBlock) +
    BLOCK_MARKER + base64Lines(iv) +
    HEADER_END_LINE + "\n" +
    base64Lines(textBlock) +
    BLOCK_MARKER + md5Hex(plain) + "\n" +
    BLOCK_MARKER + base64Lines(dateBlock) +
    BLOCK_MARKER + "\n"
  );
}

return { canEncryptLocally, writeMessage };
})();

// reply-sending.js
modules["reply-sending.js"] = (() => {
// The desk page's reply to a message that ends with a reply block
// (reply-block.js): written in the page for the block's reply key by the
// form page's own writer, then posted as "box", "token" and "message" to
// the block's drop, which answers in JSON ({"sent":true,"text":"The reply
// was stored."} or a refusal). The page posts only to its own drop: the
// address it was told in its "scrivlet-drop" meta tag (deploy/write-page
// --open), on its own server (its Content-Security-Policy says connect-src
// 'self'). A block names whatever address its writer typed, so a block
// naming any other is answered with scrivlet-reply instead: a message's
// writer cannot make the recipient's page post to a server, or to another
// address on the page's own server, of their choice.

const { KeyRefusal, writeMessage } = modules["message-writer.js"];
const { printableString } = modules["printable-text.js"];

// The page's drop, `told` as its meta tag gives it (absolute, or relative
// to the page's address `pageUrl`), as an absolute URL; null when the page
// was told none it can use.
function pageDrop(told, pageUrl) {
  if (!told) return null;
  try {
    return new URL(told, pageUrl).href;
  } catch {
    return null;
  }
}

// Where the page can send a reply to `drop`: { allowed: true } or
// { allowed: false, reason }. `told` is the page's drop (pageDrop), and
// `pageOrigin` the page's location.origin ("null" for a copy opened from a
// file).
function replyRoute(drop, told, pageOrigin) {
  const dropUrl = new URL(drop);
  if (dropUrl.origin !== pageOrigin) {
    const where = pageOrigin.startsWith("http") ? `from ${pageOrigin}` : "as a saved copy";
    return {
      allowed: false,
      reason: `This page, opened ${where}, sends replies only to its own server, and this message's replies go ` +
        `to ${drop}. Open the page from ${dropUrl.origin} to reply here, or reply with the scrivlet-reply program.`,
    };
  }
  if (dropUrl.href === told) return { allowed: true };
  if (told === null) {
    return {
      allowed: false,
      reason: "No reply can be sent from this page: it was set up without the address of this site's drop. " +
        "Ask whoever runs the site to give it that address, or reply with the scrivlet-reply program.",
    };
  }
  return {
    allowed: false,
    reason: `No reply can be sent from this page: this message asks for replies at ${drop}, which is not this ` +
      `site's drop (${told}). Whoever writes a message can put any address in ` +
      "it; this page sends replies only to its own drop.",
  };
}

// What the recipient reads once the drop has stored a reply: nothing
// reaches the writer until they come to read.
const REPLY_STORED = "Your reply was stored; the writer will see it when they next read replies with " +
  "their receipt. They are not notified.";

// { stored, report } from the drop's answer to the post.
function readReplyAnswer(drop, status, body) {
  let answer = null;
  try {
    answer = JSON.parse(body);
  } catch {
    // not the drop's answer
  }
  if (answer && typeof answer.sent === "boolean" && typeof answer.text === "string") {
    if (answer.sent && status === 200) return { stored: true, report: REPLY_STORED };
    return { stored: false, report: `The reply was not stored: ${printableString(answer.text)}` };
  }
  return { stored: false, report: `The reply was not stored: ${drop} answered with status ${status}, not as a drop answers.` };
}

// The form body the drop takes for a reply.
function replyBody(block, message) {
  return new URLSearchParams([["box", block.box], ["token", block.token], ["message", message]]).toString();
}

// Writes `text` for the block's key (the message naming `host`, as the
// visitor's own message did) and posts it to the block's drop: the page's
// one request. Resolves to { stored, report }.
async function sendReply(block, text, host) {
  let message;
  try {
    message = await writeMessage(block.keyLine, text, host);
  } catch (error) {
    const why = error instanceof KeyRefusal ? error.message : error.message || String(error);
    return { stored: false, report: `The reply could not be written for the writer's reply key: ${why}` };
  }
  let response;
  try {
    response = await fetch(block.drop, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: replyBody(block, message),
      cache: "no-store",
      credentials: "omit",
      redirect: "error",
      referrerPolicy: "no-referrer",
    });
  } catch {
    return { stored: false, report: `The reply was not sent: ${block.drop} could not be reached.` };
  }
  return readReplyAnswer(block.drop, response.status, await response.text());
}

return { pageDrop, replyRoute, REPLY_STORED, readReplyAnswer, replyBody, sendReply };
})();

// text-parts.js
modules["text-parts.js"] = (() => {
// A long text shown in parts: the read-only field takes the first part and
// each "Show more" the next, up to what a person reads on screen; Save
// gives the whole text. A field given millions of characters at once holds
// the page for seconds while the browser lays them out; a part takes a
// moment.

// The characters a part holds, at most.
const PART_CHARACTERS = 100000;
// The characters the field shows at most, all parts together.
const MOST_SHOWN_CHARACTERS = 500000;

// Where the part of `text` that starts at `from` ends: after the part's
// last line break when that keeps at least half of it, never between the
// two halves of a character outside the Basic Multilingual Plane.
function partEnd(text, from) {
  const limit = Math.min(from + PART_CHARACTERS, MOST_SHOWN_CHARACTERS);
  if (limit >= text.length) return text.length;
  const lineEnd = text.lastIndexOf("\n", limit - 1);
  if (lineEnd >= from + PART_CHARACTERS / 2) return lineEnd + 1;
  const code = text.charCodeAt(limit - 1);
  return code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit;
}

// Whether "Show more" may add a part after the first `shown` characters.
function moreToShow(text, shown) {
  return shown < text.length && shown < MOST_SHOWN_CHARACTERS;
}

const count = (n) => n.toLocaleString("en");

// What the page says under a text of which the first `shown` characters
// are on show; "" when all of it is.
function partsInWords(text, shown) {
  if (shown >= text.length) return "";
  const first = `This text is long: the first ${count(shown)} of its ${count(text.length)} characters are shown.`;
  if (moreToShow(text, shown)) return `${first} "Show more" adds the next part; Save gives the whole text.`;
  return `${first} The rest is too long to read here: Save gives the whole text, to read in a text editor.`;
}

return { PART_CHARACTERS, MOST_SHOWN_CHARACTERS, partEnd, moreToShow, partsInWords };
})();

// open-page.js
modules["open-page.js"] = (() => {
// The page that opens messages (open.html): the private key chosen as a
// file and, when protected, unlocked once with its passphrase, then held as
// a Web Crypto key that cannot be exported, in this page's memory only;
// messages chosen, dropped or pasted, each listed with what it is or why it
// did not open; a text shown in a read-only field, copied or saved exactly.
// The list shows conversations and messages by the date they were written
// (desk-list.js). A text that ends with a reply block, or a follow-up the
// visitor wrote back in its conversation, is shown without its block, with
// Reply: the answer is written here for the conversation's key and posted
// to its drop (reply-sending.js), the page's one request, made only on
// Send. Nothing else is sent anywhere, and no text is ever put into the
// page as markup. A long text is shown in parts (text-parts.js); a message
// with files lists them under its text, each saved exactly as sent, and a
// plain picture shown from its bytes (message-files.js).

const { byteString } = modules["byte-string.js"];
const {
  conversationInWords, conversationOf, firstMessageOf, listOrder, previewOf, replyOfferInWords, sizeInWords,
  sourceInWords, typedSize,
} = modules["desk-list.js"];
const { itemsOf } = modules["mail-items.js"];
const { fileInWords, filesInWords, isPicture, openedText } = modules["message-files.js"];
const { openMessage } = modules["message-opener.js"];
const { MessageProblem } = modules["message-sections.js"];
const { KeyFileProblem, MOST_KEY_FILE_BYTES, inspectKeyFile, unlockKey } = modules["private-key.js"];
const { printableText, visibleText } = modules["printable-text.js"];
const { pageDrop, replyRoute, sendReply } = modules["reply-sending.js"];
const { moreToShow, partEnd, partsInWords } = modules["text-parts.js"];
const { writtenInWords } = modules["written-date.js"];

// A file past this is not read: no mailbox a desk keeps is that large, and
// the browser holds the whole file while it opens it.
const LARGEST_INPUT_BYTES = 256 << 20;

// Gives `bytes` to the browser's downloads as the file `name`, as they are.
function saveBytes(document, bytes, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function reasonOf(error) {
  if (error instanceof KeyFileProblem) return error.message;
  if (error instanceof MessageProblem) return printableText(error.message);
  return `it could not be opened: ${error.message}`;
}

function startOpenPage(document) {
  const $ = (id) => document.getElementById(id);
  // shownText: the shown text as decoded; shownEnd: how much of it is on
  // show; pictures: the blob: addresses of the pictures on show.
  const state = {
    inspected: null, key: null, items: [], shown: null, block: null, shownText: "", shownEnd: 0, pictures: [],
  };

  function say(text) {
    $("status").textContent = text;
  }

  function showKeyProblem(text) {
    const box = $("key-problem");
    box.textContent = text ? `The key cannot be used: ${text}` : "";
    box.hidden = !text;
  }

  function showKeyChoice() {
    state.inspected = null;
    $("key-file").value = "";
    $("passphrase").value = "";
    $("passphrase-form").hidden = true;
    $("key-choice").hidden = false;
    $("key-ready").hidden = true;
  }

  async function keyReady(key, name) {
    state.key = key;
    state.inspected = null;
    $("passphrase").value = "";
    $("passphrase-form").hidden = true;
    $("key-choice").hidden = true;
    $("key-about").textContent = `Key ready: ${name} (${key.bits} bits). It is kept only while this page is open.`;
    $("key-ready").hidden = false;
    showKeyProblem("");
    say(`The key ${name} is ready.`);
    await openWaitingItems();
  }

  async function unlock(passphrase) {
    const inspected = state.inspected;
    try {
      await keyReady(await unlockKey(inspected, passphrase), inspected.name);
    } catch (error) {
      if (!(error instanceof KeyFileProblem)) throw error;
      showKeyProblem(error.message);
      if (!inspected.protection) {
        showKeyChoice();
        return;
      }
      $("passphrase").value = "";
      $("passphrase").focus();
    }
  }

  $("key-file").addEventListener("change", async () => {
    const file = $("key-file").files[0];
    if (!file) return;
    showKeyProblem("");
    const bytes = new Uint8Array(await file.slice(0, MOST_KEY_FILE_BYTES).arrayBuffer());
    try {
      state.inspected = { ...inspectKeyFile(bytes, file.name), name: file.name };
    } catch (error) {
      if (!(error instanceof KeyFileProblem)) throw error;
      showKeyProblem(error.message);
      $("key-file").value = "";
      return;
    }
    bytes.fill(0);
    if (!state.inspected.protection) {
      await unlock("");
      return;
    }
    $("passphrase-label").textContent = `Passphrase for ${file.name}`;
    $("key-choice").hidden = true;
    $("passphrase-form").hidden = false;
    $("passphrase").focus();
  });

  $("passphrase-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    $("unlock").disabled = true;
    say("Unlocking the key…");
    try {
      await unlock($("passphrase").value);
    } finally {
      $("unlock").disabled = false;
    }
  });

  $("cancel-key").addEventListener("click", () => {
    showKeyProblem("");
    showKeyChoice();
    $("key-file").focus();
  });

  $("forget").addEventListener("click", () => {
    state.key = null;
    closeText();
    for (const item of state.items) {
      item.result = null;
      item.conversation = null;
      renderItem(item);
    }
    arrangeList();
    showKeyChoice();
    $("key-file").focus();
    say("The key was forgotten, and the texts with it. Choose the key file again to read more.");
  });

  // Items: one per message, mail of a mailbox, or pasted text.
  function paragraph(className, text) {
    const line = document.createElement("p");
    if (className) line.className = className;
    line.textContent = text;
    return line;
  }

  function renderItem(item) {
    const entry = item.entry;
    entry.replaceChildren();
    entry.classList.toggle("current", state.shown === item);
    const heading = document.createElement("h3");
    heading.textContent = `Message ${item.number}`;
    entry.append(heading, paragraph("source", sourceInWords(item.source, item.part)));
    const result = item.result;
    if (!result) {
      entry.append(paragraph("", "Waiting for your private key."));
      return;
    }
    if (result.reason) {
      entry.append(paragraph("problem", `Could not be opened: ${result.reason}`));
      return;
    }
    const conversation = item.conversation;
    const keyId = result.keyId === "" ? "none" : printableText(result.keyId);
    entry.append(paragraph("", `Key ID: ${keyId}. Written ${writtenInWords(result.written)}. ` +
      `Size: ${sizeInWords(item.size)}.`));
    const files = filesInWords(item.opened.files);
    if (files) entry.append(paragraph("files", files));
    item.mark = paragraph("mark", conversationInWords(conversation, item.answered));
    if (item.mark.textContent) entry.append(item.mark);
    entry.append(paragraph("preview", previewOf(conversation.text)));
    const show = document.createElement("button");
    show.type = "button";
    show.textContent = `Show message ${item.number}`;
    show.addEventListener("click", () => showText(item));
    entry.append(show);
    if (state.shown === item) entry.append(textStep);
  }

  // The list in its order (desk-list.js); entries move only when it changed,
  // so that focus stays where it is. A follow-up is set in under its
  // conversation's first message, and stands alone while that is not here.
  function arrangeList() {
    const started = new Set(state.items.filter((item) => item.conversation?.kind === "asks")
      .map((item) => item.conversation.box));
    for (const item of state.items) {
      item.entry.classList.toggle("follow-up",
        item.conversation?.kind === "follow-up" && started.has(item.conversation.box));
    }
    const order = listOrder(state.items.map((item) => ({
      number: item.number, item,
      opened: item.conversation ? { seconds: item.result.seconds, box: item.conversation.box } : null,
    }))).map(({ item }) => item.entry);
    const list = $("items");
    if (order.every((entry, at) => list.children[at] === entry)) return;
    list.append(...order);
  }

  async function openItem(item) {
    item.conversation = null;
    try {
      item.result = await openMessage(item.input, state.key);
      item.opened = openedText(item.result.text);
      const opened = new TextDecoder().decode(item.opened.text);
      item.conversation = conversationOf(opened);
      item.size = typedSize(item.opened.text.length, opened, item.conversation);
    } catch (error) {
      item.result = { reason: reasonOf(error) };
    }
    renderItem(item);
  }

  // Opens `items` one by one, then puts the list in order once: ordering it
  // after each mail of a large mailbox would cost the square of their number.
  async function openItems(items) {
    for (const item of items) {
      if (!state.key) return;
      await openItem(item);
    }
    arrangeList();
    // A follow-up on show may now have its first message on the page.
    if (state.shown && $("reply-form").hidden) offerReply(state.shown);
    if (items.length) sayWhatOpened(items);
  }

  async function openWaitingItems() {
    await openItems(state.items.filter((item) => !item.result));
  }

  function sayWhatOpened(items) {
    const failed = items.filter((item) => item.result?.reason).length;
    const opened = items.length - failed;
    const words = (n) => (n === 1 ? "1 message" : `${n} messages`);
    say(failed ? `${words(opened)} opened, ${words(failed)} could not be opened.` : `${words(opened)} opened.`);
  }

  async function addInput(source, text) {
    const added = itemsOf(text).map(({ part, input }) => {
      const item = {
        number: state.items.length + 1, source, part, input, result: null, conversation: null, answered: false,
      };
      item.entry = document.createElement("li");
      state.items.push(item);
      $("items").append(item.entry);
      renderItem(item);
      return item;
    });
    $("no-messages").hidden = true;
    return added;
  }

  async function addFiles(files) {
    const added = [];
    for (const file of files) {
      if (file.size > LARGEST_INPUT_BYTES) {
        say(`${file.name} is larger than ${LARGEST_INPUT_BYTES >> 20} MiB and was not read.`);
        continue;
      }
      added.push(...await addInput(file.name, byteString(new Uint8Array(await file.arrayBuffer()))));
    }
    if (!state.key) {
      say(`${added.length === 1 ? "1 message" : `${added.length} messages`} added. Choose your private key to open them.`);
      return;
    }
    // The page draws the new entries, and answers what was pressed, before
    // the first message is read: the two together hold a large one long.
    await new Promise((resolve) => setTimeout(resolve));
    await openItems(added);
  }

  $("message-files").addEventListener("change", async () => {
    await addFiles([...$("message-files").files]);
    $("message-files").value = "";
  });

  const zone = $("drop-zone");
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("over");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("over"));
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    zone.classList.remove("over");
    addFiles([...event.dataTransfer.files]);
  });

  let pastes = 0;
  $("add-pasted").addEventListener("click", async () => {
    const pasted = $("pasted").value;
    if (pasted.trim() === "") {
      say("Paste a message in the field first.");
      $("pasted").focus();
      return;
    }
    pastes++;
    const added = await addInput(`pasted text ${pastes}`, byteString(new TextEncoder().encode(pasted)));
    $("pasted").value = "";
    if (!state.key) {
      say("Added. Choose your private key to open it.");
      return;
    }
    await openItems(added);
  });

  // The text shown, copied and saved, right under its message in the list.
  const textStep = $("text-step");
  const textHome = textStep.parentElement;

  function showText(item) {
    const previous = state.shown;
    state.shown = item;
    if (previous) renderItem(previous);
    renderItem(item);
    const conversation = item.conversation;
    $("text-label").textContent = `Text of message ${item.number} (${sizeInWords(item.size)})`;
    state.shownText = conversation.text;
    state.shownEnd = partEnd(state.shownText, 0);
    const shown = visibleText(state.shownText.slice(0, state.shownEnd));
    offerReply(item);
    $("text").value = shown;
    // Read from its start: the caret a new value puts at its end would
    // scroll a long text there once the field has focus.
    $("text").setSelectionRange(0, 0);
    // Room for a short text's lines, and a scroll for a long one.
    $("text").rows = Math.min(20, Math.max(4, shown.split("\n", 21).length + 1));
    sayParts();
    $("text-note").textContent = item.opened.note;
    $("text-note").hidden = !item.opened.note;
    showFiles(item);
    textStep.hidden = false;
    $("text").focus();
  }

  function sayParts() {
    $("text-parts").textContent = partsInWords(state.shownText, state.shownEnd);
    $("text-parts").hidden = state.shownEnd >= state.shownText.length;
    $("show-more").hidden = !moreToShow(state.shownText, state.shownEnd);
  }

  $("show-more").addEventListener("click", () => {
    const end = partEnd(state.shownText, state.shownEnd);
    const field = $("text");
    field.setRangeText(visibleText(state.shownText.slice(state.shownEnd, end)), field.value.length,
      field.value.length, "preserve");
    state.shownEnd = end;
    sayParts();
    if ($("show-more").hidden) $("save").focus();
  });

  // The files of the message on show, each with Save; a plain picture
  // shown from its bytes, through a blob: address the page made.
  function showFiles(item) {
    const list = $("file-list");
    list.replaceChildren();
    item.opened.files.forEach((file, at) => {
      const number = at + 1;
      const words = fileInWords(file, number);
      const entry = document.createElement("li");
      const heading = document.createElement("h4");
      heading.textContent = `File ${number}: ${words.name}`;
      entry.append(heading, paragraph("", words.about));
      if (isPicture(file)) {
        const picture = document.createElement("img");
        picture.src = URL.createObjectURL(new Blob([file.bytes], { type: file.type }));
        state.pictures.push(picture.src);
        picture.alt = `Picture of file ${number}`;
        picture.decoding = "async";
        // A damaged picture, or a server whose policy allows no blob:
        // picture, leaves words instead of a broken image.
        picture.addEventListener("error", () => {
          picture.replaceWith(paragraph("", "This picture cannot be shown here: save it to look at it."));
        }, { once: true });
        entry.append(picture);
      }
      const save = document.createElement("button");
      save.type = "button";
      save.textContent = `Save file ${number}`;
      save.addEventListener("click", () => {
        saveBytes(document, file.bytes, words.saveAs);
        say(`File ${number} of message ${item.number} was saved as ${words.saveAs}.`);
      });
      entry.append(save);
      list.append(entry);
    });
    $("files").hidden = item.opened.files.length === 0;
  }

  function closeText() {
    const item = state.shown;
    state.shown = null;
    state.block = null;
    offerReply(null);
    textHome.append(textStep);
    $("text").value = "";
    state.shownText = "";
    $("file-list").replaceChildren();
    for (const address of state.pictures) URL.revokeObjectURL(address);
    state.pictures = [];
    textStep.hidden = true;
    if (item) renderItem(item);
    return item;
  }

  $("close-text").addEventListener("click", () => {
    const item = closeText();
    item?.entry.querySelector("button")?.focus();
  });

  $("copy").addEventListener("click", async () => {
    const text = new TextDecoder().decode(state.shown.opened.text);
    try {
      await navigator.clipboard.writeText(text);
      say(`The text of message ${state.shown.number} was copied.`);
    } catch {
      $("text").select();
      say("Press Ctrl+C (or Cmd+C) to copy the selected text.");
    }
  });

  $("save").addEventListener("click", () => {
    saveBytes(document, state.shown.opened.text, `message-${state.shown.number}.txt`);
    say(`The text of message ${state.shown.number} was saved as message-${state.shown.number}.txt.`);
  });

  // Reply: offered under a text that asks for replies or writes back in a
  // conversation, with the reply block of the conversation's first message.
  function offerReply(item) {
    closeReply();
    state.block = null;
    const conversation = item?.conversation;
    const asks = Boolean(conversation) && conversation.kind !== "plain";
    $("reply-offer").hidden = !asks;
    if (!asks) return;
    const first = conversation.kind === "asks" ? item : firstMessageOf(state.items, conversation.box);
    const block = first?.conversation.block ?? null;
    const told = document.querySelector('meta[name="scrivlet-drop"]')?.content;
    const route = block ? replyRoute(block.drop, pageDrop(told, document.baseURI), document.location.origin)
      : { allowed: false };
    $("reply-about").textContent = replyOfferInWords(conversation, first, route, block?.drop);
    $("reply-about").classList.toggle("weak", !route.allowed);
    if (route.allowed) state.block = block;
    $("reply").hidden = !route.allowed;
  }

  // The form in place of the Reply button, or the button again.
  function showReplyForm(shown) {
    $("reply-form").hidden = !shown;
    $("reply").hidden = shown;
  }

  function closeReply() {
    $("reply-form").hidden = true;
    $("reply-text").value = "";
    $("reply-text").readOnly = false;
    $("send-reply").disabled = false;
    $("reply-status").textContent = "";
  }

  $("reply").addEventListener("click", () => {
    $("reply-label").textContent = `Your reply to message ${state.shown.number}`;
    showReplyForm(true);
    $("reply-text").focus();
  });

  $("reply-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const text = $("reply-text").value;
    if (text.trim() === "") {
      $("reply-status").textContent = "Write the reply first.";
      $("reply-text").focus();
      return;
    }
    const block = state.block;
    $("send-reply").disabled = true;
    $("reply-text").readOnly = true;
    $("reply-status").textContent = "Sending the reply…";
    const item = state.shown;
    const sent = await sendReply(block, text, item.result.host);
    if (state.block !== block) return;
    $("reply-status").textContent = sent.report;
    // A stored reply stays on show, for its copy; it is not sent twice.
    if (sent.stored) {
      item.answered = true;
      item.mark.textContent = conversationInWords(item.conversation, true);
      return;
    }
    $("send-reply").disabled = false;
    $("reply-text").readOnly = false;
  });

  $("download-reply").addEventListener("click", () => {
    const name = `reply-to-message-${state.shown.number}.txt`;
    saveBytes(document, $("reply-text").value, name);
    say(`The reply text was saved as ${name}.`);
  });

  $("cancel-reply").addEventListener("click", () => {
    closeReply();
    showReplyForm(false);
    $("reply").focus();
  });

  $("needs-scripts").hidden = true;
  // Web Crypto is there only for a page from https://, from this machine or
  // from a file.
  if (!globalThis.crypto?.subtle) {
    $("needs-secure").hidden = false;
    return state;
  }
  for (const step of ["key-step", "messages-step"]) $(step).hidden = false;
  return state;
}

return { LARGEST_INPUT_BYTES, startOpenPage };
})();

// open.js
modules["open.js"] = (() => {
// The script of the page that opens messages (open.html), and where
// scripts/bundle-page starts: the page loads it, with the modules it
// imports, as the one file open-page.bundle.js.

const { startOpenPage } = modules["open-page.js"];

startOpenPage(document);

return {  };
})();
})();
