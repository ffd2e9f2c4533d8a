// A PNG without what it says beside the picture: its chunks are read one by
// one, and of the ancillary ones only those that change how the pixels
// show are kept (transparency, gamma, colour space and ICC profile,
// significant bits, pixel size, background, and an animation's frames);
// texts (tEXt, zTXt, iTXt: author, software, XMP, EXIF written as text),
// EXIF, the time of the last change, suggested palettes and every chunk of
// a maker's own go, and so does anything after the end. The critical
// chunks and the compressed pixels are copied byte for byte, their CRCs
// with them. An orientation other than upright is kept in an eXIf chunk
// holding that tag alone.

import { crc32 } from "./crc32.js";
import { exifOrientation, isUpright, orientationTiff } from "./exif-orientation.js";
import { PictureFault, PictureWriter } from "./picture-writer.js";

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const CRITICAL = new Set(["IHDR", "PLTE", "IDAT", "IEND"]);
const SHOWING = new Set([
  "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "cICP", "mDCv", "cLLi", "sBIT", "pHYs", "bKGD", "acTL", "fcTL", "fdAT",
]);
const LONGEST_CHUNK = 0x7fffffff;
// Length, type and CRC.
const CHUNK_FRAME = 12;

export function isPng(bytes) {
  return bytes.length >= SIGNATURE.length && SIGNATURE.every((byte, i) => bytes[i] === byte);
}

function u32(bytes, at) {
  return bytes[at] * 0x1000000 + ((bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]);
}

function be32(value) {
  return [value >>> 24, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff];
}

// A chunk's type, or null when its four bytes are not letters.
function chunkType(bytes, at) {
  const type = String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  return /^[A-Za-z]{4}$/.test(type) ? type : null;
}

function isCritical(type) {
  return type.charCodeAt(0) < 0x61;
}

function orientationChunk(orientation) {
  const body = Uint8Array.of(0x65, 0x58, 0x49, 0x66, ...orientationTiff(orientation));
  return Uint8Array.of(...be32(body.length - 4), ...body, ...be32(crc32(body)));
}

// The cleaned copy of the PNG in `bytes` (a Uint8Array); throws a
// PictureFault when its chunks cannot be read up to IEND, or one that
// decoding needs is one this cleaner does not know.
export function cleanPng(bytes) {
  if (!isPng(bytes)) throw new PictureFault("not a PNG");
  const out = new PictureWriter(bytes);
  out.copy(bytes, 0, SIGNATURE.length);
  let exifSeen = false;
  for (let at = SIGNATURE.length; ;) {
    if (at + CHUNK_FRAME > bytes.length) throw new PictureFault("the file ends before IEND");
    const length = u32(bytes, at);
    const type = chunkType(bytes, at + 4);
    if (length > LONGEST_CHUNK || at + CHUNK_FRAME + length > bytes.length) {
      throw new PictureFault("a chunk runs past the end of the file");
    }
    if (!type) throw new PictureFault(`no chunk type at byte ${at + 4}`);
    if ((at === SIGNATURE.length) !== (type === "IHDR")) {
      throw new PictureFault("IHDR is not the first chunk and the only one");
    }
    if (isCritical(type) && !CRITICAL.has(type)) throw new PictureFault(`unknown critical chunk ${type}`);
    const end = at + CHUNK_FRAME + length;
    if (CRITICAL.has(type) || SHOWING.has(type)) {
      out.copy(bytes, at, end);
    } else if (type === "eXIf" && !exifSeen) {
      exifSeen = true;
      const orientation = exifOrientation(bytes, at + 8, at + 8 + length);
      if (!isUpright(orientation)) out.write(orientationChunk(orientation));
    }
    if (type === "IEND") return out.written();
    at = end;
  }
}
