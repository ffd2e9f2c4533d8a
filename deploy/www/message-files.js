// An opened text as the desk page reads it: a message with files
// (mime-container.js) gives its text part and its files, as scrivlet-open
// does (open/opened_text.h); a text that begins as one but is none is
// shown whole, with why. What the page says of each file, and which files
// it shows as a picture: a JPEG, PNG, WebP or GIF that begins as one, which
// the browser decodes as pixels and nothing else (never SVG, HTML or PDF,
// which may hold scripts or reach out).

import { byteString } from "./byte-string.js";
import { sizeInWords } from "./desk-list.js";
import { ContainerRefusal, readContainer } from "./mime-container.js";
import { printableText } from "./printable-text.js";
import { safeFileName } from "./safe-file-name.js";

// { text (bytes), files: [{ name, type, bytes }], note } of an opened
// text (bytes); `note` says why a text that begins as a container is shown
// whole, else "".
export function openedText(bytes) {
  try {
    const contained = readContainer(bytes);
    return contained ? { ...contained, note: "" } : { text: bytes, files: [], note: "" };
  } catch (error) {
    if (!(error instanceof ContainerRefusal)) throw error;
    return {
      text: bytes, files: [],
      note: `The text begins as a MIME document, but ${error.message}: it is shown whole, as it was sent, ` +
        "and no file is taken from it.",
    };
  }
}

const encoder = new TextEncoder();
const shown = (text) => printableText(byteString(encoder.encode(text)));

// The first bytes of each picture the page shows, by the type it is sent as.
const PICTURE_STARTS = {
  "image/jpeg": [[0xff, 0xd8, 0xff]],
  "image/png": [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
  "image/gif": [[0x47, 0x49, 0x46, 0x38, 0x37, 0x61], [0x47, 0x49, 0x46, 0x38, 0x39, 0x61]],
  // "RIFF", any four bytes of size, "WEBP".
  "image/webp": [[0x52, 0x49, 0x46, 0x46, -1, -1, -1, -1, 0x57, 0x45, 0x42, 0x50]],
};

// Whether the file is shown as a picture.
export function isPicture(file) {
  const starts = PICTURE_STARTS[file.type] ?? [];
  return starts.some((start) => start.length <= file.bytes.length &&
    start.every((byte, at) => byte === -1 || file.bytes[at] === byte));
}

// { name, about, saveAs } of file `number` (from 1): its name and type as
// they may be shown, control characters and direction marks spelt out, and
// the name it is saved under.
export function fileInWords(file, number) {
  return {
    name: shown(file.name) || "(no name)",
    about: `${shown(file.type)}, ${sizeInWords(file.bytes.length)}.`,
    saveAs: safeFileName(file.name, number),
  };
}

// The line an entry of the list gives its files, or "" for none.
export function filesInWords(files) {
  if (files.length === 0) return "";
  return files.length === 1 ? "With 1 file." : `With ${files.length} files.`;
}
