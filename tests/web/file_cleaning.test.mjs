// The cleaning of attached files under node's test runner, proved with
// tools written elsewhere: Pillow draws pictures and exiftool tags them as
// cameras, phones and editors do (GPS, serial number, author, comment,
// thumbnails, text chunks, XMP, IPTC); after cleaning, exiftool finds none
// of it, the planted words are in no byte of the file, the orientation is
// the original's, Pillow decodes the same pixels, and libwebp's webpinfo
// finds a cleaned WebP well formed. Damaged pictures are
// refused in the page's words, other kinds of file are sent as they are
// with the sentence for their kind, and 64 MiB of hostile structure is
// cleaned in one pass.
//   node --test tests/web/file_cleaning.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import {
  ANY_FILE, AUDIO_FILE, CLEANED_PICTURE, DAMAGED_PICTURE, FileRefusal, NOT_THE_PICTURE_NAMED, OFFICE_DOCUMENT,
  OTHER_PICTURE, PDF_FILE, PLAIN_TEXT_FILE, VIDEO_FILE, cleanFile, fileKind,
} from "../../deploy/www/file-cleaning.js";

const PYTHON = "/usr/bin/python3";
const here = new URL(".", import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), "file-cleaning-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
const inWork = (name) => join(work, name);

const IDENTIFYING_TAGS = [
  "GPSLatitude", "GPSLongitude", "GPSPosition", "SerialNumber", "Artist", "Creator", "Make", "Model", "Comment",
  "ThumbnailImage", "ThumbnailTIFF", "By-line", "Author", "Description", "DateTimeOriginal", "Location",
  "ModifyDate", "XMPToolkit",
];
// The groups exiftool may still find: the file, the picture's own
// structure, its colour profile and, alone in IFD0, its orientation.
const KEPT_GROUPS = [
  "ExifTool", "System", "File", "Composite", "JFIF", "Adobe", "PNG", "RIFF", "IFD0",
  "ICC-header", "ICC_Profile", "ICC-chrm", "ICC-meas", "ICC-view",
];

// [picture, the orientation it keeps (none when upright), what the browser
// calls it]
const PICTURES = [
  ["photo.jpg", 6, "image/jpeg"],
  ["progressive.jpg", 8, "image/jpeg"],
  ["upright.jpg", undefined, "image/jpeg"],
  ["cmyk.jpg", undefined, "image/jpeg"],
  ["adobe-rgb.jpg", 5, "image/jpeg"],
  ["grey.jpg", 2, "image/jpeg"],
  ["jfif.jpg", undefined, "image/jpeg"],
  ["photo.png", 3, "image/png"],
  ["palette.png", undefined, "image/png"],
  ["animated.png", undefined, "image/png"],
  ["lossless.webp", 6, "image/webp"],
  ["alpha.webp", undefined, "image/webp"],
  ["animated.webp", 7, "image/webp"],
  ["simple.webp", undefined, "image/webp"],
];

// The words tagged_pictures.py plants in the tags.
const PLANTED = JSON.parse(execFileSync(PYTHON, [join(here, "tagged_pictures.py"), work]));
const original = (name) => new Uint8Array(readFileSync(inWork(name)));
for (const [name, , type] of PICTURES) writeFileSync(inWork(`clean-${name}`), cleanFile(original(name), type).bytes);

// exiftool's tags for each file, "Group:Name" to value.
function exiftool(names) {
  const found = JSON.parse(execFileSync("exiftool", ["-j", "-a", "-G1", "-n", ...names.map(inWork)]));
  return new Map(found.map((tags) => [tags.SourceFile, tags]));
}
const pixels = (names) => execFileSync(PYTHON, [join(here, "decoded_pixels.py"), ...names.map(inWork)]).toString();
const names = PICTURES.map(([name]) => name);
const cleanedNames = names.map((name) => `clean-${name}`);
const tagsBefore = exiftool(names);
const tagsAfter = exiftool(cleanedNames);
const pixelsBefore = pixels(names).split("\n");
const pixelsAfter = pixels(cleanedNames).split("\n");

