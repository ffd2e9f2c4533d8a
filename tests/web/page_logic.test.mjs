// The form page's own logic under node's test runner: reading a pasted key,
// counting the form body as the server does, reading the program's answer
// and the drop's.
// Keys come from the test key pairs; OpenSSL's command line writes the PEM
// forms independently of the page.
//   node --test tests/web/page_logic.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

import { readKeyText, describeKey } from "../../deploy/www/key-text.js";
import { encodedSize, measure, charactersOver, aboutCharacters, formBody, formBodySize } from "../../deploy/www/form-size.js";
import { readAnswer } from "../../deploy/www/answer.js";
import { readDropAnswer, dropBody } from "../../deploy/www/drop-answer.js";
import { EMPTY_TEXT, isEmptyText } from "../../deploy/www/empty-text.js";

const keys = new URL("../testdata/keys/", import.meta.url);
const hexOf = (name) => readFileSync(new URL(`${name}.hex`, keys), "utf8").trim();
const pemPath = (name) => new URL(`${name}.pem`, keys).pathname;
const openssl = (...args) => execFileSync("openssl", args, { encoding: "utf8" });
const opensslHex = (...args) => execFileSync("openssl", args).toString("hex");

// A P-256 public key (DER SubjectPublicKeyInfo) from OpenSSL.
const EC_KEY_HEX = "3059301306072a8648ce3d020106082a8648ce3d03010703420004367c9301d22e47de6710551cfb2ca2d7" +
  "fc9b6d7ad1a5aceb8d05266542b3c7c3110633c9214c4048325781bad7866a69751fd3fe110a4d26e721ad72e592dfcf";

// A SubjectPublicKeyInfo for an RSA modulus and exponent of the given
// lengths in bytes: the page reads only the structure and the lengths.
function rsaKeyHex(modulusBytes, exponentBytes) {
  const length = (n) => (n < 0x80 ? [n] : n < 0x100 ? [0x81, n] : [0x82, n >> 8, n & 0xff]);
  const element = (tag, content) => [tag, ...length(content.length), ...content];
  const integer = (bytes) => element(0x02, [0x00, ...Array(bytes).fill(0xc5)]);
  const rsaKey = element(0x30, [...integer(modulusBytes), ...integer(exponentBytes)]);
  const algorithm = element(0x30, [0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00]);
  return Buffer.from(element(0x30, [...algorithm, ...element(0x03, [0x00, ...rsaKey])])).toString("hex");
}

// The hex cut into lines of 64 digits, as a mail program wraps a long line.
const wrapped = (hex, lineEnd) => hex.match(/.{1,64}/g).join(lineEnd);

describe("a key that can be used", () => {
  const cases = [
    ["a bare key line", hexOf("rsa2048"), { line: hexOf("rsa2048"), id: "", modulusBits: 2048, weak: false, converted: false }],
    ["a key line with an ID", `Key:alice:${hexOf("rsa2048")}`, { line: `Key:alice:${hexOf("rsa2048")}`, id: "alice", modulusBits: 2048, weak: false, converted: false }],
    ["an empty ID", `Key::${hexOf("rsa1024")}`, { line: `Key::${hexOf("rsa1024")}`, id: "", modulusBits: 1024, weak: true, converted: false }],
    ["surrounding white space", ` \r\n\tKey:a b:${hexOf("rsa1024")}\r\n `, { line: `Key:a b:${hexOf("rsa1024")}`, id: "a b", modulusBits: 1024, weak: true, converted: false }],
    ["upper-case hex kept as typed", hexOf("rsa1024").toUpperCase(), { line: hexOf("rsa1024").toUpperCase(), id: "", modulusBits: 1024, weak: true, converted: false }],
    ["the smallest usable key", hexOf("rsa457"), { line: hexOf("rsa457"), id: "", modulusBits: 457, weak: true, converted: false }],
    ["a PEM public key", openssl("pkey", "-in", pemPath("rsa2048"), "-pubout"), { line: hexOf("rsa2048"), id: "", modulusBits: 2048, weak: false, converted: true }],
    ["a PEM RSA public key (PKCS #1)", openssl("rsa", "-in", pemPath("rsa1024"), "-RSAPublicKey_out"), { line: hexOf("rsa1024"), id: "", modulusBits: 1024, weak: true, converted: true }],
    ["the largest key", rsaKeyHex(2048, 3), { line: rsaKeyHex(2048, 3), id: "", modulusBits: 16384, weak: false, converted: false }],
    ["a long exponent with a 3072-bit modulus", rsaKeyHex(384, 9), { line: rsaKeyHex(384, 9), id: "", modulusBits: 3072, weak: false, converted: false }],
    ["a 64-bit exponent with a larger modulus", rsaKeyHex(385, 8), { line: rsaKeyHex(385, 8), id: "", modulusBits: 3080, weak: false, converted: false }],
    ["a PKCS #1 key line", `Key:bob:${hexOf("rsa1024-pkcs1")}`, { line: `Key:bob:${hexOf("rsa1024")}`, id: "bob", modulusBits: 1024, weak: true, converted: true }],
    ["a key line a mail program wrapped", `Key:acme:${wrapped(hexOf("rsa2048"), "\r\n")}\r\n`, { line: `Key:acme:${hexOf("rsa2048")}`, id: "acme", modulusBits: 2048, weak: false, converted: false }],
    ["bare hex wrapped with spaces and tabs", ` ${wrapped(hexOf("rsa1024"), " \t")}`, { line: hexOf("rsa1024"), id: "", modulusBits: 1024, weak: true, converted: false }],
    ["hex wrapped right after the ID", `Key:acme:\n${hexOf("rsa2048")}`, { line: `Key:acme:${hexOf("rsa2048")}`, id: "acme", modulusBits: 2048, weak: false, converted: false }],
  ];
  for (const [name, pasted, expected] of cases) {
    test(name, () => assert.deepEqual(readKeyText(pasted), { ok: true, ...expected }));
  }

  test("what the page shows about it", () => {
    assert.equal(describeKey(readKeyText(`Key:acme:${hexOf("rsa3072")}`)), "Only acme can read the message (key length: 3072 bits).");
    assert.equal(describeKey(readKeyText(hexOf("rsa457"))), "Only the holder of this key can read the message (key length: 457 bits).");
  });
});

