// Line breaks as a browser posts every field of a form: a line feed, a
// carriage return and a CR LF alike become CR LF.

export function withCrLf(text) {
  return text.replace(/\r\n?|\n/g, "\r\n");
}
