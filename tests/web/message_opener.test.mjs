// The page's opener under node's test runner, against scrivlet-open itself:
// every input below goes through both, and the page must give the same
// text, byte for byte, or refuse in the same words (scrivlet-open's line on
// standard error after its program name). The inputs are the opener's
// own: its damage table, messages as people hand them over (in a mail,
// quoted, CR LF), every form of private key the opener reads or refuses,
// texts that are not plain, and messages that OpenSSL's command line wrote.
// Where the page and the program must differ (scrypt, which the page
// refuses), the page's own words are checked.
//   SCRIVLET=... SCRIVLET_OPEN=... SCRIVLET_KEYGEN=... \
//     node --test tests/web/message_opener.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { webcrypto } from "node:crypto";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { byteString } from "../../deploy/www/byte-string.js";
import { itemsOf } from "../../deploy/www/mail-items.js";
import { openMessage } from "../../deploy/www/message-opener.js";
import { KeyFileProblem, MOST_KEY_FILE_BYTES, inspectKeyFile, unlockKey } from "../../deploy/www/private-key.js";
import { printableText } from "../../deploy/www/printable-text.js";

globalThis.crypto ??= webcrypto;

const { SCRIVLET, SCRIVLET_OPEN, SCRIVLET_KEYGEN } = process.env;
const keys = new URL("../testdata/keys/", import.meta.url).pathname;
const opensslMessageScript = new URL("../open/openssl-message.sh", import.meta.url).pathname;

