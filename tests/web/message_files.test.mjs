// The desk page's long texts and messages with files under node's test
// runner: where each part of a long text ends and what the page says of
// it; the text part and files of a container, a refused one shown whole;
// which files show as pictures; names shown and saved safely.
//   node --test tests/web/message_files.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { writeContainer } from "../../deploy/www/mime-container.js";
import { fileInWords, filesInWords, isPicture, openedText } from "../../deploy/www/message-files.js";
import { safeFileName } from "../../deploy/www/safe-file-name.js";
import {
  MOST_SHOWN_CHARACTERS, PART_CHARACTERS, moreToShow, partEnd, partsInWords,
} from "../../deploy/www/text-parts.js";

const bytes = (text) => new TextEncoder().encode(text);
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13];

describe("a long text in parts", () => {
  test("a text of one part is shown whole, with nothing said", () => {
    const text = "line\n".repeat(1000);
    assert.equal(partEnd(text, 0), text.length);
    assert.equal(moreToShow(text, text.length), false);
    assert.equal(partsInWords(text, text.length), "");
  });
  test("a part ends after its last line break", () => {
    const text = `${"x".repeat(99)}\n`.repeat(3000);
    assert.equal(partEnd(text, 0), PART_CHARACTERS);
    assert.equal(partEnd(text, 50), 50 + PART_CHARACTERS - 50);
    const shifted = `${"x".repeat(149)}\n`.repeat(3000);
    assert.equal(partEnd(shifted, 0), 99900);
    assert.equal(shifted[99899], "\n");
  });
  test("a line longer than half a part is cut at the part's length, never inside a character", () => {
    const text = "y".repeat(PART_CHARACTERS * 3);
    assert.equal(partEnd(text, 0), PART_CHARACTERS);
    const emoji = `${"z".repeat(PART_CHARACTERS - 1)}😀${"z".repeat(10)}`;
    assert.equal(partEnd(emoji, 0), PART_CHARACTERS - 1);
  });
  test("parts stop at what is shown at most; the words say what is left", () => {
    const text = "w".repeat(10000000);
    let shown = 0;
    const words = [];
    while (moreToShow(text, shown)) {
      shown = partEnd(text, shown);
      words.push(partsInWords(text, shown));
    }
    assert.equal(shown, MOST_SHOWN_CHARACTERS);
    assert.equal(words.length, MOST_SHOWN_CHARACTERS / PART_CHARACTERS);
    assert.equal(words[0], 'This text is long: the first 100,000 of its 10,000,000 characters are shown. ' +
      '"Show more" adds the next part; Save gives the whole text.');
    assert.equal(words.at(-1), "This text is long: the first 500,000 of its 10,000,000 characters are shown. " +
      "The rest is too long to read here: Save gives the whole text, to read in a text editor.");
  });
});

describe("an opened text", () => {
  test("a message with files gives its text part and each file's bytes", () => {
    const files = [
      { name: "notes.txt", type: "text/plain", bytes: bytes("minutes\r\n") },
      { name: "scan.png", type: "image/png", bytes: new Uint8Array(PNG) },
    ];
    const opened = openedText(writeContainer("Dear desk,\nsee the files.", files));
    assert.deepEqual(opened.text, bytes("Dear desk,\nsee the files."));
    assert.deepEqual(opened.files.map((file) => [file.name, file.type, [...file.bytes]]),
      files.map((file) => [file.name, file.type, [...file.bytes]]));
    assert.equal(opened.note, "");
    assert.equal(filesInWords(opened.files), "With 2 files.");
  });
  test("a text alone is itself, without files", () => {
    const opened = openedText(bytes("MIME is a word here\n"));
    assert.deepEqual(opened, { text: bytes("MIME is a word here\n"), files: [], note: "" });
    assert.equal(filesInWords(opened.files), "");
  });
  test("a text that begins as a container but is none is shown whole, with why", () => {
    const text = bytes("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nno end");
    assert.deepEqual(openedText(text), {
      text, files: [],
      note: 'The text begins as a MIME document, but it ends without its closing boundary line "--b--": it is ' +
        "shown whole, as it was sent, and no file is taken from it.",
    });
  });
});

