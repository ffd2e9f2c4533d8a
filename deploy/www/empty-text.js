// A text with nothing in it to send: empty, or only white space. The drop
// refuses such a text when it takes it as "data", but it cannot see inside
// a message written in the browser, so the drop's pages refuse it before
// encrypting, in the drop's own words.

import { DROP_EMPTY_TEXT } from "./contract.js";

// What a drop's page says of an empty text, as the form pages show a
// problem ({ message, hint }).
export const EMPTY_TEXT = { message: DROP_EMPTY_TEXT, hint: "Nothing was sent." };

export function isEmptyText(text) {
  return text.trim() === "";
}
