// The visitor's reply key and what a drop page posts to start a
// conversation, under node's test runner: the wrapped private key read by
// OpenSSL's command line, by scrivlet-open with the receipt as its
// passphrase file (opening a message that scrivlet wrote for the reply key
// line) and by the page's own key reader; the fields of the post, and that
// none of them carries the receipt, the read secret, the token or the
// private key; a box ID the drop has already, answered with a new receipt.
//   SCRIVLET=... SCRIVLET_OPEN=... node --test tests/web/reply_key.test.mjs

import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { createHash, createPrivateKey, hkdfSync, webcrypto } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { byteString } from "../../deploy/www/byte-string.js";
import { newConversation } from "../../deploy/www/conversation.js";
import { openMessage } from "../../deploy/www/message-opener.js";
import { encryptedPrivateKeyInfo, pem, wrapPrivateKeyInfo } from "../../deploy/www/pkcs8-wrap.js";
import { inspectKeyFile, unlockKey } from "../../deploy/www/private-key.js";
import { readEncryptedPrivateKeyInfo } from "../../deploy/www/protected-key.js";
import { readReceipt } from "../../deploy/www/receipt.js";
import { readReplyBlock } from "../../deploy/www/reply-block.js";
import { REPLY_KEY_BITS, REPLY_KEY_ITERATIONS, makeReplyKey } from "../../deploy/www/reply-key.js";
import { NO_RECEIPT, sendToDrop } from "../../deploy/www/sending.js";
import { SENT_ENCRYPTED_HERE } from "../../deploy/www/where-encrypted.js";

globalThis.crypto ??= webcrypto;

const { SCRIVLET, SCRIVLET_OPEN } = process.env;
const keys = new URL("../testdata/keys/", import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), "reply-key-"));
after(() => rmSync(work, { recursive: true, force: true }));
const inWork = (name) => join(work, name);

const RECEIPT = "04HM-ASW9-NF6Y-Y49K-ANVS";
const TEXT = "Dear desk,\nthe minutes of 3 May.\n";

// The DER PrivateKeyInfo of a test key, as OpenSSL writes it.
const privateKeyInfo = (name) =>
  new Uint8Array(createPrivateKey(readFileSync(join(keys, `${name}.pem`))).export({ type: "pkcs8", format: "der" }));

function openssl(args, input) {
  return spawnSync("openssl", args, { cwd: work, input, stdio: ["pipe", "pipe", "pipe"] });
}

