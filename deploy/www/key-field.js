// The form page's key field, read as the visitor types: a private key is
// refused and emptied from the field at once, and its warning stays until
// something else is typed there. A page with a fixed recipient carries its
// key line in a hidden field that nobody edits.

import { SAFE_MODULUS_BITS } from "./contract.js";
import { describeKey, readKeyText } from "./key-text.js";

export class KeyField {
  #refusedPrivateKey = null;

  // The key read from the field's `value` (key-text.js: readKeyText), and
  // whether the field must be emptied.
  read(value) {
    if (!value && this.#refusedPrivateKey) return { key: this.#refusedPrivateKey, empty: false };
    const key = readKeyText(value);
    this.#refusedPrivateKey = key.problem === "private" ? key : null;
    return { key, empty: this.#refusedPrivateKey !== null };
  }
}

// The key line the form sends for the field's value: a usable key's line,
// otherwise what was typed, trimmed.
export function keyLineToSend(value, fixed) {
  if (fixed) return value;
  const key = readKeyText(value);
  return key.ok ? key.line : value.trim();
}

// What the page shows about a usable key.
export function aboutKey(key) {
  return describeKey(key) + (key.weak ? ` Keys shorter than ${SAFE_MODULUS_BITS} bits are no longer safe.` : "");
}
