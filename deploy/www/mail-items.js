// What a recipient hands the page, cut into the items it opens one by one:
// an mbox file (it starts with a "From " line) holds one mail per "From "
// line; anything else (a message file, a saved mail, a pasted text) is one
// item. A mail's body sent as quoted-printable or base64 (a forwarded or
// re-sent mail), in the mail itself or in a part of a multipart mail, is
// decoded first, as a mail program would show it. Works on byte strings.

const HEADER_LINE = /^([!-9;-~]+):[ \t]*(.*)$/;

function lines(text) {
  return text.split("\n");
}

// Every mail of an mbox: the text after each "From " line up to the next.
function mboxMails(text) {
  const mails = [];
  let current = null;
  for (const line of lines(text)) {
    if (line.startsWith("From ")) {
      if (current) mails.push(current.join("\n"));
      current = [];
    } else {
      current.push(line);
    }
  }
  if (current) mails.push(current.join("\n"));
  return mails;
}

// The header fields (names in lower case, continued lines joined) and the
// body of a text that starts with headers; null when it does not.
function splitHeaders(text) {
  const all = lines(text);
  const headers = {};
  let name = null;
  for (let i = 0; i < all.length; i++) {
    const line = all[i].replace(/\r$/, "");
    if (line === "") return name === null ? null : { headers, body: all.slice(i + 1).join("\n") };
    if (/^[ \t]/.test(line) && name !== null) {
      headers[name] += " " + line.trim();
      continue;
    }
    const field = HEADER_LINE.exec(line);
    if (!field) return null;
    name = field[1].toLowerCase();
    headers[name] = field[2];
  }
  return null;
}

function quotedPrintable(body) {
  return body.replace(/=\r?\n/g, "").replace(/=([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

function base64(body) {
  let clean = body.replace(/[^A-Za-z0-9+/]/g, "");
  if (clean.length % 4 === 1) clean = clean.slice(0, -1);
  try {
    return atob(clean + "=".repeat((4 - (clean.length % 4)) % 4));
  } catch {
    return body;
  }
}

function decodedBody(headers, body) {
  const encoding = (headers["content-transfer-encoding"] ?? "").trim().toLowerCase();
  if (encoding === "quoted-printable") return quotedPrintable(body);
  if (encoding === "base64") return base64(body);
  return body;
}

// The body of a mail as a reader sees it: a multipart mail's parts one
// after the other, each decoded.
function readableBody(headers, body, depth = 0) {
  const type = headers["content-type"] ?? "";
  const boundary = /boundary="?([^";]+)"?/i.exec(type);
  if (!/^\s*multipart\//i.test(type) || !boundary || depth > 8) return decodedBody(headers, body);
  const parts = body.split(new RegExp(`^--${boundary[1].replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?:--)?[ \\t\\r]*$`, "m"));
  return parts.slice(1, -1).map((part) => {
    const mail = splitHeaders(part.replace(/^\r?\n/, ""));
    return mail ? readableBody(mail.headers, mail.body, depth + 1) : part;
  }).join("\n");
}

// A text as the opener should read it: a mail's body decoded when it was
// sent encoded, anything else as it is.
function readable(text) {
  const mail = splitHeaders(text);
  if (!mail) return text;
  const encoded = /quoted-printable|base64/i.test(mail.headers["content-transfer-encoding"] ?? "") ||
    /^\s*multipart\//i.test(mail.headers["content-type"] ?? "");
  return encoded ? readableBody(mail.headers, mail.body) : text;
}

// The items of one input: [{ part, input }], `part` the mail's number in
// an mbox (from 1) or 0 for an input that is one item.
export function itemsOf(text) {
  if (!text.startsWith("From ")) return [{ part: 0, input: readable(text) }];
  return mboxMails(text).map((mail, i) => ({ part: i + 1, input: readable(mail) }));
}
