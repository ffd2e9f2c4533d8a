// The PEM wrapping of a key file, read as the programs read it
// (keyfile/pem_block): the first "-----BEGIN <label>-----" line, header
// lines (holding ":") noted but skipped, and the base64 up to the END line
// of the same label, decoded leniently. Works on a byte string.

const BEGIN = "-----BEGIN ";
const END = "-----END ";
const DASHES = "-----";

function lineAt(text, at) {
  let end = text.indexOf("\n", at);
  if (end < 0) end = text.length;
  return { line: text.slice(at, end), end };
}

// The label of a boundary line opening with `opening`, or null.
function boundaryLabel(line, opening) {
  if (!line.startsWith(opening)) return null;
  const trimmed = line.replace(/[\r \t]+$/, "");
  if (trimmed.length < opening.length + DASHES.length || !trimmed.endsWith(DASHES)) return null;
  return trimmed.slice(opening.length, trimmed.length - DASHES.length);
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 that skips every character outside the alphabet.
function lenientBase64(text) {
  const out = [];
  let bits = 0;
  let count = 0;
  for (const c of text) {
    const value = ALPHABET.indexOf(c);
    if (value < 0) continue;
    bits = ((bits << 6) | value) & 0xffffff;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push((bits >> count) & 0xff);
    }
  }
  return Uint8Array.from(out);
}

// { label, encryptedHeader, der } of the first block in `text`, or null
// when there is none or its END line is missing or names another label.
export function findPemBlock(text) {
  let at = 0;
  let label = null;
  let end = 0;
  for (; ; at = end + 1) {
    if (at >= text.length) return null;
    ({ end } = lineAt(text, at));
    label = boundaryLabel(text.slice(at, end), BEGIN);
    if (label !== null) break;
    if (end >= text.length) return null;
  }
  let body = "";
  let encryptedHeader = false;
  for (at = end + 1; at < text.length; at = end + 1) {
    const found = lineAt(text, at);
    end = found.end;
    const endLabel = boundaryLabel(found.line, END);
    if (endLabel !== null) return endLabel === label ? { label, encryptedHeader, der: lenientBase64(body) } : null;
    if (found.line.includes(":")) {
      if (found.line.startsWith("Proc-Type:") && found.line.includes("ENCRYPTED")) encryptedHeader = true;
    } else {
      body += found.line;
    }
  }
  return null;
}
