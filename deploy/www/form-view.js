// What the form page shows: the reports next to the fields they concern,
// what the page read from a key, the count under the text, the status line
// that screen readers announce, and the result (the message with its copy
// and download buttons, or the word that a drop has it and the receipt for
// replies with its copy button).

import { aboutKey } from "./key-field.js";
import { ENCRYPTED_HERE, SENT_ENCRYPTED_HERE } from "./where-encrypted.js";

const MESSAGE_FILE_NAME = "scrivlet-message.txt";
export const SENT = "Your message was sent. Your text has been cleared from the page.";
export const SENT_WITH_RECEIPT =
  "Your message was sent. Your text has been cleared from the page. Write down your receipt now.";

export class FormView {
  #message = "";

  constructor(document) {
    this.document = document;
    this.byId = (id) => document.getElementById(id);
    this.messageBox = this.byId("message");
  }

  say(text) {
    this.byId("status").textContent = text;
  }

  // Shows `problem` ({ message, hint }) next to `field` ("key", "data",
  // "form"), or clears it when null.
  showProblem(field, problem) {
    const box = this.byId(`${field}-problem`);
    if (!box) return; // the preset page has no key field
    box.replaceChildren();
    if (problem) {
      const report = this.document.createElement("p");
      report.className = "report";
      report.textContent = problem.message;
      const hint = this.document.createElement("p");
      hint.className = "hint";
      hint.textContent = problem.hint;
      box.append(report, hint);
    }
    box.hidden = !problem;
    // What the page read from a key and a report against it never show at once.
    if (problem && field === "key" && this.byId("key-about")) this.byId("key-about").hidden = true;
    const input = this.byId(field);
    if (input && input.tagName === "TEXTAREA") input.setAttribute("aria-invalid", problem ? "true" : "false");
  }

  clearProblems() {
    for (const field of ["key", "data", "form"]) this.showProblem(field, null);
    this.document.querySelector("main").classList.remove("room-below");
  }

  // What the page read from the key field; a problem is shown unless
  // `quiet`, a private key's always.
  showKey(key, { quiet }) {
    const about = this.byId("key-about");
    if (!about) return;
    about.hidden = !key.ok;
    about.classList.toggle("weak", Boolean(key.ok && key.weak));
    if (key.ok) {
      about.textContent = aboutKey(key);
      this.showProblem("key", null);
    } else if (!quiet || key.problem === "private") {
      this.showProblem("key", key);
    }
  }

  // The count under the text (text-room.js: textCount) and the room in
  // the help above it.
  showCount(counting, roomText) {
    const count = this.byId("data-count");
    count.hidden = false;
    count.textContent = counting.line;
    count.classList.toggle("over", counting.problem !== null);
    this.byId("data-room").textContent = roomText;
  }

  // The result in place of the form, and where the text was encrypted.
  #showResult(where) {
    this.byId("how-encrypted").textContent = where;
    this.byId("how-encrypted").classList.toggle("local", where === ENCRYPTED_HERE || where === SENT_ENCRYPTED_HERE);
    this.byId("form").hidden = true;
    this.byId("notices").hidden = true;
    this.#showWhatToDo(false);
    this.byId("result").hidden = false;
  }

  // The message in place of the form, and where it was encrypted.
  showMessage(text, where) {
    this.#message = text;
    this.#showResult(where);
    this.messageBox.value = text;
    this.messageBox.focus();
    this.messageBox.setSelectionRange(0, 0);
    this.messageBox.scrollTop = 0;
    this.say("Encrypted. Copy or download the message above; your text has been cleared from the page.");
  }

  // The drop has the message: the word that it was sent, and the receipt
  // for replies when there is one. A drop's page offers no copy of the
  // message to keep: a file on the writer's device would only show that
  // they wrote.
  showSent(where, receipt) {
    this.#showResult(where);
    this.byId("receipt").textContent = receipt ?? "";
    this.byId("receipt-box").hidden = !receipt;
    this.byId("next-step").hidden = Boolean(receipt);
    this.byId("sent").focus();
    this.say(receipt ? SENT_WITH_RECEIPT : SENT);
  }

  async copyReceipt() {
    const receipt = this.byId("receipt").textContent;
    try {
      await navigator.clipboard.writeText(receipt);
      this.say("Copied the receipt.");
    } catch {
      const range = this.document.createRange();
      range.selectNodeContents(this.byId("receipt"));
      this.document.getSelection().removeAllRanges();
      this.document.getSelection().addRange(range);
      this.say(this.document.execCommand("copy") ? "Copied the receipt."
        : "Select the receipt and copy it with the keyboard.");
    }
  }

  // Focuses `target`, a field or the report about the form, and brings its
  // field's label and report to the top of the screen: on a phone the
  // keyboard that opens covers the lower half.
  focusReported(target) {
    this.document.querySelector("main").classList.add("room-below");
    target.focus({ preventScroll: true });
    (target.closest(".field") ?? target).scrollIntoView({ block: "start" });
  }

  // What went wrong ({ field, report, hint }) next to the field it
  // concerns, which takes the focus; `keyIsFixed` puts a report about the
  // key above the button. `outcome` opens the status line.
  showFailure(answer, outcome, keyIsFixed) {
    const where = keyIsFixed && answer.field === "key" ? "form" : answer.field;
    this.showProblem(where, { message: answer.report, hint: answer.hint });
    // A report about the whole form takes the focus itself, so that the
    // keyboard is not left on the page body.
    const focused = { key: this.byId("key"), data: this.byId("data") }[where] || this.byId("form-problem");
    this.say(`${outcome}: ${answer.report}`);
    this.focusReported(focused);
  }

  // A page with a fixed recipient says what to do above the form, and only
  // while the form shows.
  #showWhatToDo(shown) {
    const whatToDo = this.byId("what-to-do");
    if (whatToDo) whatToDo.hidden = !shown;
  }

  async copyMessage() {
    try {
      await navigator.clipboard.writeText(this.#message);
      this.say("Copied the message.");
    } catch {
      // Pages served over plain HTTP have no clipboard interface.
      this.messageBox.focus();
      this.messageBox.select();
      this.say(this.document.execCommand("copy") ? "Copied the message."
        : "Select the message and copy it with the keyboard.");
    }
  }

  downloadMessage() {
    const link = this.document.createElement("a");
    link.href = URL.createObjectURL(new Blob([this.#message], { type: "text/plain" }));
    link.download = MESSAGE_FILE_NAME;
    this.document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    this.say(`Saved the message as ${MESSAGE_FILE_NAME}.`);
  }

  // The form again, for another text.
  showForm() {
    this.#message = "";
    if (this.messageBox) this.messageBox.value = "";
    if (this.byId("receipt")) this.byId("receipt").textContent = "";
    this.byId("result").hidden = true;
    this.byId("form").hidden = false;
    this.byId("notices").hidden = false;
    this.#showWhatToDo(true);
    this.clearProblems();
    this.say("");
    this.byId("data").focus();
  }
}