const tagNames = (tags) => Object.keys(tags).map((key) => key.split(":").pop());
const holds = (bytes, word) => Buffer.from(bytes).includes(word);

describe("a tagged picture, cleaned", () => {
  PICTURES.forEach(([name, orientation], i) => {
    const before = tagsBefore.get(inWork(name));
    const after = tagsAfter.get(inWork(`clean-${name}`));
    const cleaned = readFileSync(inWork(`clean-${name}`));

    test(`${name}: exiftool finds none of its identifying tags`, () => {
      const plantedTags = IDENTIFYING_TAGS.filter((tag) => tagNames(before).includes(tag));
      if (name !== "simple.webp") assert.notDeepEqual(plantedTags, [], "the picture had tags to remove");
      assert.deepEqual(IDENTIFYING_TAGS.filter((tag) => tagNames(after).includes(tag)), []);
      const groups = new Set(Object.keys(after).filter((key) => key.includes(":")).map((key) => key.split(":")[0]));
      assert.deepEqual([...groups].filter((group) => !KEPT_GROUPS.includes(group)), []);
      assert.deepEqual(Object.keys(after).filter((key) => key.startsWith("IFD0:")),
        orientation ? ["IFD0:Orientation"] : []);
      assert.equal(after["ExifTool:Warning"], undefined);
    });

    test(`${name}: no byte of the planted words is left`, () => {
      if (name !== "simple.webp") assert.ok(PLANTED.some((word) => holds(original(name), word)));
      assert.deepEqual(PLANTED.filter((word) => holds(cleaned, word)), []);
    });

    test(`${name}: the orientation is kept`, () => {
      assert.equal(after["IFD0:Orientation"], orientation);
      assert.equal(before["IFD0:Orientation"] ?? 1, orientation ?? 1);
    });

    test(`${name}: the pixels decode as before`, () => {
      assert.match(pixelsBefore[i], name.startsWith("animated") ? / 3 [0-9a-f]{64}$/ : / 1 [0-9a-f]{64}$/);
      assert.equal(pixelsAfter[i], pixelsBefore[i]);
    });

    if (name.endsWith(".webp")) {
      test(`${name}: libwebp's webpinfo finds the container whole, its flags true to its chunks`, () => {
        execFileSync("webpinfo", ["-quiet", inWork(`clean-${name}`)]);
      });
    }
  });

  test("a picture with nothing to remove comes out byte for byte", () => {
    assert.deepEqual(readFileSync(inWork("clean-simple.webp")), readFileSync(inWork("simple.webp")));
  });

  test("a picture is cleaned by what it holds, whatever the browser calls it", () => {
    const photo = original("photo.jpg");
    const named = cleanFile(photo, "image/jpeg");
    for (const type of ["application/pdf", "", "image/png"]) {
      assert.deepEqual(cleanFile(photo, type), named);
    }
    assert.equal(named.cleaned, true);
    assert.equal(named.note, CLEANED_PICTURE);
  });
});

// A PNG chunk with no data (and a CRC nobody reads).
const emptyChunk = (type) => Buffer.concat([Buffer.alloc(4), Buffer.from(type, "latin1"), Buffer.alloc(4)]);

// Bytes of a picture with `before` spliced in at `at` and `length` bytes
// from there left out.
function splice(bytes, at, before, length = 0) {
  return Buffer.concat([bytes.subarray(0, at), before, bytes.subarray(at + length)]);
}

function refusal(bytes, type) {
  try {
    cleanFile(new Uint8Array(bytes), type);
  } catch (error) {
    assert.ok(error instanceof FileRefusal);
    return [error.message, error.cause?.message];
  }
  assert.fail("the file was not refused");
}

