// Where the page encrypts a text, and what it tells the visitor before and
// after: in the browser where it can write the program's message itself (it
// knows the program's distribution host, the browser offers Web Crypto and
// imports the key), otherwise on the server. A drop page says it of what
// it sends.

import { canEncryptLocally } from "./message-writer.js";
import { readPostedKey } from "./key-checks.js";

export const ENCRYPTED_HERE = "Encrypted in this browser. Your text did not leave this device.";
export const ENCRYPTED_BY_SERVER = "Encrypted by the server: your text was sent to it.";
export const WILL_ENCRYPT_HERE = "Encrypted in this browser: your text will not leave this device.";
export const WILL_SEND_FOR_KEY =
  "Encrypted by the server: your text will be sent to it, since this browser cannot use this key.";
export const SENT_ENCRYPTED_HERE = "Your text was encrypted in this browser; only the encrypted message was sent.";
export const SENT_ENCRYPTED_BY_SERVER = "Your text was sent to the server, which encrypted it before delivering it.";
// After "Send my text unprotected" (form-page.js): the word that it was
// sent says how it went.
export const SENT_UNPROTECTED_LINE =
  "Your message was sent. Your text travelled unprotected to the server, which then encrypted it for the recipient.";
export const SENT_UNPROTECTED =
  "Anyone on the way, such as the network you are on, could have read your text before it reached the server.";
export const WILL_SEND_ENCRYPTED = "Your text is encrypted in this browser; only the encrypted message is sent.";
export const WILL_SEND_TEXT_FOR_KEY =
  "Your text will be sent to the server, which encrypts it: this browser cannot use this key.";

// The host the program names in its messages, written into the page when it
// was installed (an empty one when the page was not); without it the page
// cannot write the program's message.
export function distributionHost(document) {
  return document.querySelector('meta[name="scrivlet-host"]')?.content ?? "";
}

export function pageCanWrite(host) {
  return host !== "" && canEncryptLocally();
}

function isLoopback(host) {
  return host === "localhost" || host.endsWith(".localhost") || host === "[::1]" || /^127(\.\d{1,3}){3}$/.test(host);
}

// Whether the page at `location` came over plain HTTP from another machine,
// so that the text can be read on its way to the server.
export function cameOverPlainHttp({ protocol, hostname }) {
  return protocol !== "https:" && !isLoopback(hostname);
}

// Whether the browser imports the key of a form's key field, as writing the
// message will. A key the program refuses counts as taken: the page then
// answers as the program does, and sends nothing.
export async function browserTakesKey(keyField) {
  let spki;
  try {
    ({ spki } = readPostedKey(keyField));
  } catch {
    return true;
  }
  try {
    await crypto.subtle.importKey("spki", spki, { name: "RSA-OAEP", hash: "SHA-1" }, false, ["encrypt"]);
    return true;
  } catch {
    return false;
  }
}