describe("a private key wrapped under a passphrase", () => {
  const plain = privateKeyInfo("rsa2048");
  let wrapped;
  before(async () => {
    wrapped = await wrapPrivateKeyInfo(plain, new TextEncoder().encode(RECEIPT), REPLY_KEY_ITERATIONS);
    writeFileSync(inWork("wrapped.pem"), wrapped);
  });

  test("is one PEM block of 64-character lines", () => {
    const lines = wrapped.split("\n");
    assert.equal(lines[0], "-----BEGIN ENCRYPTED PRIVATE KEY-----");
    assert.deepEqual(lines.slice(-2), ["-----END ENCRYPTED PRIVATE KEY-----", ""]);
    for (const line of lines.slice(1, -3)) assert.equal(line.length, 64);
    assert.ok(lines.at(-3).length > 0 && lines.at(-3).length <= 64);
  });

  test("is PBES2: PBKDF2-HMAC-SHA-256, 100,000 iterations, 16-byte salt, AES-256-CBC", () => {
    const parsed = openssl(["asn1parse", "-in", "wrapped.pem"]).stdout.toString();
    for (const part of ["PBES2", "PBKDF2", "hmacWithSHA256", "aes-256-cbc", ":0186A0"]) {
      assert.ok(parsed.includes(part), `${part} in\n${parsed}`);
    }
    const der = readFileSync(inWork("wrapped.pem"), "ascii").split("\n").filter((l) => !l.startsWith("-----")).join("");
    const key = readEncryptedPrivateKeyInfo(Uint8Array.from(Buffer.from(der, "base64")));
    assert.deepEqual([key.hash, key.iterations, key.salt.length, key.keyLength, key.iv.length],
      ["SHA-256", 100000, 16, 32, 16]);
  });

  test("OpenSSL unwraps it with the passphrase to the same key", () => {
    const rsaKey = createPrivateKey({ key: Buffer.from(plain), format: "der", type: "pkcs8" })
      .export({ type: "pkcs1", format: "der" });
    for (const [name, content] of [["receipt-line", `${RECEIPT}\n`], ["receipt-bare", RECEIPT]]) {
      writeFileSync(inWork(name), content);
      // OpenSSL 3.0's pkcs8 writes the key it unwraps in PKCS #1.
      const run = openssl(["pkcs8", "-in", "wrapped.pem", "-passin", `file:${name}`, "-outform", "DER"]);
      assert.equal(run.status, 0, run.stderr.toString());
      assert.ok(rsaKey.equals(run.stdout), name);
    }
  });

  test("OpenSSL refuses another passphrase", () => {
    writeFileSync(inWork("other"), `${RECEIPT.replace("04HM", "04HN")}\n`);
    const run = openssl(["pkcs8", "-in", "wrapped.pem", "-passin", "file:other", "-outform", "DER"]);
    assert.notEqual(run.status, 0);
    assert.equal(run.stdout.length, 0);
  });

  test("has the shape of OpenSSL's own PBES2 wrapping", () => {
    writeFileSync(inWork("plain.der"), plain);
    writeFileSync(inWork("pass"), RECEIPT);
    const theirs = openssl(["pkcs8", "-topk8", "-inform", "DER", "-in", "plain.der", "-v2", "aes-256-cbc",
      "-v2prf", "hmacWithSHA256", "-iter", "100000", "-passout", "file:pass", "-out", "theirs.pem"]);
    assert.equal(theirs.status, 0, theirs.stderr.toString());
    // Depth, form and type of every element, and the value of all but the
    // octet strings (salt, IV, ciphertext), which are random.
    const shape = (file) => openssl(["asn1parse", "-in", file]).stdout.toString().trim().split("\n")
      .map((line) => line.replace(/^\s*\d+:(d=\d+)\s+hl=\d+\s+l=\s*\d+\s+/, "$1 ")
        .replace(/(OCTET STRING\s*).*$/, "$1"));
    assert.deepEqual(shape("wrapped.pem"), shape("theirs.pem"));
  });

  test("salt and IV come from the random source", async () => {
    const fixed = [0x5a, 0xa5];
    const ours = await wrapPrivateKeyInfo(plain, new TextEncoder().encode(RECEIPT), 1000,
      (bytes) => bytes.fill(fixed.shift()));
    const read = readEncryptedPrivateKeyInfo(Uint8Array.from(Buffer.from(
      ours.split("\n").filter((l) => l && !l.startsWith("-----")).join(""), "base64")));
    assert.deepEqual([Buffer.from(read.salt).toString("hex"), Buffer.from(read.iv).toString("hex"), read.iterations],
      ["5a".repeat(16), "a5".repeat(16), 1000]);
  });

  test("counts are encoded as DER integers", () => {
    const parts = { salt: new Uint8Array(16), iv: new Uint8Array(16), ciphertext: new Uint8Array(16) };
    for (const [iterations, encoded] of [[1, "020101"], [128, "02020080"], [100000, "02030186a0"],
      [8388608, "020400800000"]]) {
      const der = Buffer.from(encryptedPrivateKeyInfo({ ...parts, iterations })).toString("hex");
      assert.ok(der.includes(`0410${"00".repeat(16)}${encoded}30`), `${iterations}: ${der}`);
    }
  });

  test("pem breaks base64 into lines of 64", () => {
    assert.equal(pem("X", new Uint8Array(48)), `-----BEGIN X-----\n${"A".repeat(64)}\n-----END X-----\n`);
    assert.equal(pem("X", new Uint8Array(49)), `-----BEGIN X-----\n${"A".repeat(64)}\nAA==\n-----END X-----\n`);
  });
});

