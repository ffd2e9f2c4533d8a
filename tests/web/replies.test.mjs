// The "Read replies" page's logic under node's test runner: a typed receipt
// checked before anything is sent, the drop's answer read (one text for an
// unknown conversation), the reply key wrapped by OpenSSL's command line
// unlocked with the receipt, every reply opened in the drop's order with the
// time it was stored (one that does not open says why, the others open),
// the visitor's own copies marked and labelled apart, the times in the
// visitor's time zone and UTC, and the follow-up's text with its copy kept
// for the reply key. The page in a browser against the real drop:
// replies_browser_test.
//   node --test tests/web/replies.test.mjs

import { afterEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { webcrypto } from "node:crypto";
import { readFileSync } from "node:fs";

import { writeMessage } from "../../deploy/www/message-writer.js";
import { NO_RECEIPT_TYPED, receiptProblem } from "../../deploy/www/receipt-check.js";
import { openReplies, repliesSummary, storedInWords, unlockReplyKey } from "../../deploy/www/replies-open.js";
import {
  NO_CONVERSATION, UNREADABLE, readRepliesAnswer, repliesBody,
} from "../../deploy/www/replies-read.js";
import { followUpLine, writeBack } from "../../deploy/www/write-back.js";
import { inspectKeyFile, unlockKey } from "../../deploy/www/private-key.js";
import { openMessage } from "../../deploy/www/message-opener.js";

globalThis.crypto ??= webcrypto;
// A zone half an hour off UTC, so that the visitor's time and UTC differ.
process.env.TZ = "Asia/Kolkata";

const keys = new URL("../testdata/keys/", import.meta.url).pathname;
const RECEIPT = "04HM-ASW9-NF6Y-Y49K-ANVS";
const HOST = "www.example.org";

describe("a typed receipt", () => {
  const length = (n) =>
    `A receipt has 20 letters and digits; this one has ${n}. Check it against the one you wrote down.`;
  const stray = (c) => `“${c}” cannot be part of a receipt: a receipt holds only digits and the letters A to Z ` +
    "without U. Check it against the one you wrote down.";
  const cases = [
    ["as shown", RECEIPT, null],
    ["lower case without dashes", "04hmasw9nf6yy49kanvs", null],
    ["spaced, O and l for 0 and 1", "O4HM ASW9 NF6Y Y49K ANVS", null],
    ["nothing", "", NO_RECEIPT_TYPED],
    ["separators only", " - -\t", NO_RECEIPT_TYPED],
    ["a character short", "04HM-ASW9-NF6Y-Y49K-ANV", length(19)],
    ["a character over", "04HM-ASW9-NF6Y-Y49K-ANVS7", length(21)],
    ["a group left out", "04HM-ASW9-NF6Y-Y49K", length(16)],
    ["U", "04HM-ASW9-NF6Y-Y49K-ANVU", stray("U")],
    ["a sign", "04HM-ASW9-NF6Y-Y49K-AN.S", stray(".")],
    ["a stray character before a wrong length", "04HM_ASW9", stray("_")],
    ["a letter from another alphabet", "04HM-ASW9-NF6Y-Y49K-ÄNVS", stray("Ä")],
  ];
  for (const [name, typed, expected] of cases) {
    test(name, () => assert.equal(receiptProblem(typed), expected));
  }
});

describe("the drop's answer to a read", () => {
  const conversation = { key: "-----BEGIN ENCRYPTED PRIVATE KEY-----\n...", replies: [
    { stored: 1797000000, message: "first", from: "visitor" }, { stored: 1797000000, message: "ack", from: "recipient" },
    { stored: 1797000060, message: "second", from: "recipient" }] };
  const lighttpdPage = "<?xml version=\"1.0\"?>\n<html><body><h1>404 Not Found</h1></body></html>\n";
  const cases = [
    ["a conversation", 200, JSON.stringify(conversation), conversation],
    ["no reply at all", 200, '{"key":"k","replies":[]}', { key: "k", replies: [] }],
    ["no conversation", 404, '{"sent":false,"text":"No conversation has this receipt."}', { report: NO_CONVERSATION }],
    ["a 404 page of the web server", 404, lighttpdPage, { report: NO_CONVERSATION }],
    ["not JSON", 200, "<html></html>", { report: UNREADABLE }],
    ["no key", 200, '{"replies":[]}', { report: UNREADABLE }],
    ["replies not a list", 200, '{"key":"k","replies":{}}', { report: UNREADABLE }],
    ["a reply without its time", 200, '{"key":"k","replies":[{"message":"m","from":"recipient"}]}',
      { report: UNREADABLE }],
    ["a time in words", 200, '{"key":"k","replies":[{"stored":"1","message":"m","from":"recipient"}]}',
      { report: UNREADABLE }],
    ["a time before 1970", 200, '{"key":"k","replies":[{"stored":-1,"message":"m","from":"recipient"}]}',
      { report: UNREADABLE }],
    ["a reply without its message", 200, '{"key":"k","replies":[{"stored":1,"from":"recipient"}]}',
      { report: UNREADABLE }],
    ["a reply without whose it is", 200, '{"key":"k","replies":[{"stored":1,"message":"m"}]}', { report: UNREADABLE }],
    ["a reply of a third side", 200, '{"key":"k","replies":[{"stored":1,"message":"m","from":"drop"}]}',
      { report: UNREADABLE }],
    ["null", 200, "null", { report: UNREADABLE }],
    ["the drop's refusal", 500, '{"sent":false,"text":"This drop cannot take messages at the moment."}',
      { report: "This drop cannot take messages at the moment." }],
    ["the drop's refusal with a direction override, escaped", 500, '{"sent":false,"text":"\\u202eRefused\\u001b"}',
      { report: "\\xe2\\x80\\xaeRefused\\x1b" }],
    ["a form too large", 413, lighttpdPage,
      { report: "The server could not read the replies (error 413). Try again in a moment." }],
    ["a gateway's page", 502, "Bad Gateway",
      { report: "The server could not read the replies (error 502). Try again in a moment." }],
  ];
  for (const [name, status, body, expected] of cases) {
    test(name, () => assert.deepEqual(readRepliesAnswer(status, body), expected));
  }

  test("is asked for with the box ID and the read secret alone", () => {
    assert.equal(repliesBody({ boxId: "0a".repeat(16), readSecret: "f1".repeat(32) }),
      `box=${"0a".repeat(16)}&read=${"f1".repeat(32)}`);
  });
});

// The reply key as the drop page wraps it: PBES2, PBKDF2-HMAC-SHA-256 with
// 100,000 iterations, AES-256-CBC, the receipt as passphrase.
function wrapped(pem, passphrase) {
  return execFileSync("openssl", ["pkcs8", "-topk8", "-v2", "aes-256-cbc", "-v2prf", "hmacWithSHA256", "-iter",
    "100000", "-in", `${keys}${pem}`, "-passout", `pass:${passphrase}`], { encoding: "ascii" });
}

const replyKeyLine = (hex) => `Key:reply:${readFileSync(`${keys}${hex}`, "ascii").trim()}`;

describe("opening a conversation", async () => {
  const pem = wrapped("rsa2048.pem", RECEIPT);
  const keyLine = replyKeyLine("rsa2048.hex");
  const acknowledgement = "Received on 2026-12-11 at 14:40 UTC.";
  const texts = [acknowledgement, "Thank you. Which office?\nGrüße 😀", "A second answer, written later."];
  const messages = await Promise.all(texts.map((text) => writeMessage(keyLine, text, HOST)));
  const forAnother = await writeMessage(replyKeyLine("rsa2048-second.hex"), "for another key", HOST);
  const times = [1797000000, 1797000000, 1797003599];
  const decoded = (opened) =>
    opened.map((reply) => (reply.text ? { ...reply, text: new TextDecoder().decode(reply.text) } : reply));

  test("the key unlocks with the receipt in its canonical form, and gives its own key line", async () => {
    const { key, keyLine: unlockedLine, report } = await unlockReplyKey(pem, RECEIPT);
    assert.equal(report, undefined);
    assert.equal(key.bits, 2048);
    assert.equal(unlockedLine, keyLine);
  });

  test("another receipt does not unlock it", async () => {
    assert.deepEqual(await unlockReplyKey(pem, "04HM-ASW9-NF6Y-Y49K-ANV7"), {
      report: "The replies cannot be opened with this receipt: wrong passphrase for the private key in 'reply key'." });
  });

  test("a key that is no key is refused in words", async () => {
    assert.deepEqual(await unlockReplyKey("not a key", RECEIPT), {
      report: "The replies cannot be opened with this receipt: 'reply key' holds no RSA private key (PEM or DER)." });
  });

  test("every entry opens, in the drop's order, with the time it was stored and whose it is", async () => {
    const { key } = await unlockReplyKey(pem, RECEIPT);
    const mine = await writeMessage(keyLine, "My first message, as I sent it", HOST);
    const replies = [{ stored: times[0], message: mine, from: "visitor" },
      ...messages.map((message, at) => ({ stored: times[at], message, from: "recipient" }))];
    // The writer turns line feeds into CR LF, as a form posts them.
    assert.deepEqual(decoded(await openReplies(replies, key)), [
      { label: "Your message", own: true, stored: "Stored on 11 December 2026 at 20:10 your time (14:40 UTC).",
        text: "My first message, as I sent it" },
      { label: "Acknowledgement", own: false, stored: "Stored on 11 December 2026 at 20:10 your time (14:40 UTC).",
        text: acknowledgement },
      { label: "Reply 1", own: false, stored: "Stored on 11 December 2026 at 20:10 your time (14:40 UTC).",
        text: "Thank you. Which office?\r\nGrüße 😀" },
      { label: "Reply 2", own: false, stored: "Stored on 11 December 2026 at 21:09 your time (15:39 UTC).",
        text: "A second answer, written later." },
    ]);
  });

  test("a reply that does not open says why, and the others open", async () => {
    const { key } = await unlockReplyKey(pem, RECEIPT);
    const altered = messages[1].replace(/\n\*[0-9A-F]{32}\n/, `\n*${"0".repeat(32)}\n`);
    assert.notEqual(altered, messages[1]);
    const replies = [messages[0], altered, forAnother, "no message here", messages[2]]
      .map((message) => ({ stored: 1797000000, message, from: "recipient" }));
    const opened = decoded(await openReplies(replies, key));
    assert.deepEqual(opened.map(({ label, text, reason }) => [label, text ?? reason]), [
      ["Acknowledgement", acknowledgement],
      ["Reply 1", "the fingerprint does not match the text: the message was altered or damaged"],
      ["Reply 2", "the message was written for another key (key ID \"reply\"), or its key block at line 5 is damaged"],
      ["Reply 3", "not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""],
      ["Reply 4", texts[2]],
    ]);
    assert.equal(repliesSummary(opened), "The acknowledgement and 4 replies. 3 of them could not be opened.");
  });
});

describe("what the page says", () => {
  const entry = (own, failed) => (failed ? { own, reason: "damaged" } : { own, text: new Uint8Array() });
  // Theirs, failed ones first, then yours.
  const shown = (theirs, failed = 0, yours = 0) => [
    ...Array.from({ length: theirs }, (_, at) => entry(false, at < failed)),
    ...Array.from({ length: yours }, () => entry(true, false))];
  const cases = [
    [shown(0), "The conversation holds nothing yet."],
    [shown(1), "The acknowledgement and no reply yet."],
    [shown(2), "The acknowledgement and 1 reply."],
    [shown(3), "The acknowledgement and 2 replies."],
    [shown(3, 1), "The acknowledgement and 2 replies. 1 of them could not be opened."],
    [shown(1, 0, 1), "1 message of yours, the acknowledgement and no reply yet."],
    [shown(3, 0, 2), "2 messages of yours, the acknowledgement and 2 replies."],
  ];
  for (const [opened, expected] of cases) {
    test(expected, () => assert.equal(repliesSummary(opened), expected));
  }

  const times = [
    ["Asia/Kolkata", 0, "Stored on 1 January 1970 at 05:30 your time (00:00 UTC)."],
    ["Asia/Kolkata", 1797003599, "Stored on 11 December 2026 at 21:09 your time (15:39 UTC)."],
    ["UTC", 1797003599, "Stored on 11 December 2026 at 15:39 your time (15:39 UTC)."],
    ["America/New_York", 1797003599, "Stored on 11 December 2026 at 10:39 your time (15:39 UTC)."],
    ["Pacific/Kiritimati", 1797000000,
      "Stored on 12 December 2026 at 04:40 your time (11 December 2026 at 14:40 UTC)."],
  ];
  for (const [zone, seconds, expected] of times) {
    test(`the time stored, in ${zone} and UTC`, () => {
      process.env.TZ = zone;
      try {
        assert.equal(storedInWords(seconds), expected);
      } finally {
        process.env.TZ = "Asia/Kolkata";
      }
    });
  }
});

describe("writing back", () => {
  test("the follow-up names its conversation after the text", () => {
    assert.equal(followUpLine("0123456789abcdef0123456789abcdef"),
      "\n\nReply-Box: 0123456789abcdef0123456789abcdef\n");
  });

  const realFetch = globalThis.fetch;
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  test("the follow-up posted, then the visitor's copy for the reply key, nothing secret", async () => {
    const deskLine = `Key:desk:${readFileSync(`${keys}rsa2048.hex`, "ascii").trim()}`;
    const secrets = { boxId: "0a".repeat(16), readSecret: "f1".repeat(32) };
    const posts = [];
    globalThis.fetch = async (url, { body }) => {
      posts.push(new URLSearchParams(body));
      const text = body === "challenge=new" ? '{"challenge":"","work":0}' : '{"sent":true,"text":"Sent."}';
      return { status: 200, text: async () => text, headers: { get: () => null } };
    };
    const form = { drop: "/drop", keyLine: deskLine, host: HOST, text: "Room 4.\nAsk for Ana.", secrets,
      replyKeyLine: replyKeyLine("rsa2048-second.hex") };
    assert.deepEqual(await writeBack(form, () => {}), { sent: true, copyKept: true });
    const [, sent, kept] = posts;
    assert.deepEqual([...sent.keys()], ["box", "read", "message"]);
    assert.deepEqual([...kept.entries()].slice(0, 2), [["box", secrets.boxId], ["read", secrets.readSecret]]);
    assert.deepEqual([...kept.keys()], ["box", "read", "copy"]);
    // The copy opens with the reply key to the text alone, and holds no plain word of it.
    const replyKey = await unlockKey(inspectKeyFile(new Uint8Array(readFileSync(`${keys}rsa2048-second.pem`)), "k"));
    const copy = kept.get("copy");
    assert.match(copy, /\nID:reply\n/);
    assert.equal(new TextDecoder().decode((await openMessage(copy, replyKey)).text), "Room 4.\r\nAsk for Ana.");
    assert.ok(!copy.includes("Ana") && !kept.toString().includes("Ana"));
  });

  test("a copy the drop does not keep: sent all the same, and said", async () => {
    const answers = ['{"challenge":"","work":0}', '{"sent":true,"text":"Sent."}',
      '{"sent":false,"text":"This conversation holds as many replies as this drop keeps. Nothing was stored."}'];
    globalThis.fetch = async () => {
      const text = answers.shift();
      return { status: text.includes("false") ? 507 : 200, text: async () => text, headers: { get: () => null } };
    };
    const deskLine = `Key:desk:${readFileSync(`${keys}rsa2048.hex`, "ascii").trim()}`;
    const form = { drop: "/drop", keyLine: deskLine, host: HOST, text: "hello", replyKeyLine: replyKeyLine("rsa2048.hex"),
      secrets: { boxId: "0a".repeat(16), readSecret: "f1".repeat(32) } };
    assert.deepEqual(await writeBack(form, () => {}), { sent: true, copyKept: false });
  });

  test("a key the program refuses sends nothing, in the program's words", async () => {
    const form = { drop: "http://127.0.0.1:1/none", keyLine: "Key:desk:abc", host: HOST, text: "hello",
      secrets: { boxId: "0a".repeat(16), readSecret: "f1".repeat(32) } };
    const said = [];
    const refusal = await writeMessage(form.keyLine, "x", HOST).then(() => null, (error) => error.message);
    assert.ok(refusal);
    assert.deepEqual(await writeBack(form, (text) => said.push(text)),
      { sent: false, report: refusal, hint: "Nothing was sent; what you typed is still here." });
    assert.deepEqual(said, []);
  });
});
