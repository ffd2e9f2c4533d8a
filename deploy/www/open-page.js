// The page that opens messages (open.html): the private key chosen as a
// file and, when protected, unlocked once with its passphrase, then held as
// a Web Crypto key that cannot be exported, in this page's memory only;
// messages chosen, dropped or pasted, each listed with what it is or why it
// did not open; a text shown in a read-only field, copied or saved exactly.
// The list shows conversations and messages by the date they were written
// (desk-list.js). A text that ends with a reply block, or a follow-up the
// visitor wrote back in its conversation, is shown without its block, with
// Reply: the answer is written here for the conversation's key and posted
// to its drop (reply-sending.js), the page's one request, made only on
// Send. Nothing else is sent anywhere, and no text is ever put into the
// page as markup. A long text is shown in parts (text-parts.js); a message
// with files lists them under its text, each saved exactly as sent, and a
// plain picture shown from its bytes (message-files.js).

import { byteString } from "./byte-string.js";
import {
  conversationInWords, conversationOf, firstMessageOf, listOrder, previewOf, replyOfferInWords, sizeInWords,
  sourceInWords, typedSize,
} from "./desk-list.js";
import { itemsOf } from "./mail-items.js";
import { fileInWords, filesInWords, isPicture, openedText } from "./message-files.js";
import { openMessage } from "./message-opener.js";
import { MessageProblem } from "./message-sections.js";
import { KeyFileProblem, MOST_KEY_FILE_BYTES, inspectKeyFile, unlockKey } from "./private-key.js";
import { printableText, visibleText } from "./printable-text.js";
import { pageDrop, replyRoute, sendReply } from "./reply-sending.js";
import { moreToShow, partEnd, partsInWords } from "./text-parts.js";
import { writtenInWords } from "./written-date.js";

// A file past this is not read: no mailbox a desk keeps is that large, and
// the browser holds the whole file while it opens it.
export const LARGEST_INPUT_BYTES = 256 << 20;

