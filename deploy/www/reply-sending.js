// The desk page's reply to a message that ends with a reply block
// (reply-block.js): written in the page for the block's reply key by the
// form page's own writer, then posted as "box", "token" and "message" to
// the block's drop, which answers in JSON ({"sent":true,"text":"The reply
// was stored."} or a refusal). The page posts only to its own drop: the
// address it was told in its "scrivlet-drop" meta tag (deploy/write-page
// --open), on its own server (its Content-Security-Policy says connect-src
// 'self'). A block names whatever address its writer typed, so a block
// naming any other is answered with scrivlet-reply instead: a message's
// writer cannot make the recipient's page post to a server, or to another
// address on the page's own server, of their choice.

import { KeyRefusal, writeMessage } from "./message-writer.js";
import { printableString } from "./printable-text.js";

// The page's drop, `told` as its meta tag gives it (absolute, or relative
// to the page's address `pageUrl`), as an absolute URL; null when the page
// was told none it can use.
export function pageDrop(told, pageUrl) {
  if (!told) return null;
  try {
    return new URL(told, pageUrl).href;
  } catch {
    return null;
  }
}

// Where the page can send a reply to `drop`: { allowed: true } or
// { allowed: false, reason }. `told` is the page's drop (pageDrop), and
// `pageOrigin` the page's location.origin ("null" for a copy opened from a
// file).
export function replyRoute(drop, told, pageOrigin) {
  const dropUrl = new URL(drop);
  if (dropUrl.origin !== pageOrigin) {
    const where = pageOrigin.startsWith("http") ? `from ${pageOrigin}` : "as a saved copy";
    return {
      allowed: false,
      reason: `This page, opened ${where}, sends replies only to its own server, and this message's replies go ` +
        `to ${drop}. Open the page from ${dropUrl.origin} to reply here, or reply with the scrivlet-reply program.`,
    };
  }
  if (dropUrl.href === told) return { allowed: true };
  if (told === null) {
    return {
      allowed: false,
      reason: "No reply can be sent from this page: it was set up without the address of this site's drop. " +
        "Ask whoever runs the site to give it that address, or reply with the scrivlet-reply program.",
    };
  }
  return {
    allowed: false,
    reason: `No reply can be sent from this page: this message asks for replies at ${drop}, which is not this ` +
      `site's drop (${told}). Whoever writes a message can put any address in ` +
      "it; this page sends replies only to its own drop.",
  };
}

// What the recipient reads once the drop has stored a reply: nothing
// reaches the writer until they come to read.
export const REPLY_STORED = "Your reply was stored; the writer will see it when they next read replies with " +
  "their receipt. They are not notified.";

// { stored, report } from the drop's answer to the post.
export function readReplyAnswer(drop, status, body) {
  let answer = null;
  try {
    answer = JSON.parse(body);
  } catch {
    // not the drop's answer
  }
  if (answer && typeof answer.sent === "boolean" && typeof answer.text === "string") {
    if (answer.sent && status === 200) return { stored: true, report: REPLY_STORED };
    return { stored: false, report: `The reply was not stored: ${printableString(answer.text)}` };
  }
  return { stored: false, report: `The reply was not stored: ${drop} answered with status ${status}, not as a drop answers.` };
}

// The form body the drop takes for a reply.
export function replyBody(block, message) {
  return new URLSearchParams([["box", block.box], ["token", block.token], ["message", message]]).toString();
}

// Writes `text` for the block's key (the message naming `host`, as the
// visitor's own message did) and posts it to the block's drop: the page's
// one request. Resolves to { stored, report }.
export async function sendReply(block, text, host) {
  let message;
  try {
    message = await writeMessage(block.keyLine, text, host);
  } catch (error) {
    const why = error instanceof KeyRefusal ? error.message : error.message || String(error);
    return { stored: false, report: `The reply could not be written for the writer's reply key: ${why}` };
  }
  let response;
  try {
    response = await fetch(block.drop, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Accept: "application/json" },
      body: replyBody(block, message),
      cache: "no-store",
      credentials: "omit",
      redirect: "error",
      referrerPolicy: "no-referrer",
    });
  } catch {
    return { stored: false, report: `The reply was not sent: ${block.drop} could not be reached.` };
  }
  return readReplyAnswer(block.drop, response.status, await response.text());
}
