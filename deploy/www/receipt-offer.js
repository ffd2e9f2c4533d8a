// What a drop page says about replies before sending, under the text: the
// page without scripts says that no receipt will be given (deploy/write-page
// writes it); with scripts the page says whether a receipt will be given, as
// the browser and the visitor's choice ("I do not want replies") allow.

export const RECEIPT_OFFERED =
  "After sending you get a receipt: with it you can read replies to your message on this site.";
export const RECEIPT_DECLINED = "No receipt will be given: you will not be able to read replies to this message.";
export const NO_RECEIPT_HERE = "No receipt will be given for this message, so you cannot read replies to it: " +
  "this browser cannot make one over this connection (the address must start with https://).";

// The words for a browser that can (`possible`) or cannot make a receipt,
// and a visitor who `declined` one.
export function receiptNote({ possible, declined }) {
  if (!possible) return NO_RECEIPT_HERE;
  return declined ? RECEIPT_DECLINED : RECEIPT_OFFERED;
}
