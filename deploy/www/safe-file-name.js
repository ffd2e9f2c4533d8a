// A file's name as a sender gave it, made a name to save under, as the
// programs make it (output/safe_file_name.h): one name, never a path, that
// no program takes for something else. The marks that turn the direction
// of the text after them go too, so that "\u202egnp.exe" is not shown by
// the browser's downloads as "exe.png".

// The longest name made, in bytes of UTF-8.
const LONGEST_SAFE_NAME = 200;
const LONGEST_KEPT_EXTENSION = 16;
const REPLACED = /[\0-\x1f\x7f-\x9f/\\:*?"<>|\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\ufffd]/gu;
const RESERVED = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *$/i;

const encoder = new TextEncoder();
const bytesOf = (text) => encoder.encode(text).length;

function extensionStart(name) {
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || bytesOf(name.slice(dot)) > LONGEST_KEPT_EXTENSION) return name.length;
  return dot;
}

function shortened(name) {
  if (bytesOf(name) <= LONGEST_SAFE_NAME) return name;
  const ending = name.slice(extensionStart(name));
  let kept = "";
  for (const character of name) {
    if (bytesOf(kept + character) + bytesOf(ending) > LONGEST_SAFE_NAME) break;
    kept += character;
  }
  return kept + ending;
}

// The name to save `name` (a text; bytes that were no UTF-8 read as
// U+FFFD) under; "file-NUMBER" when nothing is left of it.
export function safeFileName(name, number) {
  let safe = name.replace(REPLACED, "_").replace(/^[.\- ]+/, "").replace(/[. ]+$/, "");
  if (safe === "") return `file-${number}`;
  if (RESERVED.test(safe.split(".")[0])) safe = `_${safe}`;
  return shortened(safe);
}
