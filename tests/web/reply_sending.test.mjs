// The desk page's reply under node's test runner: where the page may send
// a reply (its own server only), what it says of each answer a drop or a
// web server gives, the form it posts, and the reply it writes for a reply
// block's key, opened by scrivlet-open and by OpenSSL's command line
// (tests/support's open_message) to the bytes a browser posts.
//   SCRIVLET_OPEN=... OPEN_MESSAGE=... node --test tests/web/reply_sending.test.mjs

import { after, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { webcrypto } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { withCrLf } from "../../deploy/www/line-breaks.js";
import { appendReplyBlock, readReplyBlock } from "../../deploy/www/reply-block.js";
import { REPLY_STORED, pageDrop, readReplyAnswer, replyBody, replyRoute, sendReply } from "../../deploy/www/reply-sending.js";

globalThis.crypto ??= webcrypto;

const { SCRIVLET_OPEN, OPEN_MESSAGE } = process.env;
const keys = new URL("../testdata/keys/", import.meta.url);
const drop = "https://tips.example.org/cgi-bin/scrivlet-drop";
const block = {
  box: "0123456789abcdef".repeat(2), token: "fe".repeat(32),
  keyHex: readFileSync(new URL("rsa2048.hex", keys), "utf8").trim(), drop,
};

describe("where a reply may go", () => {
  // The page's drop as it was told it (its "scrivlet-drop" meta tag),
  // made absolute against the page's address.
  const local = "http://127.0.0.1:8080/cgi-bin/scrivlet-drop";
  test("to the drop the page was told, on its own server", () => {
    assert.deepEqual(replyRoute(drop, drop, "https://tips.example.org"), { allowed: true });
    assert.deepEqual(replyRoute(local, local, "http://127.0.0.1:8080"), { allowed: true });
  });
  const elsewhere = (opened, where) =>
    `This page, opened ${opened}, sends replies only to its own server, and this message's replies go to ` +
    `${where}. Open the page from ${new URL(where).origin} to reply here, or reply with the scrivlet-reply program.`;
  const notTheDrop = (where, told) =>
    `No reply can be sent from this page: this message asks for replies at ${where}, which is not this ` +
    `site's drop (${told}). Whoever writes a message can put any address in it; this page sends replies ` +
    "only to its own drop.";
  const refused = [
    [drop, drop, "https://desk.example.org", elsewhere("from https://desk.example.org", drop)],
    [drop, drop, "http://tips.example.org", elsewhere("from http://tips.example.org", drop)],
    [drop, drop, "https://tips.example.org:8443", elsewhere("from https://tips.example.org:8443", drop)],
    ["https://tips.example.org.evil.example/cgi-bin/scrivlet-drop", drop, "https://tips.example.org",
      elsewhere("from https://tips.example.org", "https://tips.example.org.evil.example/cgi-bin/scrivlet-drop")],
    [drop, drop, "null", elsewhere("as a saved copy", drop)],
    // Another address on the page's own server: the writer's choice, not the drop.
    ["https://tips.example.org/cgi-bin/scrivlet?x=1", drop, "https://tips.example.org",
      notTheDrop("https://tips.example.org/cgi-bin/scrivlet?x=1", drop)],
    ["https://tips.example.org/cgi-bin/scrivlet-drop?x=1", drop, "https://tips.example.org",
      notTheDrop("https://tips.example.org/cgi-bin/scrivlet-drop?x=1", drop)],
    ["https://tips.example.org/cgi-bin/scrivlet-drop/", drop, "https://tips.example.org",
      notTheDrop("https://tips.example.org/cgi-bin/scrivlet-drop/", drop)],
    ["https://tips.example.org/internal/admin?action=delete&id=1", drop, "https://tips.example.org",
      notTheDrop("https://tips.example.org/internal/admin?action=delete&id=1", drop)],
    ["http://127.0.0.1:8080/cgi-bin/scrivlet", local, "http://127.0.0.1:8080",
      notTheDrop("http://127.0.0.1:8080/cgi-bin/scrivlet", local)],
    [drop, null, "https://tips.example.org",
      "No reply can be sent from this page: it was set up without the address of this site's drop. " +
      "Ask whoever runs the site to give it that address, or reply with the scrivlet-reply program."],
  ];
  for (const [where, told, origin, reason] of refused) {
    test(`not to ${where} from ${origin}`, () => {
      assert.deepEqual(replyRoute(where, told, origin), { allowed: false, reason });
    });
  }
  test("the drop's address as the page was told it, made absolute against the page's", () => {
    assert.equal(pageDrop("/cgi-bin/scrivlet-drop", "https://tips.example.org/scrivlet/open.html"), drop);
    assert.equal(pageDrop(drop, "https://tips.example.org/scrivlet/open.html"), drop);
    assert.equal(pageDrop("", "https://tips.example.org/scrivlet/open.html"), null);
    assert.equal(pageDrop("http://[x", "https://tips.example.org/scrivlet/open.html"), null);
  });
});

describe("what the page says of an answer", () => {
  const answers = [
    [200, '{"sent":true,"text":"The reply was stored."}\n', true,
      "Your reply was stored; the writer will see it when they next read replies with their receipt. " +
      "They are not notified."],
    [403, `{"sent":false,"text":"This reply's token is not the conversation's."}\n`, false,
      "The reply was not stored: This reply's token is not the conversation's."],
    [400, '{"sent":false,"text":"not a message for this conversation\'s reply key: its key block is 128 bytes"}',
      false, "The reply was not stored: not a message for this conversation's reply key: its key block is 128 bytes"],
    [507, '{"sent":false,"text":"This conversation holds as many replies as this drop keeps. Nothing was stored."}',
      false, "The reply was not stored: This conversation holds as many replies as this drop keeps. Nothing was stored."],
    [404, "<!DOCTYPE html><title>Not found</title>", false,
      `The reply was not stored: ${drop} answered with status 404, not as a drop answers.`],
    [200, "<!DOCTYPE html><p>a page</p>", false,
      `The reply was not stored: ${drop} answered with status 200, not as a drop answers.`],
    [200, '{"sent":"yes","text":"Sent."}', false,
      `The reply was not stored: ${drop} answered with status 200, not as a drop answers.`],
    [500, '{"sent":true,"text":"Sent."}', false, "The reply was not stored: Sent."],
    [400, '{"sent":false,"text":"\\u202eRefused\\u0007"}', false, "The reply was not stored: \\xe2\\x80\\xaeRefused\\x07"],
  ];
  for (const [status, body, stored, report] of answers) {
    test(`${status} ${body.slice(0, 40)}`, () => {
      assert.deepEqual(readReplyAnswer(drop, status, body), { stored, report });
    });
  }
});

test("the form holds the box, the token and the message, URL-encoded", () => {
  assert.equal(replyBody(block, "Scrivlet +/=\n*x"),
    `box=${block.box}&token=${block.token}&message=Scrivlet+%2B%2F%3D%0A*x`);
});

test("a key the writer refuses is said so, and nothing is posted", async () => {
  const posted = [];
  const saved = globalThis.fetch;
  globalThis.fetch = async (...request) => posted.push(request);
  try {
    const sent = await sendReply({ ...block, keyLine: "Key:reply:30820122AB" }, "an answer", "example.org");
    assert.equal(sent.stored, false);
    assert.match(sent.report, /^The reply could not be written for the writer's reply key: /);
    assert.deepEqual(posted, []);
  } finally {
    globalThis.fetch = saved;
  }
});

describe("the reply written for a block's key", { skip: !SCRIVLET_OPEN && "SCRIVLET_OPEN not set" }, () => {
  const work = mkdtempSync(join(tmpdir(), "reply-sending-"));
  const pem = new URL("rsa2048.pem", keys).pathname;
  const opened = readReplyBlock(appendReplyBlock("Who signed?\r\nThe pages.", block).replaceAll("\n", "\r\n"));
  const texts = ["Thank you.\nPlease send the pages — all of them.\n", "Short.", "x".repeat(5000)];
  for (const [at, text] of texts.entries()) {
    test(`opens to the text as a browser posts it (${at + 1})`, async () => {
      let posted = null;
      const saved = globalThis.fetch;
      globalThis.fetch = async (url, init) => {
        posted = { url, init };
        return new Response('{"sent":true,"text":"The reply was stored."}', { status: 200 });
      };
      try {
        assert.deepEqual(await sendReply(opened, text, "example.org"),
          { stored: true, report: REPLY_STORED });
      } finally {
        globalThis.fetch = saved;
      }
      assert.equal(posted.url, drop);
      assert.equal(posted.init.method, "POST");
      assert.equal(posted.init.credentials, "omit");
      assert.equal(posted.init.redirect, "error");
      const form = new URLSearchParams(posted.init.body);
      assert.deepEqual([...form.keys()], ["box", "token", "message"]);
      assert.equal(form.get("box"), block.box);
      assert.equal(form.get("token"), block.token);
      const message = form.get("message");
      assert.equal(message.split("\n")[2], "ID:reply");
      assert.equal(message.split("\n")[1], "Available from example.org");
      const file = join(work, `reply-${at}.msg`);
      writeFileSync(file, message);
      const expected = Buffer.from(withCrLf(text).padEnd(17, " "));
      assert.deepEqual(execFileSync(SCRIVLET_OPEN, [`-k${pem}`, file]), expected);
      if (OPEN_MESSAGE) assert.deepEqual(execFileSync(OPEN_MESSAGE, [pem], { input: message }), expected);
    });
  }
  after(() => rmSync(work, { recursive: true, force: true }));
});