const work = mkdtempSync(join(tmpdir(), "message-opener-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const inWork = (name) => join(work, name);
const shell = (command) => execFileSync("bash", ["-c", command], { cwd: work, stdio: ["ignore", "pipe", "pipe"] });

const PASSPHRASE = "secret words";

function writeMessage(keyName, keyId, text) {
  writeFileSync(inWork("key.txt"), `Key:${keyId}:${readFileSync(join(keys, `${keyName}.hex`), "utf8").trim()}\n`);
  return execFileSync(SCRIVLET, ["-kkey.txt"], { cwd: work, input: text }).toString("latin1");
}

function opensslMessage(keyName, text, keyId, seconds) {
  writeFileSync(inWork("openssl-text"), text);
  return execFileSync(opensslMessageScript, [join(keys, `${keyName}.pem`), "openssl-text", keyId, String(seconds)],
    { cwd: work }).toString("latin1");
}

let inputs = 0;
// The input as a file in the work folder; its name.
function inputFile(content) {
  const name = `input${inputs++}.msg`;
  writeFileSync(inWork(name), Buffer.from(content, "latin1"));
  return name;
}

function programOpens(keyFile, messageFile, passphrase = PASSPHRASE) {
  writeFileSync(inWork("passphrase"), passphrase + "\n");
  const run = spawnSync(SCRIVLET_OPEN, [`-k${keyFile}`, "--passphrase-file", "passphrase", messageFile],
    { cwd: work, stdio: ["ignore", "pipe", "pipe"] });
  return { status: run.status, out: run.stdout, err: run.stderr };
}

// What the page makes of the key file (its first MiB, named as chosen) and
// the message: { text } or { reason }.
async function pageOpens(keyFile, messageFile, passphrase = PASSPHRASE) {
  try {
    const bytes = new Uint8Array(readFileSync(inWork(keyFile))).subarray(0, MOST_KEY_FILE_BYTES);
    const key = await unlockKey(inspectKeyFile(bytes, keyFile), passphrase);
    const opened = await openMessage(byteString(readFileSync(inWork(messageFile))), key);
    return { text: Buffer.from(opened.text), keyId: opened.keyId, written: opened.written };
  } catch (error) {
    if (error instanceof KeyFileProblem) return { reason: error.message };
    if (error.constructor.name === "MessageProblem") return { reason: printableText(error.message) };
    throw error;
  }
}

// Both openers over one message; returns the page's result.
async function sameAsProgram(keyFile, message, passphrase = PASSPHRASE) {
  const messageFile = inputFile(message);
  const program = programOpens(keyFile, messageFile, passphrase);
  const page = await pageOpens(keyFile, messageFile, passphrase);
  if (program.status === 0) {
    assert.equal(program.err.toString(), "");
    assert.ok(page.text, `the page refused what scrivlet-open opened: ${page.reason}`);
    assert.ok(page.text.equals(program.out), "the texts differ");
  } else {
    assert.equal(program.status, 1);
    assert.equal(program.out.length, 0);
    assert.equal(page.text, undefined, "the page opened what scrivlet-open refused");
    assert.equal(Buffer.from(`${SCRIVLET_OPEN}: ${page.reason}\n`).toString("hex"), program.err.toString("hex"),
      `page: ${page.reason}\nprogram: ${program.err}`);
  }
  return page;
}

// The damage table's message: rsa2048, key ID "alice", 100 letters. Its
// lines, from 1: banner, host, ID, empty, key block 5-9, IV 10, "**" 11,
// text 12-13, fingerprint 14, date 15, closing 16.
const KEY = 5, IV = 10, HEADER_END = 11, TEXT = 12, FINGERPRINT = 14, DATE = 15, CLOSING = 16;
const letters = Array.from({ length: 100 }, (_, i) => String.fromCharCode(65 + (i % 26))).join("");

const at = (lines, number, change) => { lines[number - 1] = change(lines[number - 1]); };
const flipLetterCase = (number) => (lines) => at(lines, number, (line) => {
  const i = line.slice(1).search(/[A-Za-z]/) + 1;
  return line.slice(0, i) + String.fromCharCode(line.charCodeAt(i) ^ 0x20) + line.slice(i + 1);
});
const flipDigit = (number) => (lines) => at(lines, number, (line) => {
  const i = line.search(/[02468]/);
  return line.slice(0, i) + String.fromCharCode(line.charCodeAt(i) ^ 1) + line.slice(i + 1);
});
const erase = (first, last) => (lines) => lines.splice(first - 1, last - first + 1);
const double = (number) => (lines) => lines.splice(number, 0, lines[number - 1]);
const replace = (number, text) => (lines) => { lines[number - 1] = text; };
const keep = (count) => (lines) => { lines.length = count; };
const none = () => {};

const DAMAGE = [
  ["another key of the same size", none, "second.pem"],
  ["another smaller key", none, "rsa1024.pem"],
  ["another larger key", none, "rsa4096.pem"],
  ["bit flipped in the key block", flipLetterCase(KEY + 1)],
  ["bit flipped in the IV", flipLetterCase(IV)],
  ["bit flipped in the text block", flipLetterCase(TEXT + 1)],
  ["bit flipped in the fingerprint", flipDigit(FINGERPRINT)],
  ["bit flipped in the date block", flipLetterCase(DATE)],
  ["wrong fingerprint", replace(FINGERPRINT, "*" + "0".repeat(32))],
  ["bad base64 in the text block", (l) => at(l, TEXT, (s) => s.slice(0, 10) + "!" + s.slice(11))],
  ["bad base64 in the key block", (l) => at(l, KEY, (s) => s[0] + "." + s.slice(2))],
  ["padding inside a line", (l) => at(l, TEXT, (s) => s.slice(0, 70) + "==")],
  ["base64 line too long", (l) => at(l, KEY, (s) => s + "AAAA")],
  ["key block line missing", erase(KEY + 1, KEY + 1)],
  ["key block of a huge key", (l) => l.splice(KEY - 1, 5, "*" + "A".repeat(72), ...Array(99).fill("A".repeat(72)))],
  ["key block missing", erase(KEY, KEY + 4)],
  ["IV missing", erase(IV, IV)],
  ["IV doubled", double(IV)],
  ["IV too short", replace(IV, "*AAAAAAAAAAAAAAAAAAAA")],
  ["IV with stray bits", replace(IV, "*AAAAAAAAAAAAAAAAAAAAAB==")],
  ["header end missing", erase(HEADER_END, HEADER_END)],
  ["text block missing", erase(TEXT, TEXT + 1)],
  ["text block shorter than 17 bytes", (l) => l.splice(TEXT - 1, 2, "AAAAAAAAAAAAAAAAAAAAAA==")],
  ["text line shortened", (l) => at(l, TEXT, (s) => s.slice(0, 68))],
  ["fingerprint missing", erase(FINGERPRINT, FINGERPRINT)],
  ["fingerprint doubled", double(FINGERPRINT)],
  ["date block missing", erase(DATE, DATE)],
  ["date block of three blocks", replace(DATE, "*" + "A".repeat(64))],
  ["date block doubled", double(DATE)],
  ["closing line missing", erase(CLOSING, CLOSING)],
  ["truncated in the text block", keep(TEXT)],
  ["truncated in a key line", (l) => { l.length = KEY + 2; l[KEY + 1] = l[KEY + 1].slice(0, 30); }],
  ["truncated after the banner", keep(1)],
  ["host line damaged", replace(2, "Availble from www.scrivlet.org")],
  ["ID line missing", erase(3, 3)],
  ["empty line missing", erase(4, 4)],
  ["empty input", keep(0)],
  ["no banner", erase(1, 1)],
  ["an older banner", replace(1, "Scrivlet Encoder/Decoder Version: 1.5")],
  ["no message at all", (l) => l.splice(0, l.length, "a text file", "given where the message belongs")],
  ["the tests' key of 128 bits", (l) => l.splice(KEY - 1, 5, "*q83vEjRWeJCrze8SNFZ4kA=="), "rsa128.pem"],
];

const KEY_FILES = [
  "rsa2048.pem", "rsa1024.pem", "rsa4096.pem", "rsa64.pem", "rsa128.pem", "rsa160.pem", "rsa456.pem", "rsa457.pem",
];

describe("the page and scrivlet-open", async () => {
  for (const name of KEY_FILES) copyFileSync(join(keys, name), inWork(name));
  copyFileSync(join(keys, "rsa2048-second.pem"), inWork("second.pem"));
  const damageBase = writeMessage("rsa2048", "alice", letters);

  test("the damage table: each damage meets the same answer", async () => {
    for (const [name, damage, keyFile = "rsa2048.pem"] of DAMAGE) {
      const lines = damageBase.split("\n").slice(0, -1);
      assert.equal(lines.length, CLOSING);
      damage(lines);
      const page = await sameAsProgram(keyFile, lines.map((line) => line + "\n").join(""));
      assert.ok(page.reason, `${name}: opened`);
    }
  });

  test("every damaged line of a message's blocks is caught", async () => {
    // Each character of the header and blocks turned into another: the two
    // openers agree on every one, whatever they make of it.
    const lines = damageBase.split("\n");
    for (let number = KEY; number <= DATE; number++) {
      for (const position of [0, 1, 35, 71]) {
        if (position >= lines[number - 1].length) continue;
        const changed = [...lines];
        const line = changed[number - 1];
        changed[number - 1] = line.slice(0, position) + (line[position] === "B" ? "C" : "B") + line.slice(position + 1);
        await sameAsProgram("rsa2048.pem", changed.join("\n"));
      }
    }
  });

  test("messages as people hand them over", async () => {
    const message = writeMessage("rsa2048", "alice", "the text that matters\n");
    const other = writeMessage("rsa2048", "alice", "a later message");
    const eachLine = (text, end) => text.split("\n").slice(0, -1).map((line) => line + end).join("");
    const quote = (text, prefix) => text.split("\n").slice(0, -1)
      .map((line) => (line === "" ? prefix.trimEnd() : prefix + line) + "\n").join("");
    const cases = [
      "From: alice@example.org\r\nSubject: for you\r\n\r\nHi Bob,\n\nhere it is:\n\n" + message +
        "\nCheers,\nAlice\n-- \nScrivlet Encoder/Decoder Version: 1.5 is old\n",
      eachLine(message, "\r\n"),
      eachLine(message, " \t  \n"),
      eachLine(message, "  \r\n"),
      message.slice(0, -1),
      "On Monday Alice wrote:\n" + quote("here it is:\n\n" + message + "\nAlice\n", "> ") + "\nThanks!\n",
      quote(message, ">"),
      quote(quote(message, "> "), "> "),
      quote(message, ">>"),
      eachLine(quote(message, "> "), "\r\n"),
      "> " + eachLine(message, "\n> "),
      quote(message, "\t"),
      quote(message, "> ") + other,
      message + other,
      "first:\n" + message + "\nsecond:\n" + other + "\nbye\n",
    ];
    for (const input of cases) {
      const page = await sameAsProgram("rsa2048.pem", input);
      assert.equal(page.text.toString(), "the text that matters\n");
    }
    const quoted = quote(message, "> > ").split("\n");
    quoted[6] = quoted[6].slice(2);
    for (const input of ["> " + message, "reply\n" + quoted.join("\n"),
      message.split("\n").slice(0, 12).join("\n") + "\n" + other]) {
      assert.ok((await sameAsProgram("rsa2048.pem", input)).reason);
    }
  });

  test("texts that are not plain are given back as they were written", async () => {
    const texts = [
      "<script>alert(1)</script><img src=x onerror=alert(2)>",
      "\x1b[2J\x1b[31mred\x1b]0;title\x07 and a bell\n",
      "nul \0 bytes \0 and \xff\xfe bytes that are no UTF-8",
      "Grüße, Ærø, Ελλάδα, Привет 😀\r\nCR LF\r\n",
      "x",
      " ".repeat(17),
      "A".repeat(16),
      "B".repeat(32),
      "line\n".repeat(50000),
    ];
    for (const text of texts) {
      const page = await sameAsProgram("rsa2048.pem", writeMessage("rsa2048", "", Buffer.from(text, "utf8")));
      assert.ok(page.text);
    }
  });

  test("key IDs are shown as the opener shows them", async () => {
    // OpenSSL's command line writes any key ID; a wrong key names it.
    for (const keyId of ["\x1b[31mred\x1b[0m Grüße", "", "a:b:c"]) {
      const message = opensslMessage("rsa2048", "for the desk", keyId, 1765843200);
      const opened = await sameAsProgram("rsa2048.pem", message);
      assert.equal(opened.written, "2025-12-16T00:00:00Z");
      assert.equal(Buffer.from(opened.keyId, "latin1").toString(), keyId);
      assert.ok((await sameAsProgram("rsa1024.pem", message)).reason);
    }
  });

  test("messages that OpenSSL's command line wrote open", async () => {
    for (const [keyName, text, seconds] of [
      ["rsa2048", "Written by OpenSSL, not by Scrivlet.\n", 0],
      ["rsa1024", "x".repeat(16 * 5), 4102444800],
      ["rsa4096", "y".repeat(16 * 5 + 7), 9223372036854775807n],
      ["rsa457", "short", 1],
    ]) {
      copyFileSync(join(keys, `${keyName}.pem`), inWork(`${keyName}.pem`));
      const page = await sameAsProgram(`${keyName}.pem`, opensslMessage(keyName, text, "openssl", seconds));
      assert.equal(page.text.toString().trimEnd(), text.trimEnd());
    }
    const last = await pageOpens("rsa2048.pem", inputFile(opensslMessage("rsa2048", "x", "", 9223372036854775807n)));
    assert.equal(last.written, "292277026596-12-04T15:30:07Z");
  });

  test("every form of private key, protected or not, and what is no private key", async () => {
    const pem = join(keys, "rsa2048.pem");
    const pass = `-passout 'pass:${PASSPHRASE}'`;
    shell([
      `openssl pkey -in ${pem} -outform DER -out pkcs8.der`,
      `openssl rsa -in ${pem} -traditional -out pkcs1.pem 2>/dev/null`,
      `openssl rsa -in ${pem} -traditional -outform DER -out pkcs1.der 2>/dev/null`,
      `openssl pkey -in ${pem} -aes256 ${pass} -out aes256.pem`,
      `openssl pkcs8 -topk8 -in ${pem} -v2 aes-128-cbc -v2prf hmacWithSHA1 ${pass} -out sha1-aes128.pem`,
      `openssl pkcs8 -topk8 -in ${pem} -v2 aes-192-cbc -v2prf hmacWithSHA512 ${pass} -outform DER -out sha512.der`,
      `openssl pkcs8 -topk8 -in ${pem} -v2 aes-256-cbc -iter 65536 ${pass} -outform DER -out iter65536.der`,
      `openssl pkcs8 -topk8 -in ${pem} -scrypt ${pass} -outform DER -out scrypt.der`,
      `openssl pkcs8 -topk8 -in ${pem} -scrypt ${pass} -out scrypt.pem`,
      `openssl pkcs8 -topk8 -in ${pem} -v2 des3 ${pass} -out des3.pem`,
      `openssl pkcs8 -topk8 -in ${pem} -v1 PBE-SHA1-3DES ${pass} -out pbes1.pem`,
      `openssl rsa -in ${pem} -traditional -aes128 ${pass} -out traditional.pem 2>/dev/null`,
      `openssl pkey -in ${pem} -pubout -out public.pem`,
      `openssl pkey -in ${pem} -pubout -outform DER -out public.der`,
      `openssl rsa -in ${pem} -RSAPublicKey_out -out rsa-public.pem 2>/dev/null`,
      `cp ${join(keys, "rsa2048.hex")} bare.hex`,
      `printf 'Key:alice:%s\\n' "$(cat bare.hex)" > alice.key`,
      `printf 'Key:a:b:c:%s\\r\\n' "$(cat bare.hex)" > colons.key`,
      `printf -- '-----BEGIN ENCRYPTED PRIVATE KEY-----\\nAAAA\\n-----END ENCRYPTED PRIVATE KEY-----\\n' > broken.pem`,
      `printf -- '-----BEGIN PRIVATE KEY-----\\nAAAA\\n-----END RSA PRIVATE KEY-----\\n' > mismatched.pem`,
      ": > empty.pem",
      "head -c 5000 /dev/urandom > noise.bin",
      `printf '%s\\n' "${PASSPHRASE}" > passphrase && ${SCRIVLET_KEYGEN} -b 2048 --passphrase-file passphrase keygen.pem > keygen.key`,
    ].join(" && "));
    const der = (name) => new Uint8Array(readFileSync(inWork(name)));
    // Costs beyond the bounds, written over a key's own numbers.
    const edited = (from, to, find, replacement) => {
      const bytes = Buffer.from(der(from));
      const at = bytes.indexOf(Buffer.from(find));
      assert.ok(at > 0, `${from}: no ${find}`);
      Buffer.from(replacement).copy(bytes, at);
      writeFileSync(inWork(to), bytes);
    };
    edited("iter65536.der", "iter-beyond.der", [0x02, 0x03, 0x01, 0x00, 0x00], [0x02, 0x03, 0xff, 0xff, 0xff]);
    edited("scrypt.der", "scrypt-work.der", [0x02, 0x02, 0x40, 0x00, 0x02, 0x01, 0x08, 0x02, 0x01, 0x01],
      [0x02, 0x02, 0x40, 0x00, 0x02, 0x01, 0x08, 0x02, 0x01, 0x7f]);
    edited("scrypt.der", "scrypt-n.der", [0x02, 0x02, 0x40, 0x00], [0x02, 0x02, 0x30, 0x00]);
    // A key whose private exponent lost a bit: its numbers make no key.
    const pkcs1 = Buffer.from(der("pkcs1.der"));
    pkcs1[pkcs1.length - 700] ^= 0x10;
    writeFileSync(inWork("bent.der"), pkcs1);

    const message = writeMessage("rsa2048", "alice", "opened with every form of the key\n");
    const opens = ["rsa2048.pem", "pkcs8.der", "pkcs1.pem", "pkcs1.der", "aes256.pem", "sha1-aes128.pem",
      "sha512.der", "iter65536.der"];
    for (const keyFile of opens) {
      const page = await sameAsProgram(keyFile, message);
      assert.equal(page.text?.toString(), "opened with every form of the key\n", `${keyFile}: ${page.reason}`);
    }
    const refused = ["traditional.pem", "public.pem", "public.der", "rsa-public.pem", "bare.hex", "alice.key",
      "colons.key", "broken.pem", "mismatched.pem", "empty.pem", "noise.bin", "des3.pem", "pbes1.pem",
      "iter-beyond.der", "scrypt-work.der", "scrypt-n.der", "bent.der", "rsa64.pem", "rsa160.pem", "rsa456.pem"];
    for (const keyFile of refused) assert.ok((await sameAsProgram(keyFile, message)).reason, keyFile);
    assert.ok((await sameAsProgram("aes256.pem", message, "not the passphrase")).reason);
    // An empty passphrase file is named as empty; on the page nothing names a file, so nothing typed is
    // a passphrase that does not open the key.
    const messageFile = inputFile(message);
    assert.equal(programOpens("sha512.der", messageFile, "").err.toString(),
      `${SCRIVLET_OPEN}: the passphrase in 'passphrase' is empty\n`);
    assert.equal((await pageOpens("sha512.der", messageFile, "")).reason,
      "wrong passphrase for the private key in 'sha512.der'");

    const keygenMessage = execFileSync(SCRIVLET, ["-kkeygen.key"], { cwd: work, input: "to a key keygen protected" });
    assert.equal((await sameAsProgram("keygen.pem", keygenMessage.toString("latin1"))).text.toString(),
      "to a key keygen protected");

    // scrypt: scrivlet-open opens it, the page says why it cannot.
    for (const keyFile of ["scrypt.der", "scrypt.pem"]) {
      assert.equal(programOpens(keyFile, inputFile(message)).status, 0);
      assert.deepEqual(await pageOpens(keyFile, inputFile(message)), {
        reason: `the private key in '${keyFile}' is protected with scrypt, which this page cannot undo; protect it ` +
          `again with PBKDF2 for the page: openssl pkey -in '${keyFile}' -aes256 -out new.pem`,
      });
    }
    const tooLong = "x".repeat(1024);
    assert.deepEqual(await pageOpens("aes256.pem", inputFile(message), tooLong),
      { reason: "the passphrase typed is longer than 1023 bytes" });
  });

  test("mails: a mailbox is one item a mail, encoded bodies are decoded", async () => {
    const first = writeMessage("rsa2048", "alice", "first, in a plain mail\n");
    const second = writeMessage("rsa2048", "alice", "second, forwarded as quoted-printable\n");
    const third = writeMessage("rsa2048", "alice", "third, re-sent as base64\n");
    const fourth = writeMessage("rsa2048", "alice", "fourth, in a part of a multipart mail\n");
    // Quoted-printable as mail programs write it: "=" spelt "=3D", lines
    // over 76 characters broken with a soft "=" line end.
    const quotedPrintable = (text) => text.replace(/=/g, "=3D").split("\n")
      .map((line) => line.match(/.{1,75}/g)?.join("=\n") ?? "").join("\n");
    const base64 = (text) => Buffer.from(text, "latin1").toString("base64").match(/.{1,76}/g).join("\n");
    const mbox = [
      "From drop@example.org Thu Dec 17 09:30:00 2026\nFrom: drop@example.org\nSubject: Encrypted message\n" +
        "Content-Type: text/plain; charset=us-ascii\n\n" + first,
      "From alice@example.org Thu Dec 17 09:31:00 2026\nSubject: Fwd: Encrypted message\n" +
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
        quotedPrintable("Here it is:\r\n" + second.replace(/\n/g, "\r\n")),
      "From bob@example.org Thu Dec 17 09:32:00 2026\nSubject: again\nContent-Transfer-Encoding: base64\n\n" +
        base64(third),
      "From carol@example.org Thu Dec 17 09:33:00 2026\nSubject: two parts\nMIME-Version: 1.0\n" +
        'Content-Type: multipart/mixed; boundary="cut here"\n\npreamble\n--cut here\n' +
        "Content-Type: text/plain\n\nsee the attachment\n--cut here\nContent-Type: text/plain\n" +
        "Content-Transfer-Encoding: quoted-printable\n\n" + quotedPrintable(fourth) + "\n--cut here--\n",
      "From dave@example.org Thu Dec 17 09:34:00 2026\nSubject: broken\n\n" + first.slice(0, 300),
    ].join("\n");
    const items = itemsOf(mbox);
    assert.deepEqual(items.map((item) => item.part), [1, 2, 3, 4, 5]);
    const key = await unlockKey(inspectKeyFile(new Uint8Array(readFileSync(inWork("rsa2048.pem"))), "rsa2048.pem"));
    const opened = [];
    for (const { input } of items) {
      try {
        opened.push(Buffer.from((await openMessage(input, key)).text).toString());
      } catch (error) {
        opened.push(printableText(error.message));
      }
    }
    assert.deepEqual(opened, [
      "first, in a plain mail\n", "second, forwarded as quoted-printable\n", "third, re-sent as base64\n",
      "fourth, in a part of a multipart mail\n",
      // Lines counted from the mail's first, as scrivlet-open counts them in that mail alone.
      programOpens("rsa2048.pem", inputFile(items[4].input)).err.toString().slice(SCRIVLET_OPEN.length + 2, -1),
    ]);
    // Not a mailbox: one item, as it is.
    assert.deepEqual(itemsOf("Subject: x\n\n" + first), [{ part: 0, input: "Subject: x\n\n" + first }]);
  });
});
