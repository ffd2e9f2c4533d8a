// A visitor's receipt: 100 random bits as 20 characters of Crockford's
// base32 (digits and capital letters without I, L, O and U), shown in five
// groups of four joined by "-", e.g. "7K3M-Q9XD-2HVB-T8RC-W4NP". Typed back,
// case, spaces and "-" do not count, and the letters people mistake for
// digits (O for 0, I and L for 1) read as those digits. The receipt as
// shown, its canonical form, is the passphrase of the reply key and the
// input from which the box ID and read secret are derived (box-secrets.js).

const ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const MISTAKEN = { O: "0", I: "1", L: "1" };
const GROUP = 4;
export const RECEIPT_CHARACTERS = 20;
const BITS_PER_CHARACTER = 5;

// The canonical form of 20 receipt characters.
function grouped(characters) {
  const groups = [];
  for (let at = 0; at < characters.length; at += GROUP) groups.push(characters.slice(at, at + GROUP));
  return groups.join("-");
}

// A new receipt from the browser's random generator.
export function newReceipt(random = (bytes) => crypto.getRandomValues(bytes)) {
  const bytes = random(new Uint8Array(Math.ceil((RECEIPT_CHARACTERS * BITS_PER_CHARACTER) / 8)));
  let characters = "";
  for (let i = 0; i < RECEIPT_CHARACTERS; i++) {
    const bit = i * BITS_PER_CHARACTER;
    const pair = (bytes[bit >> 3] << 8) | (bytes[(bit >> 3) + 1] ?? 0);
    characters += ALPHABET[(pair >> (16 - BITS_PER_CHARACTER - (bit & 7))) & 31];
  }
  return grouped(characters);
}

// The canonical form of a typed receipt, or null when it cannot be one
// (a wrong length or a character outside the alphabet).
export function readReceipt(typed) {
  const characters = [...typed.toUpperCase().replace(/[\s-]/g, "")].map((c) => MISTAKEN[c] ?? c).join("");
  if (characters.length !== RECEIPT_CHARACTERS) return null;
  if ([...characters].some((c) => !ALPHABET.includes(c))) return null;
  return grouped(characters);
}
