// The form page with scripts on: checks the key and the size before
// anything is sent, writes the message in the browser when it can (the text
// then never leaves the device), and otherwise posts the same form body in
// the background; it shows the message (or what went wrong, next to the
// field it concerns) in the page and says where the text was encrypted.
// Without scripts the form posts as a plain HTML form.
// A drop page (its form marked data-drop) sends the message it wrote to the
// drop at the form's address, or the text when the browser cannot write the
// message, and says it was sent.

import { readKeyText, describeKey, SAFE_MODULUS_BITS } from "./key-text.js";
import { measure, charactersOver, aboutCharacters, formBody, formBodySize } from "./form-size.js";
import { readAnswer } from "./answer.js";
import { postToDrop } from "./drop-answer.js";
import { KeyRefusal, writeMessage } from "./message-writer.js";
import {
  ENCRYPTED_HERE, ENCRYPTED_BY_SERVER, WILL_ENCRYPT_HERE, WILL_SEND_FOR_KEY,
  distributionHost, pageCanWrite, browserTakesKey,
} from "./where-encrypted.js";

const byId = (id) => document.getElementById(id);
const form = byId("form");
const keyField = byId("key");
const dataField = byId("data");
const submitButton = byId("encrypt");
const result = byId("result");
const messageBox = byId("message");
const status = byId("status");
// The preset page carries its key in a hidden field that nobody edits.
const keyIsFixed = keyField.type === "hidden";
const MESSAGE_FILE_NAME = "scrivlet-message.txt";
const host = distributionHost(document);
const writesLocally = pageCanWrite(host);
const dropUrl = form.hasAttribute("data-drop") ? form.getAttribute("action") : null;

let message = "";
// A refused private key is gone from the field; its warning stays until
// something else is typed there.
let refusedPrivateKey = null;

function say(text) {
  status.textContent = text;
}

function formatted(number) {
  return number.toLocaleString("en-US");
}

function counted(number, thing) {
  return `${formatted(number)} ${thing}${number === 1 ? "" : "s"}`;
}

function showProblem(field, problem) {
  const box = byId(`${field}-problem`);
  if (!box) return; // the preset page has no key field
  box.replaceChildren();
  if (problem) {
    const report = document.createElement("p");
    report.className = "report";
    report.textContent = problem.message;
    const hint = document.createElement("p");
    hint.className = "hint";
    hint.textContent = problem.hint;
    box.append(report, hint);
  }
  box.hidden = !problem;
  // What the page read from a key and a report against it never show at once.
  if (problem && field === "key" && byId("key-about")) byId("key-about").hidden = true;
  const input = byId(field);
  if (input && input.tagName === "TEXTAREA") input.setAttribute("aria-invalid", problem ? "true" : "false");
}

function clearProblems() {
  for (const field of ["key", "data", "form"]) showProblem(field, null);
}

// The key as read from its field; refuses and forgets a private key at once.
function readKeyField() {
  if (!keyField.value && refusedPrivateKey) return refusedPrivateKey;
  const key = readKeyText(keyField.value);
  refusedPrivateKey = key.problem === "private" ? key : null;
  if (refusedPrivateKey) keyField.value = "";
  return key;
}

function showKey(key, { quiet }) {
  const about = byId("key-about");
  if (!about) return;
  about.hidden = !key.ok;
  about.classList.toggle("weak", Boolean(key.ok && key.weak));
  if (key.ok) {
    about.textContent = describeKey(key) +
      (key.weak ? `. Keys below ${SAFE_MODULUS_BITS} bits are no longer safe.` : "");
    showProblem("key", null);
  } else if (!quiet || key.problem === "private") {
    showProblem("key", key);
  }
}

function onKeyInput({ quiet }) {
  const key = readKeyField();
  if (key.ok && key.converted) {
    keyField.value = key.line;
    say("The pasted public key was turned into a key line.");
  }
  if (key.ok) keyField.scrollTop = 0;
  showKey(key, { quiet });
  if (key.problem === "private") say(key.message);
  updateCount();
  sayWhereEncrypted();
}

