// The desk page's list under node's test runner: first messages and
// follow-ups told apart as the visitor's pages write them, sizes without
// the block, previews, the "Received" date of a maildir name, the list's
// order, and what the page says about replying to each.
//   node --test tests/web/desk_list.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";

import {
  conversationInWords, conversationOf, firstMessageOf, listOrder, previewOf, replyOfferInWords, sourceInWords,
  typedSize,
} from "../../deploy/www/desk-list.js";
import { withCrLf } from "../../deploy/www/line-breaks.js";
import { appendReplyBlock, readFollowUp } from "../../deploy/www/reply-block.js";
import { followUpLine } from "../../deploy/www/write-back.js";

const box = "0123456789abcdef".repeat(2);
const block = {
  box, token: "fe".repeat(32), keyHex: "30820122AB", drop: "https://tips.example.org/cgi-bin/scrivlet-drop",
};
// As the pages write them: the typed text's line breaks CR LF, the lines
// after it as they are.
const firstMessage = (text) => appendReplyBlock(withCrLf(text), block);
const followUp = (text) => withCrLf(text) + followUpLine(box);

describe("a follow-up", () => {
  const texts = ["Here are the invoices.", "Line one\nLine two\n", "", "Grüße 😀\n\nReply-Box: not this one"];
  for (const text of texts) {
    test(`is read as the visitor's page writes it: ${JSON.stringify(text)}`, () => {
      assert.deepEqual(readFollowUp(followUp(text)), { text: withCrLf(text), box });
      assert.deepEqual(conversationOf(followUp(text)), { kind: "follow-up", box, block: null, text: withCrLf(text) });
    });
  }
  test("is read with every line ended by CR LF too", () => {
    assert.deepEqual(readFollowUp(`Thanks\r\n\r\nReply-Box: ${box}\r\n`), { text: "Thanks", box });
  });
  const notFollowUps = [
    ["no empty line before the box", `Thanks\nReply-Box: ${box}\n`],
    ["no line end after the box", `Thanks\n\nReply-Box: ${box}`],
    ["a box of upper-case digits", `Thanks\n\nReply-Box: ${box.toUpperCase()}\n`],
    ["a short box", `Thanks\n\nReply-Box: ${box.slice(1)}\n`],
    ["a space after the box", `Thanks\n\nReply-Box: ${box} \n`],
    ["a line after the box", `Thanks\n\nReply-Box: ${box}\nmore\n`],
    ["the box line alone", `Reply-Box: ${box}\n`],
  ];
  for (const [name, opened] of notFollowUps) {
    test(`is not read from ${name}`, () => {
      assert.equal(readFollowUp(opened), null);
      assert.equal(conversationOf(opened).kind, "plain");
    });
  }
  test("is not a first message, nor a first message a follow-up", () => {
    assert.equal(readFollowUp(firstMessage("Who signed?")), null);
    const first = conversationOf(firstMessage("Who signed?\nThe pages."));
    assert.equal(first.kind, "asks");
    assert.equal(first.box, box);
    assert.equal(first.text, "Who signed?\r\nThe pages.");
    assert.equal(first.block.drop, block.drop);
  });
});

test("a message's size leaves out its block or its box line", () => {
  for (const opened of [firstMessage("Grüße\nx"), followUp("Grüße\nx"), "Grüße\r\nx"]) {
    const bytes = new TextEncoder().encode(opened).length;
    assert.equal(typedSize(bytes, opened, conversationOf(opened)), new TextEncoder().encode("Grüße\r\nx").length);
  }
});

describe("a preview", () => {
  const previews = [
    ["Dear desk,\r\nthe minutes\tare wrong.\r\n", "Dear desk, the minutes are wrong."],
    ["", "(no text)"],
    [" \r\n \t", "(no text)"],
    ["\x1b[2Jcleared", "\\x1b[2Jcleared"],
    ["word ".repeat(40), `${"word ".repeat(18).trimEnd()}…`],
    ["x".repeat(200), `${"x".repeat(90)}…`],
    [`${"😀".repeat(100)}`, `${"😀".repeat(90)}…`],
    ["a".repeat(90), "a".repeat(90)],
    // Only the start of a long text is read; what follows is marked.
    [`short${" ".repeat(5000)}end`, "short…"],
    [`${" ".repeat(5000)}late words`, "…"],
    [`${"ten words ".repeat(1000000)}`, `${"ten words ".repeat(9).trimEnd()}…`],
  ];
  for (const [text, preview] of previews) {
    test(JSON.stringify(text.slice(0, 30)), () => assert.equal(previewOf(text), preview));
  }
});