describe("the reply key", () => {
  let key;
  let message;
  before(async () => {
    key = await makeReplyKey(RECEIPT);
    writeFileSync(inWork("reply.pem"), key.wrappedKey);
    writeFileSync(inWork("reply.key"), `${key.keyLine}\n`);
    message = execFileSync(SCRIVLET, ["-kreply.key"], { cwd: work, input: TEXT });
    writeFileSync(inWork("reply.msg"), message);
  });

  test("its key line is Key:reply: and a 3072-bit RSA key with exponent 65537", () => {
    assert.match(key.keyLine, /^Key:reply:[0-9a-f]+$/);
    assert.equal(key.keyLine, `Key:reply:${key.keyHex}`);
    writeFileSync(inWork("reply.der"), Buffer.from(key.keyHex, "hex"));
    const text = openssl(["pkey", "-pubin", "-inform", "DER", "-in", "reply.der", "-noout", "-text"]).stdout.toString();
    assert.match(text, new RegExp(`^Public-Key: \\(${REPLY_KEY_BITS} bit\\)$`, "m"));
    assert.match(text, /^Exponent: 65537 \(0x10001\)$/m);
  });

  test("scrivlet wrote its message for the key line", () => {
    assert.match(message.toString("latin1"),
      /^Scrivlet Encoder\/Decoder Version: 1\.6\nAvailable from .*\nID:reply\n\n/);
  });

  // The receipt as the visitor keeps it: the line shown, with or without a
  // line feed after it; scrivlet-open takes the first line.
  for (const [name, content] of [["with a line feed", `${RECEIPT}\n`], ["without one", RECEIPT]]) {
    test(`scrivlet-open opens it with the receipt file ${name}`, () => {
      writeFileSync(inWork("receipt"), content);
      const run = spawnSync(SCRIVLET_OPEN, ["-kreply.pem", "--passphrase-file", "receipt", "reply.msg"], { cwd: work });
      assert.equal(run.stderr.toString(), "");
      assert.equal(run.status, 0);
      assert.equal(run.stdout.toString(), TEXT);
    });
  }

  test("scrivlet-open refuses a receipt typed otherwise than shown", () => {
    writeFileSync(inWork("receipt"), `${RECEIPT.toLowerCase()}\n`);
    const run = spawnSync(SCRIVLET_OPEN, ["-kreply.pem", "--passphrase-file", "receipt", "reply.msg"], { cwd: work });
    assert.equal(run.status, 1);
    assert.equal(run.stdout.length, 0);
    assert.equal(run.stderr.toString(), `${SCRIVLET_OPEN}: wrong passphrase for the private key in 'reply.pem'\n`);
  });

  test("the page's own key reader unwraps it with the receipt and opens the message", async () => {
    const bytes = new Uint8Array(readFileSync(inWork("reply.pem")));
    const unlocked = await unlockKey(inspectKeyFile(bytes, "reply.pem"), readReceipt(RECEIPT.toLowerCase()));
    assert.equal(unlocked.bits, REPLY_KEY_BITS);
    const opened = await openMessage(byteString(message), unlocked);
    assert.equal(Buffer.from(opened.text).toString(), TEXT);
  });
});

// A random source that fills the bytes of each call with the next of `values`.
const drawing = (...values) => (bytes) => bytes.fill(values.shift());

