// A cursor over DER elements for the private key reader: each step takes
// one element of a tag and says what it holds. A fault in the bytes throws
// DerFault (rsa-der.js), which the reader turns into its own refusal.

import { DerFault, INTEGER, NULL_TAG, OBJECT_ID, readElement } from "./rsa-der.js";

export const OCTET_STRING = 0x04;

export class DerCursor {
  constructor(der, start = 0, end = der.length) {
    this.der = der;
    this.at = start;
    this.end = end;
  }

  atEnd() {
    return this.at >= this.end;
  }

  peekTag() {
    return this.atEnd() ? -1 : this.der[this.at];
  }

  // The next element, which must carry `tag`.
  take(tag) {
    const element = readElement(this.der, this.at, this.end);
    if (element.tag !== tag) throw new DerFault("malformed");
    this.at = element.end;
    return element;
  }

  // A cursor over the content of the next element of `tag`.
  enter(tag) {
    const element = this.take(tag);
    return new DerCursor(this.der, element.start, element.end);
  }

  bytes(tag) {
    const element = this.take(tag);
    return this.der.subarray(element.start, element.end);
  }

  // An INTEGER as a BigInt, two's complement.
  integer() {
    const content = this.bytes(INTEGER);
    if (content.length === 0) throw new DerFault("malformed");
    let value = 0n;
    for (const byte of content) value = (value << 8n) | BigInt(byte);
    if (content[0] & 0x80) value -= 1n << BigInt(8 * content.length);
    return value;
  }

  oid() {
    return Array.from(this.bytes(OBJECT_ID), (b) => b.toString(16).padStart(2, "0")).join("");
  }

  nullElement() {
    if (this.take(NULL_TAG).start !== this.at) throw new DerFault("malformed");
  }

  // Nothing may follow.
  finish() {
    if (!this.atEnd()) throw new DerFault("malformed");
  }
}
