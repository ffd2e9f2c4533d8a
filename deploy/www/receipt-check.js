// Why a typed receipt cannot be one, said before anything is sent, so that a
// slip of the pen never reaches the drop. readReceipt (receipt.js) stays the
// one rule of what a receipt is: each character is asked of it alone.

import { RECEIPT_CHARACTERS, readReceipt } from "./receipt.js";

// A character readReceipt leaves out (a space, a "-").
const isSeparator = (c) => readReceipt(c + "0".repeat(RECEIPT_CHARACTERS)) !== null;
// A character a receipt may hold, as typed (o for 0 among them).
const isReceiptCharacter = (c) => readReceipt(c.repeat(RECEIPT_CHARACTERS)) !== null;

export const NO_RECEIPT_TYPED = "Type your receipt first.";

// The report on `typed`, or null when it reads as a receipt.
export function receiptProblem(typed) {
  if (readReceipt(typed) !== null) return null;
  const characters = [...typed].filter((c) => !isSeparator(c));
  if (characters.length === 0) return NO_RECEIPT_TYPED;
  const stray = characters.find((c) => !isReceiptCharacter(c));
  if (stray !== undefined) {
    return `“${stray}” cannot be part of a receipt: a receipt holds only digits and the letters A to Z ` +
      "without U. Check it against the one you wrote down.";
  }
  return `A receipt has ${RECEIPT_CHARACTERS} letters and digits; this one has ${characters.length}. ` +
    "Check it against the one you wrote down.";
}
