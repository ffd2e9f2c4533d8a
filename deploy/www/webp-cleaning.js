// A WebP without what it says beside the picture: of the chunks in its RIFF
// container, EXIF, XMP and those of a maker's own go, and so does anything
// after the container's end; the picture's chunks (VP8, VP8L, ALPH, an
// animation's ANIM and ANMF) and its ICC profile are copied byte for byte.
// VP8X's flags stop announcing the metadata, and the RIFF size is the
// cleaned file's. An orientation other than upright is kept in an EXIF
// chunk holding that tag alone.

import { exifOrientation, isUpright, orientationTiff } from "./exif-orientation.js";
import { PictureFault, PictureWriter } from "./picture-writer.js";

const KEPT = new Set(["VP8X", "VP8 ", "VP8L", "ALPH", "ANIM", "ANMF", "ICCP"]);
const PICTURES = new Set(["VP8 ", "VP8L", "ANMF"]);
// VP8X's flags, in the first byte of its payload.
const EXIF_FLAG = 0x08;
const XMP_FLAG = 0x04;
// "RIFF", its size and "WEBP"; a chunk's FourCC and size.
const HEADER_SIZE = 12;
const CHUNK_HEADER = 8;

export function isWebp(bytes) {
  return bytes.length >= HEADER_SIZE && fourCc(bytes, 0) === "RIFF" && fourCc(bytes, 8) === "WEBP";
}

function fourCc(bytes, at) {
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

function u32(bytes, at) {
  return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) + bytes[at + 3] * 0x1000000;
}

function setU32(bytes, at, value) {
  for (let i = 0; i < 4; i++) bytes[at + i] = (value >>> (8 * i)) & 0xff;
}

function orientationChunk(orientation) {
  const tiff = orientationTiff(orientation);
  const chunk = Uint8Array.of(0x45, 0x58, 0x49, 0x46, 0, 0, 0, 0, ...tiff);
  setU32(chunk, 4, tiff.length);
  return chunk;
}

// The cleaned copy of the WebP in `bytes` (a Uint8Array); throws a
// PictureFault when its container is cut short or holds no picture.
export function cleanWebp(bytes) {
  if (!isWebp(bytes)) throw new PictureFault("not a WebP");
  const riffEnd = CHUNK_HEADER + u32(bytes, 4);
  if (riffEnd > bytes.length || riffEnd < HEADER_SIZE) throw new PictureFault("the RIFF size is not the file's");
  const out = new PictureWriter(bytes);
  out.copy(bytes, 0, HEADER_SIZE);
  let flagsAt = -1;
  let exifSeen = false;
  let exifKept = false;
  let pictureSeen = false;
  for (let at = HEADER_SIZE; at < riffEnd;) {
    if (at + CHUNK_HEADER > riffEnd) throw new PictureFault("a chunk's header is cut off");
    const type = fourCc(bytes, at);
    const size = u32(bytes, at + 4);
    const end = at + CHUNK_HEADER + size + (size & 1);
    if (end > riffEnd) throw new PictureFault(`the ${type.trim()} chunk runs past the end of the container`);
    if (type === "VP8X" && flagsAt < 0 && size > 0) flagsAt = out.length + CHUNK_HEADER;
    if (KEPT.has(type)) {
      out.copy(bytes, at, end);
    } else if (type === "EXIF" && !exifSeen) {
      exifSeen = true;
      const orientation = exifOrientation(bytes, at + CHUNK_HEADER, at + CHUNK_HEADER + size);
      if (!isUpright(orientation) && flagsAt >= 0) {
        out.write(orientationChunk(orientation));
        exifKept = true;
      }
    }
    pictureSeen ||= PICTURES.has(type);
    at = end;
  }
  if (!pictureSeen) throw new PictureFault("the container holds no picture");
  const cleaned = out.written();
  if (flagsAt >= 0) cleaned[flagsAt] = (cleaned[flagsAt] & ~(EXIF_FLAG | XMP_FLAG)) | (exifKept ? EXIF_FLAG : 0);
  setU32(cleaned, 4, cleaned.length - CHUNK_HEADER);
  return cleaned;
}
