// The page's own message writer under node's test runner, proved against
// two independent writers and two openers:
//  - OpenSSL's command line (tests/open/openssl-message.sh) writes the same
//    text with the same message key, IV and second: every block but the
//    randomised key block must match byte for byte, and OpenSSL must open
//    the key block to that message key;
//  - the program itself in CGI mode writes the same form: the message key,
//    IV and second read back from its message, the page's message must be
//    the program's, byte for byte, and each key field must meet the same
//    answer from both;
//  - the program's opener reads the page's messages back to the bytes a
//    browser posts.
// The programs come from the build, named by the environment:
//   SCRIVLET=... SCRIVLET_OPEN=... SCRIVLET_DISTRIBUTION_HOST=... \
//     node --test tests/web/message_writer.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, execFileSync, spawnSync } from "node:child_process";
import { createHash, webcrypto } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

import { KeyRefusal, canEncryptLocally, writeMessage } from "../../deploy/www/message-writer.js";
import { md5, md5Hex } from "../../deploy/www/md5.js";
import { readPostedKey } from "../../deploy/www/key-checks.js";

// Node before 19 (Debian 12 ships 18) keeps Web Crypto out of the global
// scope, where browsers and the module find it.
globalThis.crypto ??= webcrypto;

const { SCRIVLET, SCRIVLET_OPEN, SCRIVLET_DISTRIBUTION_HOST } = process.env;
const keys = new URL("../testdata/keys/", import.meta.url);
const opensslMessageScript = new URL("../open/openssl-message.sh", import.meta.url).pathname;
const hexOf = (name) => readFileSync(new URL(`${name}.hex`, keys), "utf8").trim();
const pemPath = (name) => new URL(`${name}.pem`, keys).pathname;
const bytesOfHex = (hex) => Uint8Array.from(Buffer.from(hex, "hex"));