// Gives `bytes` to the browser's downloads as the file `name`, as they are.
function saveBytes(document, bytes, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function reasonOf(error) {
  if (error instanceof KeyFileProblem) return error.message;
  if (error instanceof MessageProblem) return printableText(error.message);
  return `it could not be opened: ${error.message}`;
}

export function startOpenPage(document) {
  const $ = (id) => document.getElementById(id);
  // shownText: the shown text as decoded; shownEnd: how much of it is on
  // show; pictures: the blob: addresses of the pictures on show.
  const state = {
    inspected: null, key: null, items: [], shown: null, block: null, shownText: "", shownEnd: 0, pictures: [],
  };

  function say(text) {
    $("status").textContent = text;
  }

  function showKeyProblem(text) {
    const box = $("key-problem");
    box.textContent = text ? `The key cannot be used: ${text}` : "";
    box.hidden = !text;
  }

  function showKeyChoice() {
    state.inspected = null;
    $("key-file").value = "";
    $("passphrase").value = "";
    $("passphrase-form").hidden = true;
    $("key-choice").hidden = false;
    $("key-ready").hidden = true;
  }

  async function keyReady(key, name) {
    state.key = key;
    state.inspected = null;
    $("passphrase").value = "";
    $("passphrase-form").hidden = true;
    $("key-choice").hidden = true;
    $("key-about").textContent = `Key ready: ${name} (${key.bits} bits). It is kept only while this page is open.`;
    $("key-ready").hidden = false;
    showKeyProblem("");
    say(`The key ${name} is ready.`);
    await openWaitingItems();
  }

  async function unlock(passphrase) {
    const inspected = state.inspected;
    try {
      await keyReady(await unlockKey(inspected, passphrase), inspected.name);
    } catch (error) {
      if (!(error instanceof KeyFileProblem)) throw error;
      showKeyProblem(error.message);
      if (!inspected.protection) {
        showKeyChoice();
        return;
      }
      $("passphrase").value = "";
      $("passphrase").focus();
    }
  }

  $("key-file").addEventListener("change", async () => {
    const file = $("key-file").files[0];
    if (!file) return;
    showKeyProblem("");
    const bytes = new Uint8Array(await file.slice(0, MOST_KEY_FILE_BYTES).arrayBuffer());
    try {
      state.inspected = { ...inspectKeyFile(bytes, file.name), name: file.name };
    } catch (error) {
      if (!(error instanceof KeyFileProblem)) throw error;
      showKeyProblem(error.message);
      $("key-file").value = "";
      return;
    }
    bytes.fill(0);
    if (!state.inspected.protection) {
      await unlock("");
      return;
    }
    $("passphrase-label").textContent = `Passphrase for ${file.name}`;
    $("key-choice").hidden = true;
    $("passphrase-form").hidden = false;
    $("passphrase").focus();
  });

  $("passphrase-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    $("unlock").disabled = true;
    say("Unlocking the key…");
    try {
      await unlock($("passphrase").value);
    } finally {
      $("unlock").disabled = false;
    }
  });

  $("cancel-key").addEventListener("click", () => {
    showKeyProblem("");
    showKeyChoice();
    $("key-file").focus();
  });

  $("forget").addEventListener("click", () => {
    state.key = null;
    closeText();
    for (const item of state.items) {
      item.result = null;
      item.conversation = null;
      renderItem(item);
    }
    arrangeList();
    showKeyChoice();
    $("key-file").focus();
    say("The key was forgotten, and the texts with it. Choose the key file again to read more.");
  });

  // Items: one per message, mail of a mailbox, or pasted text.
  function paragraph(className, text) {
    const line = document.createElement("p");
    if (className) line.className = className;
    line.textContent = text;
    return line;
  }

  function renderItem(item) {
    const entry = item.entry;
    entry.replaceChildren();
    entry.classList.toggle("current", state.shown === item);
    const heading = document.createElement("h3");
    heading.textContent = `Message ${item.number}`;
    entry.append(heading, paragraph("source", sourceInWords(item.source, item.part)));
    const result = item.result;
    if (!result) {
      entry.append(paragraph("", "Waiting for your private key."));
      return;
    }
    if (result.reason) {
      entry.append(paragraph("problem", `Could not be opened: ${result.reason}`));
      return;
    }
    const conversation = item.conversation;
    const keyId = result.keyId === "" ? "none" : printableText(result.keyId);
    entry.append(paragraph("", `Key ID: ${keyId}. Written ${writtenInWords(result.written)}. ` +
      `Size: ${sizeInWords(item.size)}.`));
    const files = filesInWords(item.opened.files);
    if (files) entry.append(paragraph("files", files));
    item.mark = paragraph("mark", conversationInWords(conversation, item.answered));
    if (item.mark.textContent) entry.append(item.mark);
    entry.append(paragraph("preview", previewOf(conversation.text)));
    const show = document.createElement("button");
    show.type = "button";
    show.textContent = `Show message ${item.number}`;
    show.addEventListener("click", () => showText(item));
    entry.append(show);
    if (state.shown === item) entry.append(textStep);
  }

  // The list in its order (desk-list.js); entries move only when it changed,
  // so that focus stays where it is. A follow-up is set in under its
  // conversation's first message, and stands alone while that is not here.
  function arrangeList() {
    const started = new Set(state.items.filter((item) => item.conversation?.kind === "asks")
      .map((item) => item.conversation.box));
    for (const item of state.items) {
      item.entry.classList.toggle("follow-up",
        item.conversation?.kind === "follow-up" && started.has(item.conversation.box));
    }
    const order = listOrder(state.items.map((item) => ({
      number: item.number, item,
      opened: item.conversation ? { seconds: item.result.seconds, box: item.conversation.box } : null,
    }))).map(({ item }) => item.entry);
    const list = $("items");
    if (order.every((entry, at) => list.children[at] === entry)) return;
    list.append(...order);
  }

  async function openItem(item) {
    item.conversation = null;
    try {
      item.result = await openMessage(item.input, state.key);
      item.opened = openedText(item.result.text);
      const opened = new TextDecoder().decode(item.opened.text);
      item.conversation = conversationOf(opened);
      item.size = typedSize(item.opened.text.length, opened, item.conversation);
    } catch (error) {
      item.result = { reason: reasonOf(error) };
    }
    renderItem(item);
  }

  // Opens `items` one by one, then puts the list in order once: ordering it
  // after each mail of a large mailbox would cost the square of their number.
  async function openItems(items) {
    for (const item of items) {
      if (!state.key) return;
      await openItem(item);
    }
    arrangeList();
    // A follow-up on show may now have its first message on the page.
    if (state.shown && $("reply-form").hidden) offerReply(state.shown);
    if (items.length) sayWhatOpened(items);
  }

  async function openWaitingItems() {
    await openItems(state.items.filter((item) => !item.result));
  }

  function sayWhatOpened(items) {
    const failed = items.filter((item) => item.result?.reason).length;
    const opened = items.length - failed;
    const words = (n) => (n === 1 ? "1 message" : `${n} messages`);
    say(failed ? `${words(opened)} opened, ${words(failed)} could not be opened.` : `${words(opened)} opened.`);
  }

  async function addInput(source, text) {
    const added = itemsOf(text).map(({ part, input }) => {
      const item = {
        number: state.items.length + 1, source, part, input, result: null, conversation: null, answered: false,
      };
      item.entry = document.createElement("li");
      state.items.push(item);
      $("items").append(item.entry);
      renderItem(item);
      return item;
    });
    $("no-messages").hidden = true;
    return added;
  }

  async function addFiles(files) {
    const added = [];
    for (const file of files) {
      if (file.size > LARGEST_INPUT_BYTES) {
        say(`${file.name} is larger than ${LARGEST_INPUT_BYTES >> 20} MiB and was not read.`);
        continue;
      }
      added.push(...await addInput(file.name, byteString(new Uint8Array(await file.arrayBuffer()))));
    }
    if (!state.key) {
      say(`${added.length === 1 ? "1 message" : `${added.length} messages`} added. Choose your private key to open them.`);
      return;
    }
    // The page draws the new entries, and answers what was pressed, before
    // the first message is read: the two together hold a large one long.
    await new Promise((resolve) => setTimeout(resolve));
    await openItems(added);
  }

  $("message-files").addEventListener("change", async () => {
    await addFiles([...$("message-files").files]);
    $("message-files").value = "";
  });

  const zone = $("drop-zone");
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("over");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("over"));
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    zone.classList.remove("over");
    addFiles([...event.dataTransfer.files]);
  });

  let pastes = 0;
  $("add-pasted").addEventListener("click", async () => {
    const pasted = $("pasted").value;
    if (pasted.trim() === "") {
      say("Paste a message in the field first.");
      $("pasted").focus();
      return;
    }
    pastes++;
    const added = await addInput(`pasted text ${pastes}`, byteString(new TextEncoder().encode(pasted)));
    $("pasted").value = "";
    if (!state.key) {
      say("Added. Choose your private key to open it.");
      return;
    }
    await openItems(added);
  });

  // The text shown, copied and saved, right under its message in the list.
  const textStep = $("text-step");
  const textHome = textStep.parentElement;

  function showText(item) {
    const previous = state.shown;
    state.shown = item;
    if (previous) renderItem(previous);
    renderItem(item);
    const conversation = item.conversation;
    $("text-label").textContent = `Text of message ${item.number} (${sizeInWords(item.size)})`;
    state.shownText = conversation.text;
    state.shownEnd = partEnd(state.shownText, 0);
    const shown = visibleText(state.shownText.slice(0, state.shownEnd));
    offerReply(item);
    $("text").value = shown;
    // Read from its start: the caret a new value puts at its end would
    // scroll a long text there once the field has focus.
    $("text").setSelectionRange(0, 0);
    // Room for a short text's lines, and a scroll for a long one.
    $("text").rows = Math.min(20, Math.max(4, shown.split("\n", 21).length + 1));
    sayParts();
    $("text-note").textContent = item.opened.note;
    $("text-note").hidden = !item.opened.note;
    showFiles(item);
    textStep.hidden = false;
    $("text").focus();
  }

  function sayParts() {
    $("text-parts").textContent = partsInWords(state.shownText, state.shownEnd);
    $("text-parts").hidden = state.shownEnd >= state.shownText.length;
    $("show-more").hidden = !moreToShow(state.shownText, state.shownEnd);
  }

  $("show-more").addEventListener("click", () => {
    const end = partEnd(state.shownText, state.shownEnd);
    const field = $("text");
    field.setRangeText(visibleText(state.shownText.slice(state.shownEnd, end)), field.value.length,
      field.value.length, "preserve");
    state.shownEnd = end;
    sayParts();
    if ($("show-more").hidden) $("save").focus();
  });

  // The files of the message on show, each with Save; a plain picture
  // shown from its bytes, through a blob: address the page made.
  function showFiles(item) {
    const list = $("file-list");
    list.replaceChildren();
    item.opened.files.forEach((file, at) => {
      const number = at + 1;
      const words = fileInWords(file, number);
      const entry = document.createElement("li");
      const heading = document.createElement("h4");
      heading.textContent = `File ${number}: ${words.name}`;
      entry.append(heading, paragraph("", words.about));
      if (isPicture(file)) {
        const picture = document.createElement("img");
        picture.src = URL.createObjectURL(new Blob([file.bytes], { type: file.type }));
        state.pictures.push(picture.src);
        picture.alt = `Picture of file ${number}`;
        picture.decoding = "async";
        // A damaged picture, or a server whose policy allows no blob:
        // picture, leaves words instead of a broken image.
        picture.addEventListener("error", () => {
          picture.replaceWith(paragraph("", "This picture cannot be shown here: save it to look at it."));
        }, { once: true });
        entry.append(picture);
      }
      const save = document.createElement("button");
      save.type = "button";
      save.textContent = `Save file ${number}`;
      save.addEventListener("click", () => {
        saveBytes(document, file.bytes, words.saveAs);
        say(`File ${number} of message ${item.number} was saved as ${words.saveAs}.`);
      });
      entry.append(save);
      list.append(entry);
    });
    $("files").hidden = item.opened.files.length === 0;
  }

  function closeText() {
    const item = state.shown;
    state.shown = null;
    state.block = null;
    offerReply(null);
    textHome.append(textStep);
    $("text").value = "";
    state.shownText = "";
    $("file-list").replaceChildren();
    for (const address of state.pictures) URL.revokeObjectURL(address);
    state.pictures = [];
    textStep.hidden = true;
    if (item) renderItem(item);
    return item;
  }

  $("close-text").addEventListener("click", () => {
    const item = closeText();
    item?.entry.querySelector("button")?.focus();
  });

  $("copy").addEventListener("click", async () => {
    const text = new TextDecoder().decode(state.shown.opened.text);
    try {
      await navigator.clipboard.writeText(text);
      say(`The text of message ${state.shown.number} was copied.`);
    } catch {
      $("text").select();
      say("Press Ctrl+C (or Cmd+C) to copy the selected text.");
    }
  });

  $("save").addEventListener("click", () => {
    saveBytes(document, state.shown.opened.text, `message-${state.shown.number}.txt`);
    say(`The text of message ${state.shown.number} was saved as message-${state.shown.number}.txt.`);
  });

  // Reply: offered under a text that asks for replies or writes back in a
  // conversation, with the reply block of the conversation's first message.
  function offerReply(item) {
    closeReply();
    state.block = null;
    const conversation = item?.conversation;
    const asks = Boolean(conversation) && conversation.kind !== "plain";
    $("reply-offer").hidden = !asks;
    if (!asks) return;
    const first = conversation.kind === "asks" ? item : firstMessageOf(state.items, conversation.box);
    const block = first?.conversation.block ?? null;
    const told = document.querySelector('meta[name="scrivlet-drop"]')?.content;
    const route = block ? replyRoute(block.drop, pageDrop(told, document.baseURI), document.location.origin)
      : { allowed: false };
    $("reply-about").textContent = replyOfferInWords(conversation, first, route, block?.drop);
    $("reply-about").classList.toggle("weak", !route.allowed);
    if (route.allowed) state.block = block;
    $("reply").hidden = !route.allowed;
  }

  // The form in place of the Reply button, or the button again.
  function showReplyForm(shown) {
    $("reply-form").hidden = !shown;
    $("reply").hidden = shown;
  }

  function closeReply() {
    $("reply-form").hidden = true;
    $("reply-text").value = "";
    $("reply-text").readOnly = false;
    $("send-reply").disabled = false;
    $("reply-status").textContent = "";
  }

  $("reply").addEventListener("click", () => {
    $("reply-label").textContent = `Your reply to message ${state.shown.number}`;
    showReplyForm(true);
    $("reply-text").focus();
  });

  $("reply-form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const text = $("reply-text").value;
    if (text.trim() === "") {
      $("reply-status").textContent = "Write the reply first.";
      $("reply-text").focus();
      return;
    }
    const block = state.block;
    $("send-reply").disabled = true;
    $("reply-text").readOnly = true;
    $("reply-status").textContent = "Sending the reply…";
    const item = state.shown;
    const sent = await sendReply(block, text, item.result.host);
    if (state.block !== block) return;
    $("reply-status").textContent = sent.report;
    // A stored reply stays on show, for its copy; it is not sent twice.
    if (sent.stored) {
      item.answered = true;
      item.mark.textContent = conversationInWords(item.conversation, true);
      return;
    }
    $("send-reply").disabled = false;
    $("reply-text").readOnly = false;
  });

  $("download-reply").addEventListener("click", () => {
    const name = `reply-to-message-${state.shown.number}.txt`;
    saveBytes(document, $("reply-text").value, name);
    say(`The reply text was saved as ${name}.`);
  });

  $("cancel-reply").addEventListener("click", () => {
    closeReply();
    showReplyForm(false);
    $("reply").focus();
  });

  $("needs-scripts").hidden = true;
  // Web Crypto is there only for a page from https://, from this machine or
  // from a file.
  if (!globalThis.crypto?.subtle) {
    $("needs-secure").hidden = false;
    return state;
  }
  for (const step of ["key-step", "messages-step"]) $(step).hidden = false;
  return state;
}
