// The one EXIF tag a cleaned picture keeps: Orientation (0x0112), which
// tells viewers how to turn the picture upright. Everything else EXIF holds
// (the camera's make and serial number, where and when, the owner's name,
// a thumbnail) goes; a picture stored upright keeps no EXIF at all.

const ORIENTATION_TAG = 0x0112;
const SHORT = 3;
const UPRIGHT = 1;
const LAST_ORIENTATION = 8;
const ENTRY_SIZE = 12;
// The header some writers put before the TIFF structure, as JPEG's APP1
// always does.
const EXIF_HEADER = [0x45, 0x78, 0x69, 0x66, 0, 0];

function startsWith(bytes, at, end, prefix) {
  if (end - at < prefix.length) return false;
  return prefix.every((byte, i) => bytes[at + i] === byte);
}

// A reader of the TIFF structure in bytes[start, end), in its byte order;
// null when it has no TIFF header.
function tiffReader(bytes, start, end) {
  if (end - start < 8) return null;
  const marks = String.fromCharCode(bytes[start], bytes[start + 1]);
  if (marks !== "II" && marks !== "MM") return null;
  const little = marks === "II";
  const u16 = (at) => (little ? bytes[start + at] | (bytes[start + at + 1] << 8)
    : (bytes[start + at] << 8) | bytes[start + at + 1]);
  const u32 = (at) => (little ? u16(at) + u16(at + 2) * 0x10000 : u16(at) * 0x10000 + u16(at + 2));
  if (u16(2) !== 42) return null;
  return { u16, u32, size: end - start };
}

// The orientation (1 to 8) the EXIF in bytes[start, end) gives its picture,
// with or without the "Exif" header before its TIFF structure; 1 (upright)
// when it gives none or none that can be read. The first IFD is read, no
// further: a fixed amount of work whatever the EXIF holds.
export function exifOrientation(bytes, start, end) {
  const tiffStart = startsWith(bytes, start, end, EXIF_HEADER) ? start + EXIF_HEADER.length : start;
  const tiff = tiffReader(bytes, tiffStart, end);
  if (!tiff) return UPRIGHT;
  const ifd = tiff.u32(4);
  if (ifd + 2 > tiff.size) return UPRIGHT;
  const entries = Math.min(tiff.u16(ifd), Math.floor((tiff.size - ifd - 2) / ENTRY_SIZE));
  for (let i = 0; i < entries; i++) {
    const entry = ifd + 2 + i * ENTRY_SIZE;
    if (tiff.u16(entry) !== ORIENTATION_TAG) continue;
    const value = tiff.u16(entry + 8);
    const readable = tiff.u16(entry + 2) === SHORT && tiff.u32(entry + 4) === 1;
    return readable && value >= UPRIGHT && value <= LAST_ORIENTATION ? value : UPRIGHT;
  }
  return UPRIGHT;
}

export function isUpright(orientation) {
  return orientation === UPRIGHT;
}

// The smallest TIFF structure that gives an orientation: a big-endian
// header and one IFD of one entry, with no IFD after it.
export function orientationTiff(orientation) {
  return Uint8Array.of(
    0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x01,
    ORIENTATION_TAG >> 8, ORIENTATION_TAG & 0xff, 0x00, SHORT, 0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00);
}

// The same after the "Exif" header, as JPEG's APP1 segment holds it.
export function orientationExif(orientation) {
  return Uint8Array.of(...EXIF_HEADER, ...orientationTiff(orientation));
}
