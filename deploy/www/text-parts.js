// A long text shown in parts: the read-only field takes the first part and
// each "Show more" the next, up to what a person reads on screen; Save
// gives the whole text. A field given millions of characters at once holds
// the page for seconds while the browser lays them out; a part takes a
// moment.

// The characters a part holds, at most.
export const PART_CHARACTERS = 100000;
// The characters the field shows at most, all parts together.
export const MOST_SHOWN_CHARACTERS = 500000;

// Where the part of `text` that starts at `from` ends: after the part's
// last line break when that keeps at least half of it, never between the
// two halves of a character outside the Basic Multilingual Plane.
export function partEnd(text, from) {
  const limit = Math.min(from + PART_CHARACTERS, MOST_SHOWN_CHARACTERS);
  if (limit >= text.length) return text.length;
  const lineEnd = text.lastIndexOf("\n", limit - 1);
  if (lineEnd >= from + PART_CHARACTERS / 2) return lineEnd + 1;
  const code = text.charCodeAt(limit - 1);
  return code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit;
}

// Whether "Show more" may add a part after the first `shown` characters.
export function moreToShow(text, shown) {
  return shown < text.length && shown < MOST_SHOWN_CHARACTERS;
}

const count = (n) => n.toLocaleString("en");

// What the page says under a text of which the first `shown` characters
// are on show; "" when all of it is.
export function partsInWords(text, shown) {
  if (shown >= text.length) return "";
  const first = `This text is long: the first ${count(shown)} of its ${count(text.length)} characters are shown.`;
  if (moreToShow(text, shown)) return `${first} "Show more" adds the next part; Save gives the whole text.`;
  return `${first} The rest is too long to read here: Save gives the whole text, to read in a text editor.`;
}