const work = mkdtempSync(join(tmpdir(), "message-writer-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
let fileCount = 0;
function tempFile(content) {
  const path = join(work, `file${fileCount++}`);
  writeFileSync(path, content);
  return path;
}

const FIXED = {
  messageKey: bytesOfHex("00112233445566778899aabbccddeeff"),
  iv: bytesOfHex("f0e1d2c3b4a5968778695a4b3c2d1e0f"),
  seconds: 1765843200,
};
const OPENSSL_HOST = "openssl.example";

// What a browser posts for a form field: line breaks as CR LF, UTF-8.
const posted = (text) => Buffer.from(text.replace(/\r\n|\r|\n/g, "\r\n"), "utf8");

// A message's header lines, its key block (base64 lines) and the rest.
function splitMessage(message) {
  const match = /^([^]*?\n\n)\*([A-Za-z0-9+/=\n]*)(\*[^]*)$/.exec(message);
  assert.ok(match, `not a message:\n${message.slice(0, 500)}`);
  return { head: match[1], keyBlock: match[2], rest: match[3] };
}

const run = promisify(execFile);
// Runs a command with `input` on its standard input; resolves to its output.
function runWithInput(command, args, input, options = {}) {
  const child = run(command, args, { maxBuffer: 1 << 24, encoding: "buffer", ...options });
  child.child.stdin.end(input);
  return child.then(({ stdout }) => stdout);
}

async function openKeyBlock(keyBlock, keyName) {
  const key = await runWithInput("openssl", [
    "pkeyutl", "-decrypt", "-inkey", pemPath(keyName),
    "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1", "-pkeyopt", "rsa_mgf1_md:sha1",
  ], Buffer.from(keyBlock, "base64"));
  return key.toString("hex");
}

async function opensslMessage(keyName, text, keyId) {
  const { stdout } = await run("bash", [
    opensslMessageScript, pemPath(keyName), tempFile(posted(text)), keyId, String(FIXED.seconds),
    Buffer.from(FIXED.messageKey).toString("hex"), Buffer.from(FIXED.iv).toString("hex"),
  ], { encoding: "utf8", maxBuffer: 1 << 24 });
  return stdout;
}

// The program's CGI answer to a POSTed form.
function programAnswer(keyField, text) {
  const body = new URLSearchParams({ key: posted(keyField).toString(), data: posted(text).toString() }).toString();
  const result = spawnSync(SCRIVLET, [], {
    input: body,
    env: { REQUEST_METHOD: "POST", CONTENT_LENGTH: String(Buffer.byteLength(body)) },
    maxBuffer: 1 << 24,
  });
  assert.equal(result.error, undefined);
  const answer = result.stdout.toString();
  const header = "Content-type: text/plain\n\n";
  assert.ok(answer.startsWith(header), answer);
  return answer.slice(header.length);
}

// The page's verdict on a key field: "accepted", or the refusal's answer.
async function pageVerdict(keyField) {
  try {
    await writeMessage(keyField, "x", OPENSSL_HOST, FIXED);
    return "accepted";
  } catch (error) {
    if (error instanceof KeyRefusal) return error.message;
    throw error;
  }
}

function programVerdict(keyField) {
  const answer = programAnswer(keyField, "x");
  return answer.endsWith("\n*\n__OK__\n") ? "accepted" : answer.replace(/\n$/, "");
}

test("the environment names the programs", () => {
  assert.ok(SCRIVLET && SCRIVLET_OPEN && SCRIVLET_DISTRIBUTION_HOST, "SCRIVLET, SCRIVLET_OPEN and SCRIVLET_DISTRIBUTION_HOST");
  assert.equal(canEncryptLocally(), true);
});

describe("MD5", () => {
  // RFC 1321, appendix A.5.
  const suite = [
    ["", "D41D8CD98F00B204E9800998ECF8427E"],
    ["a", "0CC175B9C0F1B6A831C399E269772661"],
    ["abc", "900150983CD24FB0D6963F7D28E17F72"],
    ["message digest", "F96B697D7CB7938D525A2F31AAF161D0"],
    ["abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"],
    ["ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"],
    ["1234567890".repeat(8), "57EDF4A22BE3C955AC49DA2E2107B67A"],
  ];
  for (const [text, digest] of suite) {
    test(`RFC 1321: "${text}"`, () => assert.equal(md5Hex(new TextEncoder().encode(text)), digest));
  }

  test("every length around the block and length-field boundaries, and a view into a larger buffer", () => {
    const buffer = Uint8Array.from({ length: 300 }, (_, i) => (i * 37 + 11) & 0xff);
    for (let size = 0; size <= 200; size++) {
      const bytes = buffer.subarray(7, 7 + size);
      assert.equal(Buffer.from(md5(bytes)).toString("hex"), createHash("md5").update(bytes).digest("hex"), `${size} bytes`);
    }
  });
});

// Each case waits mostly on OpenSSL's processes: a few run at once.
const concurrent = { concurrency: 4 };

describe("the same blocks as OpenSSL's command line writes", concurrent, () => {
  const ascii = (size) => "The quick brown fox jumps over the lazy dog. ".repeat(Math.ceil(size / 45) + 1).slice(0, size);
  // Lines of 62 characters and a line feed: 1 MiB once posted with CR LF.
  const mebibyte = (ascii(62) + "\n").repeat(16384);
  const cases = [
    ...[0, 1, 16, 17, 18, 31, 32, 33, 4096].map((size) => [`${size} bytes`, ascii(size)]),
    ["several scripts", "Zoë, façade, naïve, Ærø; Съешь же ещё этих мягких булок; 敏捷的棕色狐狸; 🦊🐶🎉 done.\n"],
    ["line breaks of every kind, posted as CR LF", "first\nsecond\r\nthird\rfourth\n\n\r\r\n"],
    ["1 MiB", mebibyte],
  ];
  for (const [name, text] of cases) {
    test(name, async () => {
      const [mine, theirs] = (await Promise.all([
        writeMessage(`Key:acme:${hexOf("rsa2048")}`, text, OPENSSL_HOST, FIXED),
        opensslMessage("rsa2048", text, "acme"),
      ])).map(splitMessage);
      assert.equal(mine.head, theirs.head);
      assert.equal(mine.rest.length, theirs.rest.length);
      assert.ok(mine.rest === theirs.rest, "the IV, text, fingerprint and date blocks differ");
      assert.equal(mine.keyBlock.length, theirs.keyBlock.length);
      assert.equal(await openKeyBlock(mine.keyBlock, "rsa2048"), Buffer.from(FIXED.messageKey).toString("hex"));
    });
  }
  test("the long text posts as 1 MiB", () => assert.equal(posted(mebibyte).length, 1 << 20));

  for (const [name, keyName] of [["the smallest key", "rsa457"], ["a 4096-bit key", "rsa4096"]]) {
    test(`${name}, bare`, async () => {
      const [mine, theirs] = (await Promise.all([
        writeMessage(hexOf(keyName), "A text for a bare key.", OPENSSL_HOST, FIXED),
        opensslMessage(keyName, "A text for a bare key.", ""),
      ])).map(splitMessage);
      assert.equal(mine.head, theirs.head);
      assert.equal(mine.rest, theirs.rest);
      assert.equal(await openKeyBlock(mine.keyBlock, keyName), Buffer.from(FIXED.messageKey).toString("hex"));
    });
  }
});

// The message key, IV and second inside a message the program wrote.
async function secretsOf(message, keyName) {
  const { keyBlock, rest } = splitMessage(message);
  const messageKey = bytesOfHex(await openKeyBlock(keyBlock, keyName));
  const iv = Uint8Array.from(Buffer.from(/^\*([^*]*)/.exec(rest)[1], "base64"));
  const dateBlock = /\n\*[0-9A-F]{32}\n\*([^*]*)\*\n$/.exec(rest)[1];
  const stamp = (await runWithInput("openssl", [
    "enc", "-d", "-aes-128-cbc", "-K", Buffer.from(messageKey).toString("hex"), "-iv", Buffer.from(iv).toString("hex"),
  ], Buffer.from(dateBlock, "base64"))).toString();
  const seconds = Number(/^dt=(\d+),$/.exec(stamp)[1]);
  return { messageKey, iv, seconds };
}

describe("the program's own message, byte for byte", concurrent, () => {
  const cases = [
    ["an empty text, a key with an ID", "rsa2048", `Key:acme:${hexOf("rsa2048")}`, ""],
    ["several scripts and line breaks, a bare key", "rsa3072", hexOf("rsa3072"),
      "Grüße aus Köln!\nПривет, мир.\n你好，世界。\r\n👋🏽 — end"],
    ["4096 bytes, a key ID of several scripts", "rsa4096", `Key:Zoë ключ 鍵 🔑:${hexOf("rsa4096")}`, "0123456789abcdef".repeat(256)],
  ];
  for (const [name, keyName, keyField, text] of cases) {
    test(name, async () => {
      const answer = programAnswer(keyField, text);
      assert.ok(answer.endsWith("*\n__OK__\n"), answer);
      const program = answer.slice(0, -"__OK__\n".length);
      const secrets = await secretsOf(program, keyName);
      const mine = await writeMessage(keyField, text, SCRIVLET_DISTRIBUTION_HOST, secrets);
      const programParts = splitMessage(program);
      const myParts = splitMessage(mine);
      assert.equal(myParts.head, programParts.head);
      assert.equal(myParts.rest, programParts.rest);
      assert.equal(myParts.keyBlock.length, programParts.keyBlock.length);
      assert.equal(await openKeyBlock(myParts.keyBlock, keyName), Buffer.from(secrets.messageKey).toString("hex"));
    });
  }
});

describe("the program's opener reads the page's message", () => {
  const cases = [
    ["a short text, padded as the program pads", "rsa2048", `Key:acme:${hexOf("rsa2048")}`, "Hi\n", "Hi\r\n" + " ".repeat(13), "acme"],
    ["several scripts with line breaks", "rsa3072", hexOf("rsa3072"), "Ærø\nСъешь\n敏捷\n🦊", "Ærø\r\nСъешь\r\n敏捷\r\n🦊", ""],
  ];
  for (const [name, keyName, keyField, text, expected, keyId] of cases) {
    test(name, async () => {
      const message = tempFile(await writeMessage(keyField, text, SCRIVLET_DISTRIBUTION_HOST));
      const opened = execFileSync(SCRIVLET_OPEN, [`-k${pemPath(keyName)}`, message]);
      assert.equal(opened.toString("hex"), Buffer.from(expected, "utf8").toString("hex"));
      const details = execFileSync(SCRIVLET_OPEN, ["-i", `-k${pemPath(keyName)}`, message], { encoding: "utf8" });
      const written = Date.parse(/^Written: (.*)$/m.exec(details)[1]);
      assert.ok(Math.abs(written - Date.now()) < 60000, details);
      assert.equal(/^Key ID:.*$/m.exec(details)[0], keyId ? `Key ID: ${keyId}` : "Key ID:");
    });
  }
});

// SubjectPublicKeyInfo variants, in hex, of the 2048-bit test key's modulus
// and exponent or of made-up ones: the program reads BER, and only the
// lengths and a few properties of the numbers.
function subjectPublicKeyInfo({
  modulus = rsa2048Modulus(), exponent = "010001", oid = "2a864886f70d010101", parameters = "0500",
  unusedBits = "00", length = derLength, indefinite = false,
} = {}) {
  const element = (tag, content) =>
    indefinite && tag === "30" ? tag + "80" + content + "0000" : tag + length(content.length / 2) + content;
  const rsaKey = element("30", element("02", modulus) + element("02", exponent));
  const algorithm = element("30", element("06", oid) + parameters);
  return element("30", algorithm + element("03", unusedBits + rsaKey));
}
function derLength(size) {
  if (size < 0x80) return size.toString(16).padStart(2, "0");
  const digits = size.toString(16);
  const octets = digits.padStart(digits.length + (digits.length % 2), "0");
  return (0x80 + octets.length / 2).toString(16) + octets;
}
let modulusHex;
function rsa2048Modulus() {
  if (!modulusHex) {
    const text = execFileSync("openssl", ["rsa", "-in", pemPath("rsa2048"), "-noout", "-modulus"], { encoding: "utf8" });
    modulusHex = "00" + /Modulus=([0-9A-F]+)/.exec(text)[1].toLowerCase();
  }
  return modulusHex;
}
// The 2048-bit modulus plus `difference`, as an INTEGER's content.
const besideModulus = (difference) => "00" + (BigInt("0x" + rsa2048Modulus()) + difference).toString(16);
// An odd number of `bits` bits, in hex as a positive INTEGER's content.
function oddNumber(bits) {
  const value = (1n << BigInt(bits - 1)) | ((1n << BigInt(bits - 2)) / 3n) | 1n;
  const hex = value.toString(16).padStart(Math.ceil(bits / 8) * 2, "0");
  return parseInt(hex[0], 16) >= 8 ? "00" + hex : hex;
}
const longLength = (size) => "84" + size.toString(16).padStart(8, "0");

describe("key fields: the page answers as the program does", () => {
  const invalid = "The public key appears to be in an invalid format.";
  const failed = "Encryption process failed";
  const hex = hexOf("rsa2048");
  const wrapped = hex.match(/.{1,60}/g).join("\r\n");
  const cases = [
    ["a bare key line", hex, "accepted"],
    ["a key line with an ID", `Key:acme:${hex}`, "accepted"],
    ["an empty ID", `Key::${hex}`, "accepted"],
    ["an ID of several scripts with a colon after it", `Key:Zoë 鍵:${hex}`, "accepted"],
    ["upper-case hex", hex.toUpperCase(), "accepted"],
    ["hex a mail program wrapped with CR LF", `Key:acme:${wrapped}`, "accepted"],
    ["hex wrapped with lone line feeds, as a text area holds it", wrapped.replace(/\r\n/g, "\n"), "accepted"],
    ["spaces, tabs and stray characters inside the hex", hex.replace(/(.{32})/g, "$1 \t-g+é"), "accepted"],
    ["a NUL character inside the hex", hex.slice(0, 20) + "\0" + hex.slice(20), "accepted"],
    ["white space after the hex", `${hex} \r\n\r\n`, "accepted"],
    ["an odd hex digit at the end", `${hex}f`, "accepted"],
    ["anything after the key", `${hex}00ff${"ab".repeat(20)}`, "accepted"],
    ["the smallest key the program can use", hexOf("rsa457"), "accepted"],
    ["a 16384-bit modulus with a 64-bit exponent", hexOf("rsa16384-e64"), "accepted"],
    ["a long exponent with a 3072-bit modulus", hexOf("rsa3072-big-exponent"), "accepted"],
    ["an empty field", "", invalid],
    ["no colon after the ID", `Key:acme${hex}`, invalid],
    ["a line break in the ID", `Key:ac\r\nme:${hex}`, invalid],
    ["a lone line feed in the ID", `Key:ac\nme:${hex}`, invalid],
    ["nothing after the ID", "Key:acme:", invalid],
    ["a lower-case prefix taken for hex", `key:acme:${hex}`, invalid],
    ["white space before the hex", ` ${hex}`, invalid],
    ["a line break in the first five digits", `3082\r\n${hex.slice(4)}`, invalid],
    ["a NUL character in the first five digits", `30\0${hex.slice(2)}`, invalid],
    ["nine bytes", "308201220", invalid],
    ["a second colon", `Key:a:b:${hex}`, invalid],
    ["ten hex digits that are no key", "3082012230", failed],
    ["the hex of a PKCS #1 key", hexOf("rsa1024-pkcs1"), failed],
    ["a modulus too small for the message key", hexOf("rsa456"), failed],
    ["the key cut short", hex.slice(0, -2), failed],
  ];
  const crafted = [
    ["long lengths everywhere", { length: longLength }, "accepted"],
    ["indefinite lengths on every structure", { indefinite: true }, "accepted"],
    ["indefinite lengths and no algorithm parameters", { indefinite: true, parameters: "" }, "accepted"],
    ["no algorithm parameters", { parameters: "" }, "accepted"],
    ["parameters that are not NULL", { parameters: "0401ff" }, failed],
    ["a NULL that is not empty", { parameters: "050100" }, failed],
    ["a NULL of indefinite length", { parameters: "05800000" }, failed],
    ["an arc beyond 32 bits in the OID", { oid: "2a864886f70d010101908080808001" }, failed],
    ["the RSA-PSS algorithm", { oid: "2a864886f70d01010a" }, failed],
    ["the OID with a padded arc", { oid: "2a864886f70d01018001" }, "accepted"],
    ["unused bits in the bit string", { unusedBits: "01" }, failed],
    ["a negative modulus", { modulus: "ff" + rsa2048Modulus().slice(2) }, failed],
    ["a modulus with extra leading zeros", { modulus: "0000" + rsa2048Modulus() }, "accepted"],
    ["an even modulus", { modulus: rsa2048Modulus().slice(0, -1) + "0" }, failed],
    ["an even exponent", { exponent: "010000" }, failed],
    ["the exponent 1", { exponent: "01" }, failed],
    ["an exponent as large as the modulus", { exponent: rsa2048Modulus() }, failed],
    ["an empty exponent", { exponent: "" }, failed],
    ["a 16384-bit modulus", { modulus: oddNumber(16384), exponent: "03" }, "accepted"],
    ["a 16385-bit modulus", { modulus: oddNumber(16385), exponent: "03" }, failed],
    ["a 64-bit exponent with a 4096-bit modulus", { modulus: oddNumber(4096), exponent: oddNumber(64) }, "accepted"],
    ["a 65-bit exponent with a 3073-bit modulus", { modulus: oddNumber(3073), exponent: oddNumber(65) }, failed],
    ["a 65-bit exponent with a 3072-bit modulus", { modulus: oddNumber(3072), exponent: oddNumber(65) }, "accepted"],
    ["a modulus of 800,000 bits", { modulus: oddNumber(800000), exponent: "03" }, failed],
    ["an exponent of 800,000 bits with a 3072-bit modulus", { modulus: oddNumber(3072), exponent: oddNumber(800000) }, failed],
    ["an exponent one bit shorter than the modulus", { exponent: oddNumber(2047) }, "accepted"],
    ["an exponent just below the modulus", { exponent: besideModulus(-2n) }, "accepted"],
    ["an exponent just above the modulus", { exponent: besideModulus(2n) }, failed],
  ];
  for (const [name, fields, expected] of crafted) cases.push([name, subjectPublicKeyInfo(fields), expected]);
  cases.push(["a definite length longer than the key", subjectPublicKeyInfo().replace(/^3082(....)/, (_, l) => "3082" + (parseInt(l, 16) + 1).toString(16).padStart(4, "0")), failed]);
  cases.push(["an indefinite outer length", "3080" + subjectPublicKeyInfo().slice(8) + "0000", "accepted"]);
  cases.push(["an indefinite outer length without its end", "3080" + subjectPublicKeyInfo().slice(8), failed]);

  for (const [name, keyField, expected] of cases) {
    test(name, async () => {
      const program = programVerdict(keyField);
      assert.equal(program, expected, "the program's answer");
      assert.equal(await pageVerdict(keyField), program);
    });
  }

  // A browser's Web Crypto takes DER only, and BoringSSL refuses a negative
  // modulus where OpenSSL does not: the key is handed over as OpenSSL writes
  // it, whatever BER form was posted.
  test("Web Crypto gets the key in DER, as OpenSSL writes it", () => {
    const names = ["rsa457", "rsa1024", "rsa2048", "rsa3072-big-exponent", "rsa4096", "rsa16384-e64"];
    for (const name of names) {
      assert.equal(Buffer.from(readPostedKey(`Key:k:${hexOf(name)}`).spki).toString("hex"), hexOf(name), name);
    }
    for (const fields of [{ length: longLength }, { indefinite: true, parameters: "" }, { modulus: "0000" + rsa2048Modulus() }]) {
      assert.equal(Buffer.from(readPostedKey(subjectPublicKeyInfo(fields)).spki).toString("hex"), hexOf("rsa2048"));
    }
  });

  test("an accepted key's ID goes on the ID line as posted", async () => {
    const message = await writeMessage(`Key:Zoë 鍵\t x:${wrapped}`, "x", OPENSSL_HOST, FIXED);
    assert.match(message, /^Scrivlet Encoder\/Decoder Version: 1\.6\nAvailable from openssl\.example\nID:Zoë 鍵\t x\n\n\*/);
  });
});
