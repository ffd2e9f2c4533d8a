// The page's library under node's test runner: the key line split as the
// preview and the writer's checks split it, the DER reader and writer of RSA
// keys, the room for the text, the key field, the ways of sending a form
// (the server and the drop stood in for by a stub of fetch) and the warning
// on plain HTTP.
//   node --test tests/web/page_parts.test.mjs

import { afterEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { webcrypto } from "node:crypto";
import { readFileSync } from "node:fs";

import { formatKeyLine, keyHexBytes, splitKeyLine } from "../../deploy/www/key-line.js";
import {
  DerFault, bitLength, readElement, rsaPublicKey, subjectPublicKeyInfo,
} from "../../deploy/www/rsa-der.js";
import { counted, roomText, textCount, textRoom } from "../../deploy/www/text-room.js";
import { KeyField, aboutKey, keyLineToSend } from "../../deploy/www/key-field.js";
import { encryptForm, sendToDrop } from "../../deploy/www/sending.js";
import { solves } from "../../deploy/www/work-solver.js";
import { WORK_STARTED } from "../../deploy/www/drop-work.js";
import {
  ENCRYPTED_BY_SERVER, ENCRYPTED_HERE, SENT_ENCRYPTED_BY_SERVER, SENT_ENCRYPTED_HERE, SENT_UNPROTECTED,
  cameOverPlainHttp,
} from "../../deploy/www/where-encrypted.js";
import { BANNER_LINE, CGI_INVALID_KEY } from "../../deploy/www/contract.js";

// Node before 19 keeps Web Crypto out of the global scope.
globalThis.crypto ??= webcrypto;

const keys = new URL("../testdata/keys/", import.meta.url);
const hexOf = (name) => readFileSync(new URL(`${name}.hex`, keys), "utf8").trim();
const pemPath = (name) => new URL(`${name}.pem`, keys).pathname;
const bytes = (...values) => Uint8Array.from(values);

describe("the key line split", () => {
  const cases = [
    ["bare hex", "3082ab", 0, { id: "", hexAt: 0 }],
    ["an ID", "Key:alice:3082", 0, { id: "alice", hexAt: 10 }],
    ["an empty ID", "Key::3082", 0, { id: "", hexAt: 5 }],
    ["the ID ends at the first colon", "Key:a:b:3082", 0, { id: "a", hexAt: 6 }],
    ["a line break kept in the ID", "Key:ac\r\nme:30", 0, { id: "ac\r\nme", hexAt: 11 }],
    ["an ID beyond the basic plane", "Key:😀:30", 0, { id: "😀", hexAt: 7 }],
    ["nothing after the colon", "Key:alice:", 0, { id: "alice", hexAt: 10 }],
    ["a lower-case prefix is hex", "key:alice:30", 0, { id: "", hexAt: 0 }],
    ["no colon after the ID", "Key:alice", 0, null],
    ["the prefix alone", "Key:", 0, null],
    ["white space skipped before the line", "  Key:x:ab", 2, { id: "x", hexAt: 8 }],
    ["white space taken as it comes", "  Key:x:ab", 0, { id: "", hexAt: 0 }],
  ];
  for (const [name, text, from, expected] of cases) {
    test(name, () => assert.deepEqual(splitKeyLine(text, from), expected));
  }
});

describe("the key hex", () => {
  const cases = [
    ["pairs of digits, either case", "30aB0f", [0x30, 0xab, 0x0f]],
    ["anything between the digits skipped", "3 0\r\n8é2-\u00000a", [0x30, 0x82, 0x0a]],
    ["an odd last digit dropped", "30820", [0x30, 0x82]],
    ["nothing", "", []],
  ];
  for (const [name, hex, expected] of cases) {
    test(name, () => assert.deepEqual([...keyHexBytes(hex)], expected));
  }

  test("a key line written from an ID and the DER", () => {
    assert.equal(formatKeyLine("a b", bytes(0x30, 0x0a, 0xff)), "Key:a b:300aff");
    assert.equal(formatKeyLine("", bytes(0x30, 0x0a, 0xff)), "300aff");
  });
});

describe("the DER reader", () => {
  const long128 = [0x30, 0x81, 0x80, ...Array(128).fill(7)];
  const cases = [
    ["a short length", [0x30, 0x03, 1, 2, 3], 0, 5, { tag: 0x30, start: 2, end: 5 }],
    ["an element inside others", [0x30, 0x04, 0x02, 0x02, 1, 2], 2, 6, { tag: 0x02, start: 4, end: 6 }],
    ["an empty content", [0x05, 0x00], 0, 2, { tag: 0x05, start: 2, end: 2 }],
    ["a length of one octet", long128, 0, long128.length, { tag: 0x30, start: 3, end: 131 }],
    ["a length of four octets", [0x04, 0x84, 0, 0, 0, 2, 9, 9], 0, 8, { tag: 0x04, start: 6, end: 8 }],
    ["the tag alone", [0x30], 0, 1, "cut-short"],
    ["content shorter than its length", [0x30, 0x04, 1, 2, 3], 0, 5, "cut-short"],
    ["content beyond the end it must keep to", [0x30, 0x03, 1, 2, 3], 0, 4, "cut-short"],
    ["length octets missing", [0x30, 0x82, 0x01], 0, 3, "cut-short"],
    ["a length of four octets far beyond the bytes", [0x30, 0x84, 0xff, 0xff, 0xff, 0xff, 0], 0, 7, "cut-short"],
    ["an indefinite length", [0x30, 0x80, 0, 0], 0, 4, "malformed"],
    ["a length of five octets", [0x30, 0x85, 0, 0, 0, 0, 1, 0], 0, 8, "malformed"],
  ];
  for (const [name, der, at, end, expected] of cases) {
    test(name, () => {
      if (typeof expected === "object") return assert.deepEqual(readElement(Uint8Array.from(der), at, end), expected);
      assert.throws(() => readElement(Uint8Array.from(der), at, end), (error) => error instanceof DerFault && error.kind === expected);
    });
  }

  test("bit lengths, leading zeros skipped", () => {
    const numbers = [[[], 0], [[0, 0], 0], [[1], 1], [[0, 0x80], 8], [[1, 0], 9], [[0xff, 0xff], 16]];
    for (const [number, bits] of numbers) assert.equal(bitLength(Uint8Array.from(number)), bits, String(number));
  });
});

describe("the DER writer", () => {
  const bytesOfNumber = (number) => {
    const hex = number.toString(16);
    return Uint8Array.from(Buffer.from(hex.padStart(hex.length + (hex.length % 2), "0"), "hex"));
  };
  const numbersOf = (name) => {
    const text = execFileSync("openssl", ["rsa", "-in", pemPath(name), "-noout", "-text", "-modulus"], { encoding: "utf8" });
    return [BigInt("0x" + /^Modulus=([0-9A-F]+)$/m.exec(text)[1]), BigInt(/^publicExponent: (\d+)/m.exec(text)[1])];
  };
  // OpenSSL writes the test keys' hex: lengths of one and two octets,
  // moduli that take a leading zero and one that does not.
  for (const name of ["rsa457", "rsa1024", "rsa2048", "rsa4096"]) {
    test(`the key as OpenSSL writes it: ${name}`, () => {
      const [modulus, exponent] = numbersOf(name);
      const der = subjectPublicKeyInfo(rsaPublicKey(bytesOfNumber(modulus), bytesOfNumber(exponent)));
      assert.equal(Buffer.from(der).toString("hex"), hexOf(name));
    });
  }
});

describe("the room for the text", () => {
  test("the room beside a key line", () => {
    assert.equal(textRoom(1048576, ""), 1048566);
    assert.equal(textRoom(1000, "Key:a:30"), 1000 - "key=Key%3Aa%3A30&data=".length);
  });

  const cases = [
    ["nothing", "", 100, "0 characters, 0% of the room used.", null],
    ["one character", "a", 200, "1 character, 0% of the room used.", null],
    ["a full room", "ab\n", 8, "3 characters, 100% of the room used.", null],
    ["one character over", "ab\n", 7, "1 character too long: shorten the text.",
      { message: "The text is 1 character too long: shorten the text.", hint: "Or send it in parts. Nothing was sent." }],
    ["a letter beyond ASCII over by six", "aПb", 2, "2 characters too long: shorten the text.",
      { message: "The text is 2 characters too long: shorten the text.", hint: "Or send it in parts. Nothing was sent." }],
  ];
  for (const [name, text, room, line, problem] of cases) {
    test(name, () => assert.deepEqual(textCount(text, room), { line, problem }));
  }

  test("numbers as the page writes them", () => {
    assert.equal(counted(1234567, "character"), "1,234,567 characters");
    assert.equal(roomText(1048566), "about 1,000,000 characters");
    assert.equal(roomText(1), "about 1 character");
  });
});

describe("the key field", () => {
  const privatePem = readFileSync(pemPath("rsa1024"), "utf8");

  test("a private key is emptied at once, and its warning stays while the field is empty", () => {
    const field = new KeyField();
    const refused = field.read(privatePem);
    assert.equal(refused.key.problem, "private");
    assert.equal(refused.empty, true);
    assert.deepEqual(field.read(""), { key: refused.key, empty: false });
    assert.equal(field.read("x").key.problem, "not-hex");
    assert.equal(field.read("").key.problem, "empty");
  });

  test("the line sent for what the field holds", () => {
    const hex = hexOf("rsa1024");
    assert.equal(keyLineToSend(` Key:a:${hex.slice(0, 64)}\n${hex.slice(64)} \n`, false), `Key:a:${hex}`);
    assert.equal(keyLineToSend(" no key \n", false), "no key");
    assert.equal(keyLineToSend(" kept as it is ", true), " kept as it is ");
  });

  test("what the page says of a key", () => {
    const field = new KeyField();
    assert.equal(aboutKey(field.read(hexOf("rsa2048")).key), "Only the holder of this key can read the message (key length: 2048 bits).");
    assert.equal(aboutKey(field.read(`Key:bob:${hexOf("rsa1024")}`).key),
      "Only bob can read the message (key length: 1024 bits). Keys shorter than 2048 bits are no longer safe.");
  });
});

describe("sending a form", () => {
  const realFetch = globalThis.fetch;
  let posts;
  let challenges;
  // The server's side: records each request and answers with `status`,
  // `text` and `headers`; a request for a challenge with `challenge`
  // (by default a drop that asks for no work).
  function serve(status, text, headers = {}, challenge = [200, '{"challenge":"","work":0}']) {
    posts = [];
    challenges = [];
    globalThis.fetch = async (url, options) => {
      const asked = options.body === "challenge=new";
      (asked ? challenges : posts).push({ url, body: options.body, accept: options.headers.Accept });
      const [answerStatus, answerText] = asked ? challenge : [status, text];
      return { status: answerStatus, text: async () => answerText,
        headers: { get: (name) => headers[name] ?? null } };
    };
  }
  afterEach(() => {
    globalThis.fetch = realFetch;
  });
  const keyLine = `Key:acme:${hexOf("rsa2048")}`;
  const form = (writesLocally, line = keyLine) =>
    ({ action: "/post-here", keyLine: line, text: "a b\n", host: "example.org", writesLocally });

  test("written in the browser: nothing is posted", async () => {
    serve(500, "");
    const outcome = await encryptForm(form(true));
    assert.equal(outcome.where, ENCRYPTED_HERE);
    assert.match(outcome.message, new RegExp(`^${BANNER_LINE}\nAvailable from example\\.org\nID:acme\n\n\\*`));
    assert.deepEqual(posts, []);
  });

  test("a key the program refuses: its answer, nothing posted", async () => {
    serve(500, "");
    const outcome = await encryptForm(form(true, "Key:acme"));
    assert.equal(outcome.outcome, "Not encrypted");
    assert.equal(outcome.failure.field, "key");
    assert.equal(outcome.failure.report, CGI_INVALID_KEY);
    assert.deepEqual(posts, []);
  });

  test("encrypted by the server: the form body posted, the message shown", async () => {
    serve(200, "the message\n__OK__\n");
    assert.deepEqual(await encryptForm(form(false)), { message: "the message\n", where: ENCRYPTED_BY_SERVER });
    assert.deepEqual(posts, [{ url: "/post-here", body: `key=${encodeURIComponent(keyLine)}&data=a+b%0D%0A`, accept: undefined }]);
  });

  test("the server's report on a field", async () => {
    serve(200, "You must provide some data to encrypt in parameter 'data'\n");
    const outcome = await encryptForm(form(false));
    assert.equal(outcome.outcome, "Not encrypted");
    assert.equal(outcome.failure.field, "data");
  });

  test("a server out of reach", async () => {
    globalThis.fetch = async () => {
      throw new TypeError("network");
    };
    const outcome = await encryptForm(form(false));
    assert.equal(outcome.failure.report, "The server could not be reached.");
  });

  test("to a drop, written here: the message posted, nothing kept", async () => {
    serve(200, '{"sent":true,"text":"Sent."}');
    const said = [];
    const outcome = await sendToDrop(form(true), (text) => said.push(text));
    assert.deepEqual(outcome, { sent: true, where: SENT_ENCRYPTED_HERE });
    assert.deepEqual(said, ["Sending…"]);
    assert.deepEqual(challenges, [{ url: "/post-here", body: "challenge=new", accept: "application/json" }]);
    assert.equal(posts.length, 1);
    assert.equal(posts[0].accept, "application/json");
    const message = new URLSearchParams(posts[0].body).get("message");
    assert.match(message, new RegExp(`^${BANNER_LINE}\nAvailable from example\\.org\nID:acme\n\n\\*`));
    assert.ok(!posts[0].body.includes("data="));
  });

  test("to a drop, not written here: the text posted", async () => {
    serve(200, '{"sent":true,"text":"Sent."}');
    assert.deepEqual(await sendToDrop(form(false), () => {}), { sent: true, where: SENT_ENCRYPTED_BY_SERVER });
    assert.equal(posts[0].body, "data=a+b%0D%0A");
  });

  test("to a drop that asks for work: the solved challenge posted before the text", async () => {
    const challenge = "64.1797545412.0123456789abcdef0123456789abcdef." + "cd".repeat(32);
    serve(200, '{"sent":true,"text":"Sent."}', {}, [200, `{"challenge":"${challenge}","work":64}`]);
    const said = [];
    const progress = [];
    assert.deepEqual(await sendToDrop(form(false), (text) => said.push(text), (percent) => progress.push(percent)),
      { sent: true, where: SENT_ENCRYPTED_BY_SERVER });
    const fields = new URLSearchParams(posts[0].body);
    assert.deepEqual([...fields.keys()], ["challenge", "work", "data"]);
    assert.equal(fields.get("challenge"), challenge);
    assert.ok(solves(challenge, 64, fields.get("work")));
    // The status line says once that the work started; the bar hears the rest.
    assert.deepEqual(said, [WORK_STARTED, "Sending…"]);
    assert.equal(progress[0], 0);
    assert.equal(progress.at(-1), null);
    assert.ok(progress.slice(0, -1).every((p, i, all) => p >= 0 && p <= 99 && (i === 0 || p >= all[i - 1])), progress);
  });

  test("over plain HTTP from another machine: the text posted, and said to have travelled unprotected", async () => {
    serve(200, '{"sent":true,"text":"Sent."}');
    assert.deepEqual(await sendToDrop({ ...form(false), unprotected: true }, () => {}),
      { sent: true, where: SENT_UNPROTECTED });
    assert.equal(posts[0].body, "data=a+b%0D%0A");
  });

  test("to a drop whose hour is full: no work, nothing posted, when to try again", async () => {
    serve(500, "", { "Retry-After": "60" }, [429, '{"sent":false,"text":"Full."}']);
    assert.deepEqual(await sendToDrop(form(false), () => {}), { failure: { field: "form", report: "Full.",
      hint: "Nothing was delivered; what you typed is still here. Try again in 1 minute." }, outcome: "Not sent" });
    assert.deepEqual(posts, []);
  });

  test("to a drop that refuses, with when to try again", async () => {
    serve(429, '{"sent":false,"text":"Full."}', { "Retry-After": "719" });
    const outcome = await sendToDrop(form(false), () => {});
    assert.deepEqual(outcome, { failure: { field: "form", report: "Full.",
      hint: "Nothing was delivered; what you typed is still here. Try again in 12 minutes." }, outcome: "Not sent" });
  });

  test("to a drop, a key the program refuses: nothing posted", async () => {
    serve(500, "");
    const outcome = await sendToDrop(form(true, "Key:acme"), () => {});
    assert.equal(outcome.outcome, "Not sent");
    assert.equal(outcome.failure.report, CGI_INVALID_KEY);
    assert.deepEqual(posts, []);
  });
});

describe("the warning on plain HTTP", () => {
  const cases = [
    ["https:", "example.org", false],
    ["http:", "example.org", true],
    ["http:", "localhost", false],
    ["http:", "app.localhost", false],
    ["http:", "127.0.0.1", false],
    ["http:", "127.1.2.3", false],
    ["http:", "[::1]", false],
    ["http:", "127.0.0.1.example.org", true],
  ];
  for (const [protocol, hostname, warned] of cases) {
    test(`${protocol}//${hostname}`, () => assert.equal(cameOverPlainHttp({ protocol, hostname }), warned));
  }
});