describe("a new conversation", () => {
  const drop = "https://tips.example/cgi-bin/scrivlet-drop";
  let conversation;
  before(async () => {
    conversation = await newConversation(drop, drawing(0x00, 0x11));
  });

  test("keeps the receipt, derives the box, and hashes the read secret and the token", () => {
    assert.equal(conversation.receipt, "0000-0000-0000-0000-0000");
    const derived = (label, length) => Buffer.from(
      hkdfSync("sha256", Buffer.from(conversation.receipt), Buffer.alloc(0), label, length)).toString("hex");
    const sha256 = (text) => createHash("sha256").update(text).digest("hex");
    const token = "11".repeat(32);
    const { block, fields } = conversation;
    assert.deepEqual({ ...block, keyHex: undefined }, { box: derived("scrivlet box id", 16), token, drop,
      keyHex: undefined });
    assert.deepEqual(fields.map(([name]) => name), ["box", "box-read", "box-token", "box-key", "box-public"]);
    const values = Object.fromEntries(fields);
    assert.equal(values.box, block.box);
    assert.equal(values["box-read"], sha256(derived("scrivlet read secret", 32)));
    assert.equal(values["box-token"], sha256(token));
    assert.equal(values["box-public"], `Key:reply:${block.keyHex}`);
    assert.match(values["box-key"],
      /^-----BEGIN ENCRYPTED PRIVATE KEY-----\n[A-Za-z0-9+/=\n]+-----END ENCRYPTED PRIVATE KEY-----\n$/);
  });
});