describe("a damaged picture, refused", () => {
  const jpeg = readFileSync(inWork("photo.jpg"));
  const png = readFileSync(inWork("palette.png"));
  const webp = readFileSync(inWork("alpha.webp"));
  const lastScan = jpeg.lastIndexOf(Buffer.from([0xff, 0xda]));
  const firstIdat = png.indexOf("IDAT") - 4;
  const riffSize = (size) => splice(webp, 4, Buffer.from(new Uint32Array([size]).buffer), 4);
  // [case, bytes, what the browser calls it, what is wrong]
  const cases = [
    ["JPEG: cut in its compressed data", jpeg.subarray(0, lastScan + 400), "image/jpeg",
      "the picture's data ends before the picture does"],
    ["JPEG: cut in a segment", jpeg.subarray(0, 300), "image/jpeg", "a segment runs past the end of the file"],
    ["JPEG: cut after a segment", jpeg.subarray(0, 2 + 2 + 16), "image/jpeg", "the file ends before the picture does"],
    ["JPEG: cut in a marker", jpeg.subarray(0, 3), "image/jpeg", "the file ends before the picture does"],
    ["JPEG: the end marker alone", Buffer.from([0xff, 0xd8, 0xff, 0xd9]), "image/jpeg",
      "the picture ends before its frame or scan"],
    ["JPEG: a segment's length too short to count itself", splice(jpeg, 2, Buffer.from([0xff, 0xfe, 0x00, 0x01])),
      "image/jpeg", "a segment's length is less than 2"],
    ["JPEG: a reserved marker", splice(jpeg, 2, Buffer.from([0xff, 0x02])), "image/jpeg",
      "marker 0x2 has no place here"],
    ["JPEG: a second start", splice(jpeg, 2, Buffer.from([0xff, 0xd8])), "image/jpeg",
      "marker 0xd8 has no place here"],
    ["JPEG: no marker where one belongs", splice(jpeg, 20, Buffer.from([0x00])), "image/jpeg", "no marker at byte 20"],
    ["PNG: cut before its end", png.subarray(0, png.length - 12), "image/png", "the file ends before IEND"],
    ["PNG: a chunk longer than the file", png.subarray(0, firstIdat + 100), "image/png",
      "a chunk runs past the end of the file"],
    ["PNG: a critical chunk of a maker's own", splice(png, firstIdat, emptyChunk("ABCD")), "image/png",
      "unknown critical chunk ABCD"],
    ["PNG: a chunk type that is no word", splice(png, 8, emptyChunk("IH1R"), 12 + 13), "image/png",
      "no chunk type at byte 12"],
    ["PNG: IHDR not first", splice(png, 8, emptyChunk("tEXt")), "image/png",
      "IHDR is not the first chunk and the only one"],
    ["PNG: a second IHDR", splice(png, firstIdat, png.subarray(8, 8 + 12 + 13)), "image/png",
      "IHDR is not the first chunk and the only one"],
    ["WebP: a RIFF size beyond the file", riffSize(webp.length), "image/webp", "the RIFF size is not the file's"],
    ["WebP: cut in a chunk", riffSize(webp.length - 8 - 100).subarray(0, webp.length - 100), "image/webp",
      "the XMP chunk runs past the end of the container"],
    ["WebP: no picture", Buffer.from("RIFF\x04\x00\x00\x00WEBP", "latin1"), "image/webp",
      "the container holds no picture"],
  ];
  for (const [name, bytes, type, fault] of cases) {
    test(name, () => assert.deepEqual(refusal(bytes, type), [DAMAGED_PICTURE, fault]));
  }

  const notPictures = [
    ["a text named as a JPEG", "image/jpeg", Buffer.from("Dear editor,\n")],
    ["a HEIC named as a PNG", "image/png", Buffer.from("\0\0\0\x18ftypheic\0\0\0\0mif1heic", "latin1")],
    ["nothing named as a WebP", "image/webp", Buffer.alloc(0)],
  ];
  for (const [name, type, bytes] of notPictures) {
    test(name, () => assert.deepEqual(refusal(bytes, type), [NOT_THE_PICTURE_NAMED, undefined]));
  }
});