function keyLine() {
  if (keyIsFixed) return keyField.value;
  const key = readKeyText(keyField.value);
  return key.ok ? key.line : keyField.value.trim();
}

function textRoom() {
  return Number(form.dataset.bodyLimit) - formBodySize(keyLine(), "");
}

function tooLong(room, used) {
  return `${counted(charactersOver(dataField.value, used - room), "character")} too long: shorten the text.`;
}

function tooLongProblem(room, used) {
  return { message: `The text is ${tooLong(room, used)}`, hint: "Or send it in parts. Nothing was sent." };
}

// Counts the text in characters; the exact rule underneath is the size of
// the form body the server takes.
function updateCount() {
  const count = byId("data-count");
  const room = textRoom();
  const { characters, size: used } = measure(dataField.value);
  count.hidden = false;
  count.textContent = used > room ? tooLong(room, used)
    : `${counted(characters, "character")}, ${Math.floor((used * 100) / room)}% of the room used.`;
  count.classList.toggle("over", used > room);
  byId("data-room").textContent = `about ${counted(aboutCharacters(room), "character")}`;
  return { room, used };
}

// Every check that can be made before sending; returns the fields with a
// problem, the first to focus first.
function problemsBeforeSending() {
  clearProblems();
  const marked = [];
  if (!keyIsFixed) {
    const key = readKeyField();
    showKey(key, { quiet: false });
    if (!key.ok) marked.push(keyField);
    else keyField.value = key.line;
  }
  const { room, used } = updateCount();
  if (!dataField.value) {
    showProblem("data", { message: "There is no text to encrypt.", hint: "Type or paste the text to encrypt." });
    marked.push(dataField);
  } else if (used > room) {
    showProblem("data", tooLongProblem(room, used));
    marked.push(dataField);
  }
  return marked;
}

function showMessage(text, where) {
  message = text;
  byId("how-encrypted").textContent = where;
  byId("how-encrypted").classList.toggle("local", where === ENCRYPTED_HERE);
  messageBox.value = text;
  dataField.value = "";
  updateCount();
  form.hidden = true;
  byId("notices").hidden = true;
  result.hidden = false;
  messageBox.focus();
  messageBox.setSelectionRange(0, 0);
  messageBox.scrollTop = 0;
  say("Encrypted. Copy or download the message above; your text has been cleared from the page.");
}

// The drop has the message: the copy to keep when the browser wrote it,
// and otherwise only the word that it was sent.
function showSent(written, where) {
  showMessage(written ?? "", where);
  const kept = written !== null;
  for (const part of [result.querySelector('label[for="message"]'), messageBox, byId("copy"), byId("download"),
    byId("next-step")]) part.hidden = !kept;
  byId("sent").focus();
  say(`Sent. Your text has been cleared from the page.${kept ? " Copy or download the encrypted copy if you want to keep it." : ""}`);
}

function showFailure(answer, outcome = "Not encrypted") {
  // On the preset page a report about the key stands above the button.
  const where = keyIsFixed && answer.field === "key" ? "form" : answer.field;
  showProblem(where, { message: answer.report, hint: answer.hint });
  // A report about the whole form takes the focus itself, so that the
  // keyboard is not left on the page body.
  const focused = { key: keyField, data: dataField }[where] || byId("form-problem");
  say(`${outcome}: ${answer.report}`);
  focused.focus();
}

// Writes the message in the browser. A key the program would refuse is
// refused with the program's own answer; anything else the browser cannot
// do (a key it will not import) leaves the work to the server. Returns
// whether the form is dealt with.
async function encryptHere() {
  try {
    showMessage(await writeMessage(keyLine(), dataField.value, host), ENCRYPTED_HERE);
  } catch (error) {
    if (!(error instanceof KeyRefusal)) return false;
    showFailure(readAnswer(200, `${error.message}\n`));
  }
  return true;
}

async function encryptOnServer() {
  try {
    const response = await fetch(form.getAttribute("action"), {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: formBody(keyLine(), dataField.value),
      cache: "no-store",
      credentials: "same-origin",
    });
    const answer = readAnswer(response.status, await response.text());
    if (answer.ok) showMessage(answer.message, ENCRYPTED_BY_SERVER);
    else showFailure(answer);
  } catch {
    showFailure({ field: "form", report: "The server could not be reached.",
      hint: "Nothing was encrypted. Check the connection and try again; what you typed is still here." });
  }
}

