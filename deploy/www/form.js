// The form page with scripts on: checks the key and the size before
// anything is sent, posts the same form body in the background and shows
// the message (or what went wrong, next to the field it concerns) in the
// page. Without scripts the form posts as a plain HTML form.

import { readKeyText, describeKey, SAFE_MODULUS_BITS } from "./key-text.js";
import { encodedSize, formBody, formBodySize } from "./form-size.js";
import { readAnswer } from "./answer.js";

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
}

function keyLine() {
  if (keyIsFixed) return keyField.value;
  const key = readKeyText(keyField.value);
  return key.ok ? key.line : keyField.value.trim();
}

function textRoom() {
  return Number(form.dataset.bodyLimit) - formBodySize(keyLine(), "");
}

function tooLarge(room, used) {
  return {
    message: `The text is too large: ${formatted(used)} bytes as sent, and this server takes at most ${formatted(room)}.`,
    hint: "Shorten the text, or send it in parts. Nothing was sent.",
  };
}

function updateCount() {
  const count = byId("data-count");
  const room = textRoom();
  const used = encodedSize(dataField.value);
  count.hidden = false;
  count.textContent = `${formatted(used)} of ${formatted(room)} bytes used.`;
  count.classList.toggle("over", used > room);
  return { room, used };
}

// Every check that can be made before sending; returns the field to focus
// on a problem, or null.
function problemBeforeSending() {
  clearProblems();
  let first = null;
  if (!keyIsFixed) {
    const key = readKeyField();
    showKey(key, { quiet: false });
    if (!key.ok) first = keyField;
    else keyField.value = key.line;
  }
  const { room, used } = updateCount();
  if (!dataField.value) {
    showProblem("data", { message: "There is no text to encrypt.", hint: "Type or paste the text to encrypt." });
    first = first || dataField;
  } else if (used > room) {
    showProblem("data", tooLarge(room, used));
    first = first || dataField;
  }
  return first;
}

function showMessage(text) {
  message = text;
  messageBox.value = text;
  dataField.value = "";
  updateCount();
  form.hidden = true;
  result.hidden = false;
  messageBox.focus();
  messageBox.setSelectionRange(0, 0);
  messageBox.scrollTop = 0;
  say("Encrypted. Copy or download the message above; your text has been cleared from the page.");
}

function showFailure(answer) {
  // On the preset page a report about the key stands above the button.
  const where = keyIsFixed && answer.field === "key" ? "form" : answer.field;
  showProblem(where, { message: answer.report, hint: answer.hint });
  const field = { key: keyField, data: dataField }[where] || submitButton;
  say(`Not encrypted: ${answer.report}`);
  field.focus();
}

async function send() {
  submitButton.disabled = true;
  form.setAttribute("aria-busy", "true");
  say("Encrypting…");
  try {
    const response = await fetch(form.getAttribute("action"), {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: formBody(keyLine(), dataField.value),
      cache: "no-store",
      credentials: "same-origin",
    });
    const answer = readAnswer(response.status, await response.text());
    if (answer.ok) showMessage(answer.message);
    else showFailure(answer);
  } catch {
    showFailure({ field: "form", report: "The server could not be reached.",
      hint: "Nothing was encrypted. Check the connection and try again; what you typed is still here." });
  } finally {
    submitButton.disabled = false;
    form.removeAttribute("aria-busy");
  }
}

function onSubmit(event) {
  event.preventDefault();
  if (submitButton.disabled) return;
  const problemField = problemBeforeSending();
  if (problemField) {
    say("Not sent: please correct the marked field.");
    problemField.focus();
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

form.noValidate = true;
form.addEventListener("submit", onSubmit);
if (!keyIsFixed) {
  keyField.addEventListener("input", () => onKeyInput({ quiet: true }));
  keyField.addEventListener("change", () => onKeyInput({ quiet: !keyField.value.trim() }));
  if (keyField.value) onKeyInput({ quiet: true });
}
dataField.addEventListener("input", () => {
  const { room, used } = updateCount();
  if (used <= room && !byId("data-problem").hidden) showProblem("data", null);
});
byId("copy").addEventListener("click", copyMessage);
byId("download").addEventListener("click", downloadMessage);
byId("another").addEventListener("click", startAnother);
warnOnPlainHttp();
updateCount();