describe("every other kind of file, sent as it is", () => {
  const cases = [
    ["image/heic", OTHER_PICTURE],
    ["image/gif", OTHER_PICTURE],
    ["image/svg+xml", OTHER_PICTURE],
    ["application/pdf", PDF_FILE],
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", OFFICE_DOCUMENT],
    ["application/vnd.oasis.opendocument.spreadsheet", OFFICE_DOCUMENT],
    ["application/msword", OFFICE_DOCUMENT],
    ["application/vnd.ms-excel", OFFICE_DOCUMENT],
    ["audio/mpeg", AUDIO_FILE],
    ["video/mp4; codecs=\"avc1\"", VIDEO_FILE],
    ["text/plain", PLAIN_TEXT_FILE],
    ["Text/Plain;charset=utf-8", PLAIN_TEXT_FILE],
    ["text/html", ANY_FILE],
    ["application/zip", ANY_FILE],
    ["", ANY_FILE],
  ];
  const content = Uint8Array.from(Buffer.from("%PDF-1.7\n/Author (Jane Source)\n"));
  for (const [type, note] of cases) {
    test(type || "a file the browser gives no type", () => {
      const sent = cleanFile(content, type);
      assert.deepEqual(sent, { bytes: content, cleaned: false, note });
      assert.equal(sent.bytes, content);
      assert.equal(fileKind(type).clean, undefined);
    });
  }
  test("the kinds cleaned here", () => {
    for (const type of ["image/jpeg", "image/png", "image/webp", "IMAGE/JPEG"]) {
      assert.equal(fileKind(type).note, CLEANED_PICTURE);
    }
  });
});

// 64 MiB of structure made to make a cleaner slow: each is read in one
// pass, and what it hides around a real picture is gone.
describe("64 MiB of hostile structure", () => {
  const SIZE = 64 * 1024 * 1024;
  const repeated = (unit) => Buffer.alloc(SIZE - (SIZE % unit.length), unit);
  const jpeg = readFileSync(inWork("photo.jpg"));
  const png = readFileSync(inWork("photo.png"));
  const webp = readFileSync(inWork("lossless.webp"));
  const clean = (bytes) => {
    const cleaned = cleanFile(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length), "").bytes;
    return Buffer.from(cleaned.buffer, cleaned.byteOffset, cleaned.length);
  };
  const riff = (bytes) => {
    bytes.writeUInt32LE(bytes.length - 8, 4);
    return bytes;
  };

  const sameAsOriginal = [
    ["JPEG: 16 million empty comments", jpeg, splice(jpeg, 2, repeated(Buffer.from([0xff, 0xfe, 0x00, 0x02])))],
    ["JPEG: 64 MiB of fill bytes before a marker", jpeg, splice(jpeg, 2, repeated(Buffer.from([0xff])))],
    ["PNG: 5 million empty text chunks", png,
      splice(png, 8 + 12 + 13, repeated(emptyChunk("tEXt")))],
    ["WebP: 8 million empty chunks of a maker's own", webp,
      riff(splice(webp, 12 + 8 + 10, repeated(Buffer.from("JUNK\0\0\0\0", "latin1"))))],
  ];
  // Compared without a diff, which would be as large as the bytes.
  const assertSameBytes = (actual, expected) => {
    assert.equal(actual.length, expected.length);
    assert.ok(actual.equals(expected), "the bytes differ");
  };
  for (const [name, picture, hostile] of sameAsOriginal) {
    test(name, () => assertSameBytes(clean(hostile), clean(picture)));
  }

  test("JPEG: a scan of 64 MiB of escaped 0xFF and restart markers, kept whole", () => {
    const frame = Buffer.from("ffc0000b080001000101011100", "hex");
    const scan = Buffer.from("ffda0008010100003f00", "hex");
    const data = repeated(Buffer.from([0xff, 0x00, 0xff, 0xd3, 0xff, 0xff, 0x00, 0x12]));
    const picture = Buffer.concat([Buffer.from([0xff, 0xd8]), frame, scan, data, Buffer.from([0xff, 0xd9])]);
    assertSameBytes(clean(picture), picture);
  });
});