describe("a key that is refused", () => {
  const good = hexOf("rsa2048");
  const privateDerHex = opensslHex("pkey", "-in", pemPath("rsa1024"), "-outform", "DER");
  const privatePkcs1Hex = opensslHex("rsa", "-in", pemPath("rsa1024"), "-outform", "DER", "-traditional");
  const cases = [
    ["nothing", " \n\t ", "empty", "Paste the recipient's public key."],
    ["a PEM private key", readFileSync(pemPath("rsa1024"), "utf8"), "private",
      "This is a private key. It was not sent, and the key box has been emptied."],
    ["a traditional PEM private key", openssl("rsa", "-in", pemPath("rsa1024"), "-traditional"), "private",
      "This is a private key. It was not sent, and the key box has been emptied."],
    ["a bare mention of a private key", "my PRIVATE KEY", "private",
      "This is a private key. It was not sent, and the key box has been emptied."],
    ["a private key in hex (PKCS #8)", `Key:me:${privateDerHex}`, "private",
      "This is a private key. It was not sent, and the key box has been emptied."],
    ["a private key in hex (PKCS #1)", privatePkcs1Hex, "private",
      "This is a private key. It was not sent, and the key box has been emptied."],
    ["an ID without its colon", "Key:alice", "no-colon", "The key line has no ':' after the key ID."],
    ["an ID without a key", "Key:alice:", "no-hex", 'The key line names the key "alice" but holds no key after it.'],
    ["a lower-case prefix", `key:alice:${good}`, "not-hex",
      'The key holds "k" at character 1, where only hexadecimal digits belong.'],
    ["a stray sign in a wrapped key, counted in what was pasted", `  Key:acme:${good.slice(0, 64)}\n${good.slice(64, 100)}-${good.slice(100)}`,
      "not-hex", 'The key holds "-" at character 113, where only hexadecimal digits belong.'],
    ["a stray letter after an ID beyond the basic plane", `Key:😀:${good.slice(0, 10)}g${good.slice(10)}`, "not-hex",
      'The key holds "g" at character 17, where only hexadecimal digits belong.'],
    ["a wrapped key with a digit missing", wrapped(good.slice(0, -1), "\n"), "odd-length",
      "The key has an odd number of hexadecimal digits."],
    ["an odd number of digits", good.slice(0, -1), "odd-length", "The key has an odd number of hexadecimal digits."],
    ["a key cut short", good.slice(0, -2), "cut-short", "The key is cut short: it ends before its own length says."],
    ["a key cut to its first bytes", good.slice(0, 10), "cut-short", "The key is cut short: it ends before its own length says."],
    ["bytes after the key", `${good}00`, "not-a-key", "These hexadecimal digits are not a public key."],
    ["hex that is no key", "0123456789abcdef", "not-a-key", "These hexadecimal digits are not a public key."],
    ["an elliptic-curve key", EC_KEY_HEX, "not-rsa", "This is not an RSA key."],
    ["a key too small to carry a message", hexOf("rsa456"), "too-small",
      "This key is too small (456 bits): a message needs at least 457."],
    ["a key too large", rsaKeyHex(2049, 3), "too-large", "This key is too large (16392 bits): Scrivlet takes at most 16384."],
    ["a long exponent with a modulus over 3072 bits", rsaKeyHex(385, 9), "exponent-too-long",
      "This key's public exponent is too long (72 bits): Scrivlet takes at most 64 for a modulus longer than 3072 bits."],
    ["a PEM block of another kind", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", "pem-type",
      'This is a PEM "CERTIFICATE", not a public key.'],
    ["a PEM key without its end line", openssl("pkey", "-in", pemPath("rsa1024"), "-pubout").split("-----END")[0],
      "pem-damaged", "This PEM key is incomplete."],
    ["a PEM key with a damaged line", "-----BEGIN PUBLIC KEY-----\nMIIB!IjAN\n-----END PUBLIC KEY-----", "pem-damaged",
      "This PEM key is damaged: its lines are not base64."],
  ];
  for (const [name, pasted, problem, message] of cases) {
    test(name, () => {
      const read = readKeyText(pasted);
      assert.equal(read.ok, false);
      assert.equal(read.problem, problem);
      assert.equal(read.message, message);
      assert.ok(read.hint.length > 0);
    });
  }
});

