// The "Read replies" page (replies.html, written by deploy/write-page
// --replies): the visitor types the receipt; the page checks it here,
// derives the box ID and read secret from it (box-secrets.js), asks the drop
// for the conversation (replies-read.js), opens it with the receipt
// (replies-open.js) and shows every entry as plain text, oldest first: the
// visitor's own messages and the replies. Then the visitor may write back
// (write-back.js). The receipt never leaves the page; what it derives and
// the key it unlocks are kept in this page's memory only, for writing back
// and showing the conversation again. No text is ever put into the page as
// markup.

import { boxSecrets } from "./box-secrets.js";
import { EMPTY_TEXT, isEmptyText } from "./empty-text.js";
import { visibleText } from "./printable-text.js";
import { readReceipt } from "./receipt.js";
import { receiptProblem } from "./receipt-check.js";
import { openReplies, repliesSummary, unlockReplyKey } from "./replies-open.js";
import { askForReplies } from "./replies-read.js";
import { distributionHost, pageCanWrite } from "./where-encrypted.js";
import { WorkProgress } from "./work-progress.js";
import { FOLLOW_UP_SENT, FOLLOW_UP_SENT_NO_COPY, writeBack } from "./write-back.js";

export function startRepliesPage(document) {
  const $ = (id) => document.getElementById(id);
  const receiptForm = $("receipt-form");
  const writeBackForm = $("write-back-form");
  const drop = receiptForm.dataset.drop ?? "";
  const keyLine = writeBackForm.dataset.key ?? "";
  const host = distributionHost(document);
  const progress = new WorkProgress($("work-progress"));
  // The conversation shown: the receipt's secrets and the unlocked reply
  // key, for writing back and reading again.
  let secrets = null;
  let unlocked = null;

  function say(text) {
    $("status").textContent = text;
  }

  function showProblem(id, text) {
    const box = $(id);
    box.textContent = text;
    box.hidden = !text;
  }

  function entryOf(reply) {
    const entry = document.createElement("li");
    if (reply.own) entry.className = "own";
    const heading = document.createElement("h3");
    heading.textContent = reply.label;
    const stored = document.createElement("p");
    stored.className = "stored";
    stored.textContent = reply.stored;
    entry.append(heading, stored);
    if (reply.reason !== undefined) {
      const problem = document.createElement("p");
      problem.className = "problem";
      problem.textContent = `Could not be opened: ${reply.reason}`;
      entry.append(problem);
    } else {
      const text = document.createElement("pre");
      text.className = "reply-text";
      text.textContent = visibleText(new TextDecoder().decode(reply.text));
      entry.append(text);
    }
    return entry;
  }

  function forgetConversation() {
    secrets = null;
    unlocked = null;
    $("replies").replaceChildren();
    $("conversation").hidden = true;
    $("write-back").hidden = true;
  }

  function refuse(report) {
    forgetConversation();
    showProblem("receipt-problem", report);
    say("");
    $("receipt").focus();
  }

  // The conversation of the secrets, read and opened with the unlocked key,
  // shown; the receipt's report when it cannot be read.
  async function showConversation(derived, receipt) {
    say("Reading the replies…");
    const answer = await askForReplies(drop, derived);
    if (answer.report) return refuse(answer.report);
    say("Opening the replies…");
    if (!unlocked) {
      const opening = await unlockReplyKey(answer.key, receipt);
      if (opening.report) return refuse(opening.report);
      unlocked = opening;
    }
    const opened = await openReplies(answer.replies, unlocked.key);
    secrets = derived;
    $("replies").replaceChildren(...opened.map(entryOf));
    $("conversation").hidden = false;
    $("write-back").hidden = !(pageCanWrite(host) && keyLine);
    say(repliesSummary(opened));
  }

  // The conversation of a receipt that reads as one, shown.
  async function readConversation(receipt) {
    unlocked = null;
    $("follow-up-sent").hidden = true;
    await showConversation(await boxSecrets(receipt), receipt);
  }

  receiptForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    if ($("read").disabled) return;
    const problem = receiptProblem($("receipt").value);
    if (problem) return refuse(problem);
    showProblem("receipt-problem", "");
    $("read").disabled = true;
    receiptForm.setAttribute("aria-busy", "true");
    try {
      await readConversation(readReceipt($("receipt").value));
    } finally {
      $("read").disabled = false;
      receiptForm.removeAttribute("aria-busy");
    }
  });

  async function sendFollowUp() {
    const text = $("follow-up").value;
    if (isEmptyText(text)) {
      showProblem("write-back-problem", `${EMPTY_TEXT.message} ${EMPTY_TEXT.hint}`);
      $("follow-up").focus();
      return;
    }
    showProblem("write-back-problem", "");
    say("Encrypting…");
    const outcome = await writeBack({ drop, keyLine, host, text, secrets, replyKeyLine: unlocked.keyLine }, say,
      (percent) => progress.show(percent));
    if (!outcome.sent) {
      showProblem("write-back-problem", `${outcome.report} ${outcome.hint}`);
      say(`Not sent: ${outcome.report}`);
      return;
    }
    $("follow-up").value = "";
    // The conversation again, with the message just sent.
    if (outcome.copyKept) await showConversation(secrets, null);
    // Said once, where the focus goes: the status line keeps quiet.
    $("follow-up-sent").textContent = outcome.copyKept ? FOLLOW_UP_SENT : FOLLOW_UP_SENT_NO_COPY;
    $("follow-up-sent").hidden = false;
    $("follow-up-sent").focus();
    say("");
  }

  writeBackForm.addEventListener("submit", async (event) => {
    event.preventDefault();
    if ($("send").disabled) return;
    $("send").disabled = true;
    writeBackForm.setAttribute("aria-busy", "true");
    try {
      await sendFollowUp();
    } finally {
      $("send").disabled = false;
      writeBackForm.removeAttribute("aria-busy");
    }
  });
  $("follow-up").addEventListener("input", () => {
    $("follow-up-sent").hidden = true;
  });

  $("needs-scripts").hidden = true;
  // Web Crypto is there only for a page from https:// or from this machine.
  if (!globalThis.crypto?.subtle) {
    $("needs-secure").hidden = false;
    return;
  }
  if (!drop) {
    $("not-set-up").hidden = false;
    return;
  }
  receiptForm.hidden = false;
}
