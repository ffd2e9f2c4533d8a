// The form page with scripts on, for the form page itself and for a drop
// page: checks the key and the size before anything is sent, hands the form
// to the page's way of sending it (sending.js), and shows the outcome
// (form-view.js), saying where the text was encrypted. Over plain HTTP from
// another machine the text is sent only on a second press, once the page
// has said that it travels unprotected. A drop's page offers a receipt for
// replies where the browser can make one, unless the visitor declines it.
// Without scripts the form posts as a plain HTML form.

import { EMPTY_TEXT, isEmptyText } from "./empty-text.js";
import { KeyField, keyLineToSend } from "./key-field.js";
import { readKeyText } from "./key-text.js";
import { FormView } from "./form-view.js";
import { receiptNote } from "./receipt-offer.js";
import { roomText, textCount, textRoom } from "./text-room.js";
import {
  WILL_ENCRYPT_HERE, WILL_SEND_ENCRYPTED, WILL_SEND_FOR_KEY, WILL_SEND_TEXT_FOR_KEY, browserTakesKey,
  cameOverPlainHttp, distributionHost, pageCanWrite,
} from "./where-encrypted.js";

// The button's words once the page has said the text travels unprotected.
export const SEND_UNPROTECTED = "Send my text unprotected";
export const CONFIRM_UNPROTECTED =
  `Not sent yet: this connection is not protected. Press "${SEND_UNPROTECTED}" to send your text anyway.`;

// Starts the page in `document`; `sendForm(form, say)` sends a checked form
// and resolves to the outcome to show (sending.js).
export function startFormPage(document, sendForm) {
  const byId = (id) => document.getElementById(id);
  const view = new FormView(document);
  const form = byId("form");
  const keyField = byId("key");
  const dataField = byId("data");
  const submitButton = byId("encrypt");
  const keyIsFixed = keyField.type === "hidden";
  const host = distributionHost(document);
  const writesLocally = pageCanWrite(host);
  const isDrop = form.dataset.drop !== undefined;
  const plainHttp = cameOverPlainHttp(location);
  const confirmBox = byId("plain-confirm");
  const buttonWords = submitButton.textContent;
  const keyReader = new KeyField();
  const noReplies = byId("no-replies");
  let keyChecks = 0;
  let unprotectedConfirmed = false;

  function readKeyField() {
    const { key, empty } = keyReader.read(keyField.value);
    if (empty) keyField.value = "";
    return key;
  }

  const keyLine = () => keyLineToSend(keyField.value, keyIsFixed);

  // A drop's page: whether a receipt will be given, before sending.
  function sayWhetherReceipt() {
    byId("receipt-note").textContent = receiptNote({ possible: writesLocally, declined: noReplies.checked });
  }

  // Counts the text in characters; the exact rule underneath is the size of
  // the form body the server takes (the form's data-body-limit).
  function updateCount() {
    const room = textRoom(Number(form.dataset.bodyLimit), keyLine());
    const counting = textCount(dataField.value, room);
    view.showCount(counting, roomText(room));
    return counting;
  }

  // The notice before sending says where the text will be encrypted, for
  // the key as it stands.
  async function sayWhereEncrypted() {
    if (!writesLocally) return;
    const check = ++keyChecks;
    const usable = keyIsFixed || readKeyText(keyField.value).ok;
    const here = !usable || (await browserTakesKey(keyLine()));
    if (check !== keyChecks) return;
    const words = isDrop ? [WILL_SEND_ENCRYPTED, WILL_SEND_TEXT_FOR_KEY] : [WILL_ENCRYPT_HERE, WILL_SEND_FOR_KEY];
    byId("where-encrypted").textContent = here ? words[0] : words[1];
  }

  function onKeyInput({ quiet }) {
    const key = readKeyField();
    if (key.ok && key.converted) {
      keyField.value = key.line;
      view.say("The pasted public key was turned into a key line.");
    }
    if (key.ok) keyField.scrollTop = 0;
    view.showKey(key, { quiet });
    if (key.problem === "private") view.say(key.message);
    updateCount();
    sayWhereEncrypted();
  }

  // Every check that can be made before sending; returns the fields with a
  // problem, the first to focus first.
  function problemsBeforeSending() {
    view.clearProblems();
    const marked = [];
    if (!keyIsFixed) {
      const key = readKeyField();
      view.showKey(key, { quiet: false });
      if (!key.ok) marked.push(keyField);
      else keyField.value = key.line;
    }
    const { problem } = updateCount();
    if (isDrop && isEmptyText(dataField.value)) {
      view.showProblem("data", EMPTY_TEXT);
      marked.push(dataField);
    } else if (!dataField.value) {
      view.showProblem("data", { message: "There is no text to encrypt.", hint: "Type or paste the text to encrypt." });
      marked.push(dataField);
    } else if (problem) {
      view.showProblem("data", problem);
      marked.push(dataField);
    }
    return marked;
  }

  function show(outcome) {
    if (outcome.failure) return view.showFailure(outcome.failure, outcome.outcome, keyIsFixed);
    // The text is gone from the page once the message is made.
    dataField.value = "";
    updateCount();
    if (outcome.sent) view.showSent(outcome.where, outcome.receipt, outcome.copyKept !== false);
    else view.showMessage(outcome.message, outcome.where);
  }

  // The first press over plain HTTP: the page says what sending means.
  function askToConfirmUnprotected() {
    unprotectedConfirmed = true;
    confirmBox.hidden = false;
    submitButton.textContent = SEND_UNPROTECTED;
    view.say(CONFIRM_UNPROTECTED);
    // The warning at the top of the screen, the button right under it.
    confirmBox.focus({ preventScroll: true });
    confirmBox.scrollIntoView({ block: "start" });
  }

  function forgetConfirmation() {
    unprotectedConfirmed = false;
    confirmBox.hidden = true;
    submitButton.textContent = buttonWords;
  }

  async function send() {
    forgetConfirmation();
    submitButton.disabled = true;
    form.setAttribute("aria-busy", "true");
    view.say("Encrypting…");
    try {
      const checked = { action: form.getAttribute("action"), keyLine: keyLine(), text: dataField.value, host,
        writesLocally, replies: isDrop && writesLocally && !noReplies.checked, drop: form.action,
        unprotected: plainHttp };
      show(await sendForm(checked, (text) => view.say(text), (percent) => view.showProgress(percent)));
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
      view.say(`Not sent: please correct the marked field${marked.length > 1 ? "s" : ""}.`);
      view.focusReported(marked[0]);
      return;
    }
    if (plainHttp && !unprotectedConfirmed) askToConfirmUnprotected();
    else send();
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
    const { problem } = updateCount();
    if (!byId("data-problem").hidden) view.showProblem("data", problem);
  });
  if (isDrop) {
    byId("copy-receipt").addEventListener("click", () => view.copyReceipt());
    byId("save-receipt").addEventListener("click", () => view.saveReceipt());
    byId("no-replies-choice").hidden = !writesLocally;
    noReplies.addEventListener("change", sayWhetherReceipt);
    sayWhetherReceipt();
  } else {
    byId("copy").addEventListener("click", () => view.copyMessage());
    byId("download").addEventListener("click", () => view.downloadMessage());
  }
  byId("another").addEventListener("click", () => {
    if (view.mayWriteAnother()) view.showForm();
  });
  byId("plain-http").hidden = !plainHttp;
  sayWhereEncrypted();
  updateCount();
}
