// A JPEG without what it says beside the picture: its segments are read one
// by one and those that only describe it are left out (EXIF with its
// thumbnail, XMP, IPTC and Photoshop's records, comments, makers' own
// segments, and anything after the end of the picture, where phones put
// previews, depth maps and videos). Kept byte for byte are the segments
// that decoding reads (tables, frame, scans and their compressed data), and
// those that say how its colours decode: JFIF (without its thumbnail),
// Adobe's, which says how the colour channels are encoded, and the ICC
// profile: without it the colours change, and a profile describes a kind
// of screen or camera (at most its maker and model, when the profile was
// made and the name it was given), not the person. An orientation other than upright is kept in an EXIF segment
// holding that tag alone.

import { exifOrientation, isUpright, orientationExif } from "./exif-orientation.js";
import { PictureFault, PictureWriter } from "./picture-writer.js";

const MARKER = 0xff;
const SOI = 0xd8;
const EOI = 0xd9;
const SOS = 0xda;
const TEM = 0x01;
const APP0 = 0xe0;
const APP1 = 0xe1;
const APP2 = 0xe2;
const APP14 = 0xee;
const APP15 = 0xef;
const COM = 0xfe;
const FIRST_VALID = 0xc0;
// SOF markers, C0 to CF but for DHT, JPG and DAC.
const NOT_FRAMES = [0xc4, 0xc8, 0xcc];

const JFIF = "JFIF\0";
const JFIF_FIELDS = 14;
const EXIF = "Exif\0\0";
const ICC_PROFILE = "ICC_PROFILE\0";
const ADOBE = "Adobe";

export function isJpeg(bytes) {
  return bytes.length >= 3 && bytes[0] === MARKER && bytes[1] === SOI && bytes[2] === MARKER;
}

function isRestart(code) {
  return code >= 0xd0 && code <= 0xd7;
}

function isFrame(code) {
  return code >= 0xc0 && code <= 0xcf && !NOT_FRAMES.includes(code);
}

function startsWithText(bytes, at, end, text) {
  if (end - at < text.length) return false;
  for (let i = 0; i < text.length; i++) {
    if (bytes[at + i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

// Where the compressed data of a scan that starts at `at` ends: at the
// marker after it (counting the fill bytes before that marker). A 0xFF
// followed by zero is data, a restart marker is part of the scan.
function scanEnd(bytes, at) {
  for (let ff = bytes.indexOf(MARKER, at); ff >= 0; ff = bytes.indexOf(MARKER, at)) {
    let code = ff + 1;
    while (code < bytes.length && bytes[code] === MARKER) code++;
    if (code === bytes.length) break;
    if (bytes[code] !== 0 && !isRestart(bytes[code])) return ff;
    at = code + 1;
  }
  throw new PictureFault("the picture's data ends before the picture does");
}

function segmentHeader(code, payloadLength) {
  const length = payloadLength + 2;
  return Uint8Array.of(MARKER, code, length >> 8, length & 0xff);
}

// JFIF's fields kept, its thumbnail (pixels after the fields) left out;
// a JFIF segment too short for its fields is left out whole.
function writeJfif(out, bytes, payload, end) {
  if (end - payload < JFIF_FIELDS) return;
  out.write(segmentHeader(APP0, JFIF_FIELDS));
  out.copy(bytes, payload, payload + JFIF_FIELDS - 2);
  out.write(Uint8Array.of(0, 0));
}

// An application segment or comment at `at`, its payload in [payload, end):
// kept, cut down or left out.
function writeAppSegment(out, bytes, at, payload, end, state) {
  const code = bytes[at + 1];
  const starts = (text) => startsWithText(bytes, payload, end, text);
  if (code === APP0 && starts(JFIF)) {
    writeJfif(out, bytes, payload, end);
  } else if (code === APP1 && starts(EXIF) && !state.exifSeen) {
    state.exifSeen = true;
    const orientation = exifOrientation(bytes, payload, end);
    if (!isUpright(orientation)) {
      const exif = orientationExif(orientation);
      out.write(segmentHeader(APP1, exif.length));
      out.write(exif);
    }
  } else if ((code === APP2 && starts(ICC_PROFILE)) || (code === APP14 && starts(ADOBE))) {
    out.copy(bytes, at, end);
  }
}

// The segment at `at` (its marker's first byte), written or left out;
// returns where the next one starts.
function writeSegment(out, bytes, at, state) {
  const code = bytes[at + 1];
  if (code === TEM || isRestart(code)) {
    out.copy(bytes, at, at + 2);
    return at + 2;
  }
  if (code < FIRST_VALID || code === SOI) throw new PictureFault(`marker 0x${code.toString(16)} has no place here`);
  if (at + 4 > bytes.length) throw new PictureFault("a segment's length is cut off");
  const length = (bytes[at + 2] << 8) | bytes[at + 3];
  const end = at + 2 + length;
  if (length < 2) throw new PictureFault("a segment's length is less than 2");
  if (end > bytes.length) throw new PictureFault("a segment runs past the end of the file");
  if ((code >= APP0 && code <= APP15) || code === COM) {
    writeAppSegment(out, bytes, at, at + 4, end, state);
    return end;
  }
  state.frameSeen ||= isFrame(code);
  if (code !== SOS) {
    out.copy(bytes, at, end);
    return end;
  }
  state.scanSeen = true;
  const dataEnd = scanEnd(bytes, end);
  out.copy(bytes, at, dataEnd);
  return dataEnd;
}

// The cleaned copy of the JPEG in `bytes` (a Uint8Array); throws a
// PictureFault when its segments cannot be read to the end of the picture.
export function cleanJpeg(bytes) {
  if (!isJpeg(bytes)) throw new PictureFault("not a JPEG");
  const out = new PictureWriter(bytes);
  const state = { exifSeen: false, frameSeen: false, scanSeen: false };
  out.copy(bytes, 0, 2);
  let at = 2;
  for (;;) {
    if (at >= bytes.length) throw new PictureFault("the file ends before the picture does");
    if (bytes[at] !== MARKER) throw new PictureFault(`no marker at byte ${at}`);
    // Fill bytes before a marker are dropped; they mean nothing.
    while (at + 1 < bytes.length && bytes[at + 1] === MARKER) at++;
    if (at + 1 >= bytes.length) throw new PictureFault("the file ends before the picture does");
    if (bytes[at + 1] === EOI) break;
    at = writeSegment(out, bytes, at, state);
  }
  if (!state.frameSeen || !state.scanSeen) throw new PictureFault("the picture ends before its frame or scan");
  out.copy(bytes, at, at + 2);
  return out.written();
}
