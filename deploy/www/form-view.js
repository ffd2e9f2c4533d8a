// What the form page shows: the reports next to the fields they concern,
// what the page read from a key, the count under the text, the status line
// that screen readers announce, a drop's progress bar while the browser
// works, and the result (the message with its copy and download buttons, or
// the word that a drop has it and the receipt for replies with its copy
// and save buttons).

import { aboutKey } from "./key-field.js";
import { ENCRYPTED_HERE, SENT_ENCRYPTED_HERE, SENT_UNPROTECTED, SENT_UNPROTECTED_LINE } from "./where-encrypted.js";
import { WorkProgress } from "./work-progress.js";

const MESSAGE_FILE_NAME = "scrivlet-message.txt";
const RECEIPT_FILE_NAME = "receipt.txt";
export const SENT_LINE = "Your message was sent. Only the recipient can read it.";
export const SENT = "Your message was sent. Your text has been cleared from the page.";
export const SENT_WITH_RECEIPT =
  "Your message was sent. Your text has been cleared from the page. Write down your receipt now.";
export const SENT_UNPROTECTED_STATUS =
  "Your message was sent, unprotected on its way to the server. Your text has been cleared from the page.";
// "Write another message" under a receipt: the first press asks.
export const ANOTHER_CONFIRMED = "I have my receipt: write another message";
export const ASK_BEFORE_ANOTHER = `The receipt is still here. Press "${ANOTHER_CONFIRMED}" once you have it.`;

// The receipt file's lines: the receipt and where to use it.
export function receiptFile(receipt, repliesAddress) {
  return `Receipt: ${receipt}\nRead replies at: ${repliesAddress}\n`;
}

export class FormView {
  #message = "";

  constructor(document) {
    this.document = document;
    this.byId = (id) => document.getElementById(id);
    this.messageBox = this.byId("message");
    const progressBox = this.byId("work-progress");
    this.progress = progressBox ? new WorkProgress(progressBox) : null;
    this.askedBeforeAnother = false;
    this.anotherWords = this.byId("another").textContent;
  }

  // How far the browser's work got (drop-work.js), or null once it is over.
  showProgress(percent) {
    this.progress?.show(percent);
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
  // they wrote. After "Send my text unprotected" the word says how the
  // text went.
  showSent(where, receipt, copyKept = true) {
    const unprotected = where === SENT_UNPROTECTED;
    this.#showResult(where);
    this.byId("sent").textContent = unprotected ? SENT_UNPROTECTED_LINE : SENT_LINE;
    this.byId("receipt").textContent = receipt ?? "";
    this.byId("receipt-box").hidden = !receipt;
    this.byId("copy-not-kept").hidden = copyKept;
    this.byId("next-step").hidden = Boolean(receipt);
    this.#forgetAskingBeforeAnother();
    this.byId("sent").focus();
    this.say(receipt ? SENT_WITH_RECEIPT : unprotected ? SENT_UNPROTECTED_STATUS : SENT);
  }

  // Whether "Write another message" may clear the page: a receipt still
  // shown is cleared only on a second press, once the page has asked.
  mayWriteAnother() {
    const receiptShown = this.byId("receipt-box") && !this.byId("receipt-box").hidden;
    if (!receiptShown || this.askedBeforeAnother) return true;
    this.askedBeforeAnother = true;
    const ask = this.byId("another-confirm");
    ask.hidden = false;
    this.byId("another").textContent = ANOTHER_CONFIRMED;
    this.say(ASK_BEFORE_ANOTHER);
    // The question and the button under it, both on the screen.
    ask.focus({ preventScroll: true });
    ask.scrollIntoView({ block: "nearest" });
    this.byId("another").scrollIntoView({ block: "nearest" });
    return false;
  }

  #forgetAskingBeforeAnother() {
    if (!this.byId("another-confirm")) return;
    this.askedBeforeAnother = false;
    this.byId("another-confirm").hidden = true;
    this.byId("another").textContent = this.anotherWords;
  }

  // The receipt as a small text file, which the page warns about first.
  saveReceipt() {
    const address = this.byId("receipt-replies").querySelector("a").href;
    this.#download(receiptFile(this.byId("receipt").textContent, address), RECEIPT_FILE_NAME);
    this.say(`Saved the receipt as ${RECEIPT_FILE_NAME}.`);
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
    this.#download(this.#message, MESSAGE_FILE_NAME);
    this.say(`Saved the message as ${MESSAGE_FILE_NAME}.`);
  }

  #download(text, name) {
    const link = this.document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    link.download = name;
    this.document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // The form again, for another text.
  showForm() {
    this.#message = "";
    if (this.messageBox) this.messageBox.value = "";
    if (this.byId("receipt")) this.byId("receipt").textContent = "";
    this.#forgetAskingBeforeAnother();
    this.byId("result").hidden = true;
    this.byId("form").hidden = false;
    this.byId("notices").hidden = false;
    this.#showWhatToDo(true);
    this.clearProblems();
    this.say("");
    this.byId("data").focus();
  }
}