describe("the form body as the server counts it", () => {
  const key = `Key:alice:${hexOf("rsa1024")}`;
  const texts = [
    ["plain letters", "Hello world"],
    ["characters kept as they are", "*-._"],
    ["signs that are encoded", "~!'()&=+%/?#"],
    ["line breaks of every kind", "a\nb\r\nc\rd\n\n"],
    ["letters beyond ASCII", "Grüße, Ærø, Ελλάδα, Привет, 日本語"],
    ["characters beyond the basic plane", "😀𝄞"],
    ["a lone surrogate", "a\ud800b"],
    ["a NUL byte and a tab", "\u0000\t"],
    ["nothing", ""],
  ];
  for (const [name, text] of texts) {
    test(name, () => assert.equal(formBodySize(key, text), formBody(key, text).length));
  }

  test("the exact body", () => {
    assert.equal(formBody("Key:a:3082", "x y\n&=é"), "key=Key%3Aa%3A3082&data=x+y%0D%0A%26%3D%C3%A9");
  });

  test("a letter beyond ASCII costs six bytes, a line break six", () => {
    assert.equal(encodedSize("П".repeat(180000)), 1080000);
    assert.equal(encodedSize("a".repeat(1000000)), 1000000);
    assert.equal(encodedSize("\n"), 6);
  });
});

describe("the text in characters, as the visitor counts it", () => {
  const cases = [
    ["plain letters", "Hello world", 11],
    ["each kind of line break is one character", "a\nb\r\nc\rd", 7],
    ["a character beyond the basic plane is one", "😀𝄞", 2],
    ["letters beyond ASCII", "Grüße, Привет, 日本語", 18],
    ["nothing", "", 0],
  ];
  for (const [name, text, characters] of cases) {
    test(name, () => assert.deepEqual(measure(text), { characters, size: formBody("", text).length - "key=&data=".length }));
  }

  // The characters to cut from the end: every cut is the shortest that
  // brings the body within the excess, checked against the encoded body.
  const texts = ["abc", "aП\r\nb😀", "\n\n\n", "x😀😀", "Привет, мир!\nabc"];
  for (const text of texts) {
    test(`characters over the room in ${JSON.stringify(text)}`, () => {
      const points = [...text.replace(/\r\n/g, "\n")];
      const full = encodedSize(text);
      for (let excess = 1; excess <= full; excess++) {
        const cut = charactersOver(text, excess);
        assert.ok(full - encodedSize(points.slice(0, points.length - cut).join("")) >= excess, `${excess}: ${cut}`);
        assert.ok(full - encodedSize(points.slice(0, points.length - cut + 1).join("")) < excess, `${excess}: ${cut}`);
      }
    });
  }

  test("a room as the page states it", () => {
    const rooms = [[1048566, 1000000], [1047966, 1000000], [123456, 120000], [99, 99], [0, 0], [-5, 0]];
    for (const [room, about] of rooms) assert.equal(aboutCharacters(room), about, String(room));
  });
});

describe("the program's answer", () => {
  const message = "Scrivlet Encoder/Decoder Version: 1.6\n*\n";
  const cases = [
    ["a message", 200, `${message}__OK__\n`, { ok: true, message }],
    ["a rejected key", 200, "The public key appears to be in an invalid format.\n", "key"],
    ["a failed encryption", 200, "Encryption process failed\n", "key"],
    ["no key field", 200, "You must provide the public key in parameter 'key'\n", "key"],
    ["no data field", 200, "You must provide some data to encrypt in parameter 'data'\n", "data"],
    ["no memory for the request", 200, "Not enough memory for this request\n", "form"],
    ["a body cut short", 200, "Input failed after 12 bytes\n", "form"],
    ["__OK__ without a message", 200, "__OK__\n", "form"],
    ["an empty answer", 200, "", "form"],
  ];
  for (const [name, status, text, expected] of cases) {
    test(name, () => {
      const answer = readAnswer(status, text);
      if (typeof expected === "object") return assert.deepEqual(answer, expected);
      assert.equal(answer.ok, false);
      assert.equal(answer.field, expected);
      assert.equal(answer.report, text.split("\n")[0] || "The server sent an empty answer.");
    });
  }

  test("a body too large for the server", () => {
    assert.deepEqual(readAnswer(413, "<html>"), { ok: false, field: "data",
      report: "The server refused the text: it is too large.", hint: "Shorten the text, or send it in parts." });
  });

  test("a server error", () => {
    const answer = readAnswer(500, "<html>");
    assert.equal(answer.field, "form");
    assert.equal(answer.report, "The server could not encrypt the text (error 500).");
  });
});