describe("a drop page's post that starts a conversation", () => {
  const realFetch = globalThis.fetch;
  afterEach(() => {
    globalThis.fetch = realFetch;
  });
  const deskLine = `Key:desk:${readFileSync(join(keys, "rsa2048.hex"), "utf8").trim()}`;
  const form = (replies) => ({ action: "/drop", drop: "https://tips.example/drop", keyLine: deskLine, text: TEXT,
    host: "example.org", writesLocally: true, replies });
  // The drop: no work asked, and the answers in turn to the posts.
  // The visitor's copies are kept, and gathered apart.
  function drop(...answers) {
    const posts = [];
    globalThis.fetch = async (url, { body }) => {
      const answer = ([status, text]) => ({ status, text: async () => text, headers: { get: () => null } });
      if (body === "challenge=new") return answer([200, '{"challenge":"","work":0}']);
      const fields = new URLSearchParams(body);
      if (fields.has("first-copy")) {
        copies.push(fields);
        return answer(copyAnswer);
      }
      posts.push(fields);
      return answer(answers.shift());
    };
    return posts;
  }
  let copies = [];
  let copyAnswer;
  beforeEach(() => {
    copies = [];
    copyAnswer = [200, '{"sent":true,"text":"Your copy was kept."}'];
  });
  const SENT = [200, '{"sent":true,"text":"Sent."}'];
  const TAKEN = [409, '{"sent":false,"text":"This receipt is taken already. Reload the page and send again."}'];

  // The desk's key opens the posted message to the text and the block.
  async function opened(message) {
    const unlocked = await unlockKey(inspectKeyFile(new Uint8Array(readFileSync(join(keys, "rsa2048.pem"))), "k"));
    return Buffer.from((await openMessage(message, unlocked)).text).toString();
  }

  test("posts the message with the reply block and the box fields, nothing secret", async () => {
    const posts = drop(SENT);
    const outcome = await sendToDrop(form(true), () => {});
    assert.deepEqual(Object.keys(outcome), ["sent", "where", "receipt"]);
    assert.equal(outcome.where, SENT_ENCRYPTED_HERE);
    const [post] = posts;
    assert.deepEqual([...post.keys()], ["message", "box", "box-read", "box-token", "box-key", "box-public"]);
    const text = await opened(post.get("message"));
    // The text as a form posts it (CR LF), the block's lines with line feeds.
    const block = readReplyBlock(text);
    assert.equal(block.text, TEXT.replace(/\n/g, "\r\n"));
    assert.deepEqual([block.box, block.keyLine, block.drop],
      [post.get("box"), post.get("box-public"), "https://tips.example/drop"]);
    const readSecret = Buffer.from(hkdfSync("sha256", Buffer.from(outcome.receipt), Buffer.alloc(0),
      "scrivlet read secret", 32)).toString("hex");
    const body = post.toString();
    // The private exponent and primes, in the forms a key travels in.
    const privateKey = createPrivateKey({ key: post.get("box-key"), passphrase: outcome.receipt })
      .export({ format: "jwk" });
    const parts = [privateKey.d, privateKey.p, privateKey.q].map((part) => Buffer.from(part, "base64url"));
    const forms = parts.flatMap((part) => [part.toString("hex").slice(0, 64), part.toString("base64").slice(4, 44),
      part.toString("base64url").slice(4, 44)]);
    for (const secret of [outcome.receipt, outcome.receipt.replace(/-/g, ""), readSecret, block.token, ...forms]) {
      assert.ok(!body.includes(secret) && !decodeURIComponent(body).includes(secret), secret);
    }
    // Then the visitor's own copy: the text alone, for the reply key the
    // receipt unwraps, posted with the box ID and the read secret.
    const [copy] = copies;
    assert.deepEqual([...copy.keys()], ["box", "read", "first-copy"]);
    assert.deepEqual([copy.get("box"), copy.get("read")], [post.get("box"), readSecret]);
    const replyKey = await unlockKey(inspectKeyFile(new TextEncoder().encode(post.get("box-key")), "reply"),
      outcome.receipt);
    assert.match(copy.get("first-copy"), /\nID:reply\n/);
    assert.equal(Buffer.from((await openMessage(copy.get("first-copy"), replyKey)).text).toString(),
      TEXT.replace(/\n/g, "\r\n"));
    for (const secret of [outcome.receipt, block.token, ...forms]) {
      assert.ok(!copy.toString().includes(secret) && !decodeURIComponent(copy.toString()).includes(secret), secret);
    }
  });

  test("a copy the drop does not keep: sent all the same, and said", async () => {
    drop(SENT);
    copyAnswer = [507, '{"sent":false,"text":"There is no room for the message on this server; try again later."}'];
    const outcome = await sendToDrop(form(true), () => {});
    assert.deepEqual(Object.keys(outcome), ["sent", "where", "receipt", "copyKept"]);
    assert.equal(outcome.copyKept, false);
    assert.equal(copies.length, 1);
  });

  test("a box ID the drop has already: sent again with a new receipt", async () => {
    const posts = drop(TAKEN, SENT);
    const outcome = await sendToDrop(form(true), () => {});
    assert.equal(outcome.sent, true);
    assert.equal(posts.length, 2);
    assert.equal(copies.length, 1);
    assert.equal(copies[0].get("box"), posts[1].get("box"));
    assert.notEqual(posts[0].get("box"), posts[1].get("box"));
    assert.notEqual(posts[0].get("box-public"), posts[1].get("box-public"));
    const { box } = readReplyBlock(await opened(posts[1].get("message")));
    assert.equal(box, posts[1].get("box"));
    assert.equal(Buffer.from(hkdfSync("sha256", Buffer.from(outcome.receipt), Buffer.alloc(0), "scrivlet box id", 16))
      .toString("hex"), box);
  });

  test("taken twice: the drop's refusal, no receipt", async () => {
    const posts = drop(TAKEN, TAKEN);
    assert.deepEqual(await sendToDrop(form(true), () => {}), { failure: { field: "form",
      report: "This receipt is taken already. Reload the page and send again.",
      hint: "Nothing was delivered; what you typed is still here." }, outcome: "Not sent" });
    assert.equal(posts.length, 2);
  });

  test("without replies: the message alone, as it is typed", async () => {
    const posts = drop(SENT);
    assert.deepEqual(await sendToDrop(form(false), () => {}), { sent: true, where: SENT_ENCRYPTED_HERE });
    assert.deepEqual([...posts[0].keys()], ["message"]);
    assert.equal(copies.length, 0);
    assert.equal(await opened(posts[0].get("message")), TEXT.replace(/\n/g, "\r\n"));
  });

  test("a browser that cannot make the key pair: nothing sent, the way without a receipt named", async () => {
    const posts = drop(SENT);
    const generateKey = crypto.subtle.generateKey;
    crypto.subtle.generateKey = async () => {
      throw new Error("no RSA here");
    };
    try {
      assert.deepEqual(await sendToDrop(form(true), () => {}), { failure: NO_RECEIPT, outcome: "Not sent" });
    } finally {
      crypto.subtle.generateKey = generateKey;
    }
    assert.equal(posts.length, 0);
  });
});
