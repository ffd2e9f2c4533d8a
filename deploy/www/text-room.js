// The room the form leaves for the text and what the page says about it.
// The server caps the form body, which form-size.js counts as the browser
// encodes it; the visitor counts characters.

import { aboutCharacters, charactersOver, formBodySize, measure } from "./form-size.js";

function formatted(number) {
  return number.toLocaleString("en-US");
}

// "1 character", "1,234 characters".
export function counted(number, thing) {
  return `${formatted(number)} ${thing}${number === 1 ? "" : "s"}`;
}

// The bytes of a body of at most `bodyLimit` left for the text beside the
// key line.
export function textRoom(bodyLimit, keyLine) {
  return bodyLimit - formBodySize(keyLine, "");
}

// The room as the help under the text states it.
export function roomText(room) {
  return `about ${counted(aboutCharacters(room), "character")}`;
}

function tooLong(text, room, used) {
  return `${counted(charactersOver(text, used - room), "character")} too long: shorten the text.`;
}

// What the page says of the text in a room: { line } counts it; when it does
// not fit, `problem` ({ message, hint }) says so before sending.
export function textCount(text, room) {
  const { characters, size: used } = measure(text);
  if (used <= room) {
    return { line: `${counted(characters, "character")}, ${Math.floor((used * 100) / room)}% of the room used.`,
      problem: null };
  }
  const line = tooLong(text, room, used);
  return { line, problem: { message: `The text is ${line}`, hint: "Or send it in parts. Nothing was sent." } };
}