describe("the drop's answer and the body posted to it", () => {
  const NOTHING_SENT = "Nothing was delivered; what you typed is still here.";
  const FULL = "Too many messages have been sent here in the last hour.";
  const full = `{"sent":false,"text":"${FULL}"}`;
  const cases = [
    ["delivered", 200, '{"sent":true,"text":"Sent."}', null, { sent: true }],
    ["refused by the drop, with its reason", 400, '{"sent":false,"text":"The form arrived incomplete."}', null,
      { sent: false, report: "The form arrived incomplete.", hint: NOTHING_SENT }],
    ["a full hour without Retry-After", 429, full, null, { sent: false, report: FULL, hint: NOTHING_SENT }],
    ["a full hour, a second to wait", 429, full, "1",
      { sent: false, report: FULL, hint: `${NOTHING_SENT} Try again in 1 minute.` }],
    ["a full hour, a minute to wait", 429, full, "60",
      { sent: false, report: FULL, hint: `${NOTHING_SENT} Try again in 1 minute.` }],
    ["a full hour, 61 seconds to wait", 429, full, "61",
      { sent: false, report: FULL, hint: `${NOTHING_SENT} Try again in 2 minutes.` }],
    ["a full hour, an hour to wait", 429, full, "3600",
      { sent: false, report: FULL, hint: `${NOTHING_SENT} Try again in 60 minutes.` }],
    ["Retry-After as a date is left unread", 429, full, "Wed, 16 Dec 2026 20:00:00 GMT",
      { sent: false, report: FULL, hint: NOTHING_SENT }],
    ["the web server's own 503 page with Retry-After", 503, "<html>503</html>", "120",
      { sent: false, report: "The server could not take the message (error 503).",
        hint: `${NOTHING_SENT} Try again in 2 minutes.` }],
    ["the web server's own 413 page", 413, "<html>413</html>", null,
      { sent: false, report: "The server refused the text: it is too large.",
        hint: "Shorten the text, or send it in parts." }],
    ["the web server's own 504 page", 504, "<html>504</html>", null,
      { sent: false, report: "The server could not take the message (error 504).", hint: `${NOTHING_SENT} Try again in a moment.` }],
    ["its answer with a direction override and a control character, escaped", 400,
      '{"sent":false,"text":"Refused \\u202etxt.exe \\u001b[2J\\u00e9"}', null,
      { sent: false, report: "Refused \\xe2\\x80\\xaetxt.exe \\x1b[2J\u00e9", hint: NOTHING_SENT }],
    ["JSON that is not the drop's", 200, '{"sent":"yes"}', null,
      { sent: false, report: "The server could not take the message (error 200).", hint: `${NOTHING_SENT} Try again in a moment.` }],
  ];
  for (const [name, status, text, retryAfter, expected] of cases) {
    test(name, () => assert.deepEqual(readDropAnswer(status, text, retryAfter), expected));
  }
  test("a message travels as it is, one field", () => {
    assert.equal(dropBody("message", "ID:a b\n+/=\n"), "message=ID%3Aa+b%0A%2B%2F%3D%0A");
  });
  test("a text travels as a form sends it: line breaks as CR LF", () => {
    assert.equal(dropBody("data", "a&b\nc\r\nd"), "data=a%26b%0D%0Ac%0D%0Ad");
  });
});

describe("a drop's page refuses a text with nothing in it, in the drop's words", () => {
  test("says what the drop says of an empty text", () => {
    assert.deepEqual(EMPTY_TEXT,
      { message: "There is no text to send. Type your message, then send it.", hint: "Nothing was sent." });
  });
  const cases = [
    ["nothing", "", true],
    ["spaces", "   ", true],
    ["tabs and line breaks", "\t\r\n\n", true],
    ["a no-break space", "\u00a0", true],
    ["one letter", "a", false],
    ["a letter among spaces", "  a\n", false],
    ["a full stop", ".", false],
  ];
  for (const [name, text, empty] of cases) {
    test(name, () => assert.equal(isEmptyText(text), empty));
  }
});