// Writes the message here when the browser can, and posts it (or else the
// text) to the drop.
async function sendToDrop() {
  let written = null;
  if (writesLocally) {
    try {
      written = await writeMessage(keyLine(), dataField.value, host);
    } catch (error) {
      if (error instanceof KeyRefusal) {
        showFailure(readAnswer(200, `${error.message}\n`), "Not sent");
        return;
      }
    }
  }
  say("Sending…");
  const answer = written === null ? await postToDrop(dropUrl, "data", dataField.value)
    : await postToDrop(dropUrl, "message", written);
  if (answer.sent) showSent(written, written === null ? ENCRYPTED_BY_SERVER : ENCRYPTED_HERE);
  else showFailure({ field: "form", report: answer.report, hint: answer.hint }, "Not sent");
}

async function send() {
  submitButton.disabled = true;
  form.setAttribute("aria-busy", "true");
  say("Encrypting…");
  try {
    if (dropUrl !== null) await sendToDrop();
    else if (!(writesLocally && (await encryptHere()))) await encryptOnServer();
  } finally {
    submitButton.disabled = false;
    form.removeAttribute("aria-busy");
  }
}

function onSubmit(event) {
  event.preventDefault();
  if (submitButton.disabled) return;
  const marked = problemsBeforeSending();
  if (marked.length) {
    say(`Not sent: please correct the marked field${marked.length > 1 ? "s" : ""}.`);
    marked[0].focus();
    return;
  }
  send();
}

async function copyMessage() {
  try {
    await navigator.clipboard.writeText(message);
    say("Copied the message.");
  } catch {
    // Pages served over plain HTTP have no clipboard interface.
    messageBox.focus();
    messageBox.select();
    say(document.execCommand("copy") ? "Copied the message." : "Select the message and copy it with the keyboard.");
  }
}

function downloadMessage() {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([message], { type: "text/plain" }));
  link.download = MESSAGE_FILE_NAME;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  say(`Saved the message as ${MESSAGE_FILE_NAME}.`);
}

function startAnother() {
  message = "";
  messageBox.value = "";
  result.hidden = true;
  form.hidden = false;
  byId("notices").hidden = false;
  clearProblems();
  say("");
  dataField.focus();
}

function isLoopback(host) {
  return host === "localhost" || host.endsWith(".localhost") || host === "[::1]" || /^127(\.\d{1,3}){3}$/.test(host);
}

function warnOnPlainHttp() {
  byId("plain-http").hidden = location.protocol === "https:" || isLoopback(location.hostname);
}

let keyChecks = 0;

// The notice before sending says where the text will be encrypted, for the
// key as it stands.
async function sayWhereEncrypted() {
  if (!writesLocally) return;
  const check = ++keyChecks;
  const usable = keyIsFixed || readKeyText(keyField.value).ok;
  const here = !usable || (await browserTakesKey(keyLine()));
  if (check === keyChecks) byId("where-encrypted").textContent = here ? WILL_ENCRYPT_HERE : WILL_SEND_FOR_KEY;
}

form.noValidate = true;
form.addEventListener("submit", onSubmit);
if (!keyIsFixed) {
  keyField.addEventListener("input", () => onKeyInput({ quiet: true }));
  keyField.addEventListener("change", () => onKeyInput({ quiet: !keyField.value.trim() }));
  if (keyField.value) onKeyInput({ quiet: true });
}
// A report about the text follows it as it is edited.
dataField.addEventListener("input", () => {
  const { room, used } = updateCount();
  if (!byId("data-problem").hidden) showProblem("data", used > room ? tooLongProblem(room, used) : null);
});
byId("copy").addEventListener("click", copyMessage);
byId("download").addEventListener("click", downloadMessage);
byId("another").addEventListener("click", startAnother);
warnOnPlainHttp();
sayWhereEncrypted();
updateCount();