describe("where a message came from", () => {
  const sources = [
    ["1766036700.R0123456789abcdef.drop.example.org", 0, "Received 2025-12-18 at 05:45:00 UTC"],
    ["1766036700.R0123456789abcdef.drop:2,S", 0, "Received 2025-12-18 at 05:45:00 UTC"],
    ["1766036700.M1P2Q3.host", 0, "Received 2025-12-18 at 05:45:00 UTC"],
    ["dropbox.mbox", 3, "From dropbox.mbox, mail 3"],
    ["forwarded.eml", 0, "From forwarded.eml"],
    ["pasted text 1", 0, "From pasted text 1"],
    ["1766036700.txt", 0, "From 1766036700.txt"],
    ["123.a.b", 0, "From 123.a.b"],
  ];
  for (const [name, part, words] of sources) {
    test(`${name}, ${part}`, () => assert.equal(sourceInWords(name, part), words));
  }
});

describe("the list's order", () => {
  const other = "fedcba9876543210".repeat(2);
  const entry = (number, seconds, entryBox = null) =>
    ({ number, opened: seconds === null ? null : { seconds: BigInt(seconds), box: entryBox } });
  const orders = [
    ["by the date written, not as added", [entry(1, 300), entry(2, 100), entry(3, 200)], [2, 3, 1]],
    ["the same date as added", [entry(1, 100), entry(2, 100), entry(3, 50)], [3, 1, 2]],
    ["a conversation together, where its first message falls",
      [entry(1, 100, box), entry(2, 150), entry(3, 300, box), entry(4, 200, other), entry(5, 120, other)],
      [1, 3, 5, 4, 2]],
    ["a follow-up opened before its first message", [entry(1, 500, box), entry(2, 400), entry(3, 100, box)],
      [3, 1, 2]],
    ["entries not opened last, as added", [entry(1, null), entry(2, 900), entry(3, null), entry(4, 10)],
      [4, 2, 1, 3]],
    ["dates past 2^53 seconds", [entry(1, "9223372036854775807"), entry(2, "9223372036854775806")], [2, 1]],
  ];
  for (const [name, entries, numbers] of orders) {
    test(name, () => assert.deepEqual(listOrder(entries).map((e) => e.number), numbers));
  }
});

describe("what the page says of a conversation", () => {
  const asks = conversationOf(firstMessage("Who signed?"));
  const writesBack = conversationOf(followUp("More."));
  const plain = conversationOf("Hello");
  test("in the list", () => {
    assert.equal(conversationInWords(asks, false), "Asks for a reply. Starts conversation 01234567.");
    assert.equal(conversationInWords(asks, true),
      "Asks for a reply. Starts conversation 01234567. You replied in this session.");
    assert.equal(conversationInWords(writesBack, false), "Writes back in conversation 01234567.");
    assert.equal(conversationInWords(writesBack, true),
      "Writes back in conversation 01234567. You replied in this session.");
    assert.equal(conversationInWords(plain, false), "");
  });
  test("the first message found among the entries", () => {
    const entries = [{ number: 1, conversation: plain }, { number: 2, conversation: writesBack },
      { number: 3, conversation: null }, { number: 4, conversation: asks }];
    assert.equal(firstMessageOf(entries, box).number, 4);
    assert.equal(firstMessageOf(entries.slice(0, 3), box), null);
    assert.equal(firstMessageOf(entries, "f".repeat(32)), null);
  });
  const allowed = { allowed: true };
  const refused = { allowed: false, reason: "No reply can be sent from this page: because." };
  const offers = [
    ["a first message", asks, { number: 4 }, allowed,
      `The writer asked for replies. A reply goes to ${block.drop}, encrypted for the writer alone.`],
    ["a follow-up whose first message is open", writesBack, { number: 4 }, allowed,
      "This message writes back in conversation 01234567, which message 4 started. " +
      `A reply goes to ${block.drop}, encrypted for the writer alone.`],
    ["a follow-up whose first message is not open", writesBack, null, { allowed: false },
      "This message writes back in conversation 01234567, and the message that started it is not open on this " +
      'page. To reply, add that message here too: written before this one, it is listed as "Asks for a reply. ' +
      'Starts conversation 01234567." Reply then shows here.'],
    ["a first message whose drop is refused", asks, { number: 4 }, refused, refused.reason],
    ["a follow-up whose drop is refused", writesBack, { number: 4 }, refused, refused.reason],
  ];
  for (const [name, conversation, first, route, words] of offers) {
    test(`under ${name}`, () => assert.equal(replyOfferInWords(conversation, first, route, block.drop), words));
  }
});
