// The visitor's receipt, what it derives and the reply block, under node's
// test runner: the receipt's form, how a typed one is read, the derivation
// checked against node's own HKDF (OpenSSL's), the block written and read.
//   node --test tests/web/receipt.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, hkdfSync } from "node:crypto";

import { newReceipt, readReceipt } from "../../deploy/www/receipt.js";
import { boxSecrets, secretHash } from "../../deploy/www/box-secrets.js";
import { appendReplyBlock, readReplyBlock } from "../../deploy/www/reply-block.js";

const SHAPE = /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){4}$/;

describe("a new receipt", () => {
  test("is five groups of four Crockford characters", () => {
    for (let i = 0; i < 200; i++) assert.match(newReceipt(), SHAPE);
  });

  test("carries all 100 bits of its random bytes", () => {
    const fixed = (value) => (bytes) => bytes.fill(value);
    assert.equal(newReceipt(fixed(0)), "0000-0000-0000-0000-0000");
    assert.equal(newReceipt(fixed(0xff)), "ZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZ");
    // The bytes 01 23 45 ... read as bits, five at a time.
    const counting = (bytes) => bytes.map((_, i) => (i * 0x22 + 0x01) & 0xff);
    assert.equal(newReceipt(counting), "04HM-ASW9-NF6Y-Y49K-ANVS");
  });
});

describe("a typed receipt", () => {
  const cases = [
    ["as shown", "04HM-ASW9-NF6Y-Y49K-ANVS", "04HM-ASW9-NF6Y-Y49K-ANVS"],
    ["lower case, spaces", " 04hm asw9 nf6y y49k anvs\n", "04HM-ASW9-NF6Y-Y49K-ANVS"],
    ["no separators", "04HMASW9NF6YY49KANVS", "04HM-ASW9-NF6Y-Y49K-ANVS"],
    ["O for 0", "O4HM-ASW9-NF6Y-Y49K-ANVS", "04HM-ASW9-NF6Y-Y49K-ANVS"],
    ["i and l for 1", "i1Lw-0000-0000-0000-0000", "111W-0000-0000-0000-0000"],
    ["a character short", "04HM-ASW9-NF6Y-Y49K-ANV", null],
    ["a character over", "04HM-ASW9-NF6Y-Y49K-ANVSA", null],
    ["U is no character", "04HM-ASW9-NF6Y-Y49K-ANVU", null],
    ["another sign", "04HM-ASW9-NF6Y-Y49K-AN.S", null],
    ["empty", "", null],
  ];
  for (const [name, typed, expected] of cases) {
    test(name, () => assert.equal(readReceipt(typed), expected));
  }
});

describe("what a receipt derives", () => {
  const receipt = "04HM-ASW9-NF6Y-Y49K-ANVS";
  const nodeHkdf = (label, length) =>
    Buffer.from(hkdfSync("sha256", Buffer.from(receipt), Buffer.alloc(0), Buffer.from(label), length)).toString("hex");

  test("box ID and read secret are HKDF-SHA-256 of the receipt with their labels", async () => {
    const { boxId, readSecret } = await boxSecrets(receipt);
    assert.equal(boxId, nodeHkdf("scrivlet box id", 16));
    assert.equal(readSecret, nodeHkdf("scrivlet read secret", 32));
    assert.match(boxId, /^[0-9a-f]{32}$/);
    assert.match(readSecret, /^[0-9a-f]{64}$/);
  });

  test("a receipt typed another way derives the same box", async () => {
    assert.deepEqual(await boxSecrets(readReceipt("04hm asw9 nf6y y49k anvs")), await boxSecrets(receipt));
  });

  test("the hash the drop keeps is SHA-256 of the secret's text", async () => {
    const secret = "ab".repeat(32);
    assert.equal(await secretHash(secret), createHash("sha256").update(secret).digest("hex"));
  });
});

describe("the reply block", () => {
  const block = { box: "0123456789abcdef".repeat(2), token: "fe".repeat(32), keyHex: "30820122AB",
    drop: "https://example.org/cgi-bin/scrivlet-drop" };
  const lines = `Reply-Box: ${block.box}\nReply-Token: ${block.token}\nKey:reply:30820122AB\n` +
    `Reply-Drop: ${block.drop}\n`;

  test("follows the text after an empty line, and comes off again", () => {
    for (const text of ["Hello", "Hello\n", "", "two\n\nparagraphs\n\n", "Reply-Box: typed"]) {
      const sent = appendReplyBlock(text, block);
      assert.equal(sent, `${text}\n\n${lines}`);
      assert.deepEqual(readReplyBlock(sent), { ...block, keyLine: "Key:reply:30820122AB", text });
    }
  });

  test("reads alike with every line break CR LF, as the page's writer sends the text", () => {
    const crlf = lines.replaceAll("\n", "\r\n");
    for (const text of ["Hello\r\nthere", ""]) {
      assert.deepEqual(readReplyBlock(`${text}\r\n\r\n${crlf}`), { ...block, keyLine: "Key:reply:30820122AB", text });
    }
    assert.equal(readReplyBlock(`Hello\n\n${crlf}`), null);
  });

  const broken = [
    ["no block", "Hello\n"],
    ["a line after it", `Hello\n\n${lines}PS\n`],
    ["a byte past ASCII in the drop", `x\n\n${lines.replace("example.org", "caf\u00e9.example")}`],
    ["a tab in the drop", `x\n\n${lines.replace("scrivlet-drop", "scrivlet-drop\tx")}`],
    ["a drop no URL parser takes", `x\n\n${lines.replace("https://example.org", "http://[x")}`],
    ["no empty line before it", `Hello\n${lines}`],
    ["last line unended", `Hello\n\n${lines.slice(0, -1)}`],
    ["short box", `x\n\n${lines.replace(block.box, block.box.slice(1))}`],
    ["upper-case token", `x\n\n${lines.replace(block.token, block.token.toUpperCase())}`],
    ["another key ID", `x\n\n${lines.replace("Key:reply:", "Key:alice:")}`],
    ["a drop that is no web address", `x\n\n${lines.replace("https://", "file://")}`],
    ["lines swapped", `x\n\n${lines.split("\n").reverse().join("\n").slice(1)}\n`],
  ];
  for (const [name, opened] of broken) test(`is not read from ${name}`, () => assert.equal(readReplyBlock(opened), null));
});