describe("files shown as pictures", () => {
  const cases = [
    ["image/png", PNG, true],
    ["image/jpeg", [0xff, 0xd8, 0xff, 0xe0], true],
    ["image/gif", [...bytes("GIF89a")], true],
    ["image/gif", [...bytes("GIF87a")], true],
    ["image/webp", [...bytes("RIFF\x10\0\0\0WEBPVP8 ")], true],
    // Sent as one type, holding another: no picture.
    ["image/png", [0xff, 0xd8, 0xff, 0xe0], false],
    ["image/jpeg", [0xff, 0xd8], false],
    ["image/webp", [...bytes("RIFF\x10\0\0\0WAVE")], false],
    ["image/svg+xml", [...bytes("<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>")], false],
    ["text/html", [...bytes("<img src=x onerror=alert(1)>")], false],
    ["application/pdf", [...bytes("%PDF-1.7\n")], false],
    ["image/heic", [0, 0, 0, 0x18, ...bytes("ftypheic")], false],
  ];
  for (const [type, start, picture] of cases) {
    test(`${type} beginning ${start.slice(0, 4).join(" ")}: ${picture ? "shown" : "not shown"}`, () => {
      assert.equal(isPicture({ name: "f", type, bytes: new Uint8Array(start) }), picture);
    });
  }
});

describe("a file's name", () => {
  const cases = [
    // given, shown, saved as (the third file)
    ["report.pdf", "report.pdf", "report.pdf"],
    ["Grüße €.txt", "Grüße €.txt", "Grüße €.txt"],
    ["../../x", "../../x", "_.._x"],
    ["../../x\u202egnp.exe", "../../x\\xe2\\x80\\xaegnp.exe", "_.._x_gnp.exe"],
    ["\u2067evil\u2069.txt", "\\xe2\\x81\\xa7evil\\xe2\\x81\\xa9.txt", "_evil_.txt"],
    ["/etc/passwd", "/etc/passwd", "_etc_passwd"],
    ["..\\..\\boot.ini", "..\\..\\boot.ini", "_.._boot.ini"],
    [".bashrc", ".bashrc", "bashrc"],
    ["...", "...", "file-3"],
    ["", "(no name)", "file-3"],
    ["-rf", "-rf", "rf"],
    ["name\nwith line.txt", "name\\x0awith line.txt", "name_with line.txt"],
    ["bell\x07\x1b[2J.txt", "bell\\x07\\x1b[2J.txt", "bell__[2J.txt"],
    ["c1\u009b.txt", "c1\\xc2\\x9b.txt", "c1_.txt"],
    ["a:b*c?d\"e<f>g|h", "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"],
    ["trailing. . ", "trailing. . ", "trailing"],
    ["CON", "CON", "_CON"],
    ["nul.txt", "nul.txt", "_nul.txt"],
    ["com1.log", "com1.log", "_com1.log"],
    ["COM10", "COM10", "COM10"],
    ["console.txt", "console.txt", "console.txt"],
  ];
  for (const [given, shown, saved] of cases) {
    test(JSON.stringify(given), () => {
      const words = fileInWords({ name: given, type: "text/plain", bytes: new Uint8Array(3) }, 3);
      assert.deepEqual(words, { name: shown, about: "text/plain, 3 bytes.", saveAs: saved });
    });
  }
  test("a long name is cut to 200 bytes at a character's start, its extension kept", () => {
    const name = `x${"é".repeat(147)}a.pdf`;
    assert.equal(bytes(name).length, 300);
    assert.equal(safeFileName(name, 1), `x${"é".repeat(97)}.pdf`);
    assert.equal(safeFileName(`${"a".repeat(190)}.${"b".repeat(40)}`, 1), `${"a".repeat(190)}.${"b".repeat(9)}`);
  });
  test("a type is shown as its printable form", () => {
    assert.equal(fileInWords({ name: "a", type: "text/\x1bplain", bytes: new Uint8Array(1) }, 1).about,
      "text/\\x1bplain, 1 byte.");
  });
});
