"""The drop page in headless Chromium, served end to end by scripts/serve
--maildir: the page as deploy/write-page --drop writes it, lighttpd with the
shipped configuration, scrivlet-drop delivering to a maildir.

    drop_browser_test.py BASE_URL MAILDIR KEY_ID KEYS_DIR OPEN_MESSAGE
                         SCRIVLET_OPEN OUTPUT_DIR HOST CONTACT AXE_JS STATE_DIR

With scripts on, the page asks the drop for a challenge, says how far its
proof of work got, and posts the solved challenge and the field "message":
the browser's own record of the requests (DevTools' Network log) must show
those fields alone, a solution that Python's hashlib finds right, and a
message that is exactly the one the maildir receives, with nothing of the
text. A visitor who wants replies (the default) gets a receipt: the post
carries the fields that start a conversation, the drop's state folder then
holds the box whose ID the receipt derives, the message holds the reply
block after the text, the box's wrapped key opens its acknowledgement with
the receipt as scrivlet-open's passphrase, and nothing posted holds the
receipt, the read secret, the reply token or the private key. The
page then keeps the visitor's own copy of the text in the box ("sent-0"),
ciphertext that the receipt's key opens to the text, posted with the box ID
and read secret alone. "Write another message" under a receipt clears it
only on a second press; "Save the receipt as a file" saves it with the
address of the "Read replies" page, which the drop page links to. While the
browser works the progress bar stands inside the window, on a phone and a
desktop alike (its place recorded at every change), and the status line
says once that the work started. A visitor
who ticks "I do not want replies" gets none, and no box is made. Where
the browser offers no
Web Crypto (plain HTTP under a name that is not loopback) the page posts the
text as "data"; with scripts off the form posts it and the drop answers with
its own page, which carries the page's title, contact line and a link back.
Over plain HTTP the text leaves only on a second press, and the word that
it was sent says that it travelled unprotected; there, and with
scripts off, the page says before sending that no receipt will be given. A full hour is
refused with when to try again, in minutes. Every message that arrives opens with the tests' opener and
with scrivlet-open to the bytes typed. One browser serves every case;
scripts are switched off through DevTools. Screenshots go to OUTPUT_DIR; a
failing case leaves FAILED-<case>.png there.
"""

import base64
import hashlib
import hmac
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from selenium.webdriver.common.by import By

from browser import (DATA, DESKTOP, PHONE, PLAIN_DATA, Page, Site, opened_bytes, report_cases, run_cases,
                     sent_bytes)

DROP_PATH = "/cgi-bin/scrivlet-drop"
TITLE = "Write to the desk"
WHAT_TO_DO = "Type your message in the box below, then press Send. Only the recipient can read it."
ADVICE = ["Encryption hides what you write, but not that someone visited this page.",
          "Use a device and a network that are not your employer's: not a work computer or phone, "
          "not the office Wi-Fi.",
          "A private window leaves less behind on this device; close it when you are done.",
          "Leave out your name and other details that identify you. You can still hear back: keep the receipt "
          "this page gives you after sending, and read the replies with it."]
WILL_SEND_ENCRYPTED = "Your text is encrypted in this browser; only the encrypted message is sent."
SENT_LINE = "Your message was sent. Only the recipient can read it."
SENT_STATUS = "Your message was sent. Your text has been cleared from the page."
NOTHING_MORE = "Nothing more to do. Close this window when you are done."
SENT_ENCRYPTED_HERE = "Your text was encrypted in this browser; only the encrypted message was sent."
SENT_UNPROTECTED_LINE = ("Your message was sent. Your text travelled unprotected to the server, which then encrypted it "
                         "for the recipient.")
SENT_UNPROTECTED = ("Anyone on the way, such as the network you are on, could have read your text before it reached "
                    "the server.")
SENT_UNPROTECTED_STATUS = ("Your message was sent, unprotected on its way to the server. Your text has been cleared "
                           "from the page.")
WORK_STARTED = ("Your browser is doing a moment of work that keeps floods of messages out. Your message is sent once "
                "it is done.")
REPLIES_LINK = "Back with your receipt? Read replies"
NOT_HIDDEN = ("Anyone who gets hold of the encrypted message can see the name of the recipient's key and about how "
              "long your text is, and can check whether a guess of the whole text is right. The message does not "
              "prove who wrote it, nor that no one changed it on the way: if that matters to you, confirm it with "
              "the recipient in another way, such as a phone call.")
ANOTHER_CONFIRM = ("Have you written down your receipt? Once the form shows again, this page cannot show the receipt "
                   "again.")
ASK_BEFORE_ANOTHER = 'The receipt is still here. Press "I have my receipt: write another message" once you have it.'
RECEIPT_FILE_WARNING = ("The file holds your receipt and the address of this site: anyone who sees it on this device "
                        "learns that you wrote here, and can read the replies. Save it only on a device that no one "
                        "else uses, and delete it once you no longer need the replies.")
NOT_STORED = "The message could not be stored."
HOUR_FULL = "Too many messages have been sent here in the last hour."
NOTHING_SENT = "Nothing was delivered; what you typed is still here."
WORKING = "Your browser is doing a moment of work that keeps floods of messages out: "
ASK_FOR_CHALLENGE = "challenge=new"
SENT_WITH_RECEIPT = ("Your message was sent. Your text has been cleared from the page. Write down your receipt "
                     "now.")
RECEIPT_OFFERED = "After sending you get a receipt: with it you can read replies to your message on this site."
RECEIPT_DECLINED = "No receipt will be given: you will not be able to read replies to this message."
NO_RECEIPT_HERE = ("No receipt will be given for this message, so you cannot read replies to it: this browser "
                   "cannot make one over this connection (the address must start with https://).")
NO_RECEIPT_WITHOUT_SCRIPTS = ("No receipt will be given for this message, so you cannot read replies to it: that "
                              "needs scripts, which are off in this browser.")
RECEIPT_WORDS = ["Write it down now, on paper. This page shows it only once. Paper you keep is safer than a note on "
                 "your phone or a copy left on a device that others use.",
                 "With it you can read the replies on this site for the next 90 days: Read replies.",
                 "Anyone who has it can read the replies.",
                 "If you lose it, no one can give it to you again, not even the recipient, and the replies to this "
                 "message cannot be read. You can still write a new message from this page: it starts a new "
                 "conversation, with a new receipt."]
RECEIPT_SHAPE = re.compile(r"^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){4}$")
CONVERSATION_FIELDS = ["box", "box-read", "box-token", "box-key", "box-public"]
ACKNOWLEDGEMENT = re.compile(r"^Received on \d{4}-\d\d-\d\d at \d\d:\d\d UTC\.$")


class DropContext(Site):
    """What the cases share: the server, the maildir and the openers."""

    def __init__(self, argv, failed_prefix="FAILED-drop-"):
        (base_url, self.maildir, self.key_id, keys, open_message, scrivlet_open,
         output, self.host, self.contact, axe_js, self.state) = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, failed_prefix)
        self.seen = set()
        self.boxes = os.path.join(self.state, "boxes")

    def box_names(self):
        return set(os.listdir(self.boxes)) if os.path.isdir(self.boxes) else set()

    def new_arrivals(self, count):
        """The messages delivered since the last call; waits for count of them."""
        new = os.path.join(self.maildir, "new")
        deadline = time.monotonic() + 20
        while True:
            names = set(os.listdir(new)) - self.seen
            if len(names) >= count or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        assert len(names) == count, sorted(names)
        self.seen |= names
        assert not os.listdir(os.path.join(self.maildir, "tmp"))
        arrived = []
        for name in sorted(names):
            with open(os.path.join(new, name), "rb") as delivered:
                arrived.append(delivered.read().decode("ascii"))
        return arrived


def drop_posts(driver):
    """The POSTs the browser sent to the drop since the last call, from its
    Network log: (headers, the fields of the body), without the requests
    for a challenge."""
    posts = []
    for entry in driver.get_log("performance"):
        event = json.loads(entry["message"])["message"]
        if event["method"] != "Network.requestWillBeSent":
            continue
        request = event["params"]["request"]
        if request["method"] != "POST":
            continue
        assert urllib.parse.urlsplit(request["url"]).path == DROP_PATH, request["url"]
        assert "postData" in request, "the log holds no body for the POST"
        body = request["postData"]
        if body == ASK_FOR_CHALLENGE:
            continue
        posts.append((request["headers"], body, urllib.parse.parse_qs(body, keep_blank_values=True)))
    return posts


def check_work(fields):
    """The post's challenge is the drop's, solved: the first 6 bytes of
    SHA-256("CHALLENGE:N"), big-endian, below 2^48 / WORK."""
    (challenge,), (solution,) = fields["challenge"], fields["work"]
    work = int(challenge.split(".")[0])
    digest = hashlib.sha256(("%s:%s" % (challenge, solution)).encode("ascii")).digest()
    assert int.from_bytes(digest[:6], "big") < 2 ** 48 // work, (challenge, solution)


def record_status(page):
    """From here on the page's status line is recorded in window.saidSoFar."""
    page.driver.execute_script(
        "window.saidSoFar = []; const status = document.getElementById('status');"
        "new MutationObserver(() => window.saidSoFar.push(status.textContent))"
        ".observe(status, { childList: true, subtree: true, characterData: true });")


def watch_progress(page):
    """From here on every change of the work's progress box is recorded in
    window.progressSeen: whether it shows, its bar's value and words, and
    where the box and the bar stand in the window."""
    page.driver.execute_script(
        "window.progressSeen = []; const box = document.getElementById('work-progress');"
        "const bar = box.querySelector('progress'); const words = box.querySelector('.work-words');"
        "new MutationObserver(() => { const outer = box.getBoundingClientRect();"
        "  const inner = bar.getBoundingClientRect();"
        "  window.progressSeen.push({shown: !box.hidden, value: bar.value, words: words.textContent,"
        "    top: Math.min(outer.top, inner.top), bottom: Math.max(outer.bottom, inner.bottom), left: outer.left,"
        "    right: outer.right, barHeight: inner.height, width: innerWidth, height: innerHeight}); })"
        ".observe(box, { attributes: true, childList: true, subtree: true, characterData: true });")


def check_progress_shown(page):
    """The status line said once that the work started, and never a
    percent; the bar and its words stood inside the window at every change
    while they showed, and went once the work was over."""
    said = page.driver.execute_script("return window.saidSoFar")
    assert said.count(WORK_STARTED) == 1, said
    assert not [text for text in said if text.startswith(WORKING)], said
    seen = page.driver.execute_script("return window.progressSeen")
    shown = [change for change in seen if change["shown"]]
    assert shown and shown[0]["value"] == 0, seen
    for change in shown:
        assert 0 <= change["top"] and change["bottom"] <= change["height"], change
        assert 0 <= change["left"] and change["right"] <= change["width"], change
        assert change["barHeight"] >= 8, change
        assert change["words"] == WORKING + "%d%% done." % change["value"], change
    assert not seen[-1]["shown"], seen[-1]


def fill(page, url, size, shot, scheme="light"):
    page.open(url, size, scheme)
    page.driver.get_log("performance")
    assert page.driver.title == TITLE
    assert page.text("what-to-do") == WHAT_TO_DO
    assert page.text("notices-title") == "Before you write"
    advice = [item.text for item in page.driver.find_elements(By.CSS_SELECTOR, "li.advice")]
    assert advice == ADVICE, advice
    assert page.text("recipient-summary") == "Recipient: " + page.context.key_id
    assert page.text("encrypt") == "Send"
    assert page.text("replies-link") == REPLIES_LINK
    assert page.element("not-hidden").get_attribute("textContent") == NOT_HIDDEN
    link = page.driver.find_element(By.CSS_SELECTOR, "#replies-link a")
    assert link.get_attribute("href") == urllib.parse.urljoin(page.driver.current_url, "replies.html")
    assert page.text("if-not-sent") == "If sending fails: " + page.context.contact
    assert page.text("data-help") == "Text only: files and pictures cannot be sent here. Largest text: %s." % (
        page.text("data-room"))
    page.check_first_screen()
    page.screenshot("drop-" + shot + "-empty")
    page.paste("data", DATA)
    page.check_layout(size[0])
    page.screenshot("drop-" + shot + "-form")


def check_sent(page, size, shot, submit=None, receipt=False, unprotected=False):
    watch_progress(page)
    record_status(page)
    # A slower processor, so that the work lasts long enough for a look at
    # the page while the browser works.
    page.driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
    try:
        (submit or page.submit)()
        page.wait_for(lambda: page.shown("work-progress") or page.shown("result") or page.problems())
        page.screenshot("drop-" + shot + "-working")
        if page.shown("work-progress"):
            assert not page.axe_violations(), page.axe_violations()
    finally:
        page.driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
    page.wait_for(lambda: page.shown("result") or page.problems())
    assert page.shown("result"), page.problems()
    check_progress_shown(page)
    assert page.text("sent") == (SENT_UNPROTECTED_LINE if unprotected else SENT_LINE)
    assert page.driver.switch_to.active_element.get_attribute("id") == "sent"
    assert page.text("status") == (SENT_WITH_RECEIPT if receipt else SENT_UNPROTECTED_STATUS if unprotected
                                   else SENT_STATUS)
    assert page.value("data") == ""
    # No copy to keep: a file on the writer's device only shows that they wrote.
    for part in ("message", "copy", "download"):
        assert not page.driver.find_elements(By.ID, part), part
    assert page.shown("receipt-box") == receipt
    assert page.shown("next-step") != receipt
    if not receipt:
        assert page.text("next-step") == NOTHING_MORE
    assert not page.shown("what-to-do")
    page.check_layout(size[0])
    page.screenshot("drop-" + shot + "-sent")
    assert not page.console_errors(), page.console_errors()
    assert not page.axe_violations(), page.axe_violations()


def check_arrived(context, text, block=b""):
    """The one message that arrived opens to the text, then `block`;
    returns it."""
    (message,) = context.new_arrivals(1)
    assert message.startswith("Scrivlet Encoder/Decoder Version: 1.6\nAvailable from %s\nID:%s\n"
                              % (context.host, context.key_id)), message[:200]
    assert context.opened(message) == (sent_bytes(text) + block if block else opened_bytes(text))
    return message


def hkdf_sha256(material, info, length):
    """HKDF (RFC 5869) with SHA-256 and an empty salt."""
    key = hmac.new(b"\0" * 32, material, hashlib.sha256).digest()
    out, block, counter = b"", b"", 1
    while len(out) < length:
        block = hmac.new(key, block + info + bytes([counter]), hashlib.sha256).digest()
        out += block
        counter += 1
    return out[:length]


def sha256_hex(text):
    return hashlib.sha256(text.encode("ascii")).hexdigest()


def check_receipt_shown(page):
    """The receipt, large, with Copy and its words; returns it."""
    receipt = page.text("receipt")
    assert RECEIPT_SHAPE.match(receipt), receipt
    assert page.text("receipt-title") == "Your receipt"
    words = [item.text for item in page.driver.find_elements(By.CSS_SELECTOR, "#receipt-box li")]
    assert words == RECEIPT_WORDS, words
    assert page.text("receipt-close") == "Once you have written it down, close this window."
    link = page.driver.find_element(By.CSS_SELECTOR, "#receipt-replies a")
    assert link.get_attribute("href") == page.context.base_url + "/replies.html"
    # Large, and on one line, on a phone too.
    size, height, line = page.driver.execute_script(
        "const style = getComputedStyle(arguments[0]);"
        "const box = arguments[0].getBoundingClientRect();"
        "return [parseFloat(style.fontSize), box.height, parseFloat(style.lineHeight)]",
        page.element("receipt"))
    assert size >= 20 and height < 1.5 * line, (size, height, line)
    page.driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": page.context.base_url, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.element("copy-receipt").click()
    page.wait_for(lambda: page.text("status") == "Copied the receipt.")
    copied = page.driver.execute_async_script("navigator.clipboard.readText().then(arguments[0])")
    assert copied == receipt, copied
    # Saved as a file only once the warning of what the file shows is open.
    assert not page.shown("save-receipt")
    page.element("receipt-file-title").click()
    assert page.text("receipt-file-warning") == RECEIPT_FILE_WARNING
    page.screenshot("drop-receipt-file-%d" % page.driver.execute_script("return window.innerWidth"))
    assert not page.axe_violations(), page.axe_violations()
    page.element("save-receipt").click()
    saved = os.path.join(page.downloads, "receipt.txt")
    page.wait_for(lambda: os.path.exists(saved) and not os.path.exists(saved + ".crdownload"), 10)
    with open(saved, "rb") as kept:
        assert kept.read() == ("Receipt: %s\nRead replies at: %s/replies.html\n"
                               % (receipt, page.context.base_url)).encode("ascii")
    os.remove(saved)
    assert page.text("status") == "Saved the receipt as receipt.txt."
    return receipt


def check_conversation(context, receipt, fields, body):
    """The box the receipt derives holds what was posted; the posted body
    holds nothing secret; the box's wrapped key opens its acknowledgement
    with the receipt. Returns the box ID."""
    box = hkdf_sha256(receipt.encode("ascii"), b"scrivlet box id", 16).hex()
    read_secret = hkdf_sha256(receipt.encode("ascii"), b"scrivlet read secret", 32).hex()
    assert fields["box"] == [box]
    folder = os.path.join(context.boxes, box)

    def stored(name):
        with open(os.path.join(folder, name), "rb") as kept:
            return kept.read()
    assert stored("read") == (sha256_hex(read_secret) + "\n").encode("ascii")
    assert stored("key").decode("ascii") == fields["box-key"][0]
    assert stored("public").decode("ascii") == fields["box-public"][0] + "\n"
    assert fields["box-read"] == [sha256_hex(read_secret)]
    with tempfile.TemporaryDirectory() as work:
        receipt_file = os.path.join(work, "receipt")
        with open(receipt_file, "w", encoding="ascii") as kept:
            kept.write(receipt + "\n")
        opened = subprocess.run([context.scrivlet_open, "-k", os.path.join(folder, "key"), "--passphrase-file",
                                 receipt_file, os.path.join(folder, "reply-1")], capture_output=True, check=False)
        assert opened.returncode == 0, opened.stderr.decode()
        assert ACKNOWLEDGEMENT.match(opened.stdout.decode("ascii")), opened.stdout
        private = subprocess.run(["openssl", "pkey", "-in", os.path.join(folder, "key"), "-passin",
                                  "file:" + receipt_file, "-noout", "-text"], capture_output=True, check=True)
    # The private exponent and primes as OpenSSL prints them, in hex.
    numbers = re.findall(r"^(privateExponent|prime1|prime2):\n((?:\s+[0-9a-f:]+\n)+)", private.stdout.decode(), re.M)
    assert len(numbers) == 3, private.stdout.decode()[:300]
    for value in [receipt, receipt.replace("-", ""), read_secret]:
        assert value not in body and value not in urllib.parse.unquote_plus(body), value
    for _, digits in numbers:
        number = bytes.fromhex(re.sub(r"[\s:]", "", digits)).lstrip(b"\0")
        for form in (number.hex()[:64], base64.b64encode(number).decode()[4:44]):
            assert form not in urllib.parse.unquote_plus(body), form
    return box


def check_sent_here(page, size, shot, scheme="light", replies=True):
    fill(page, None, size, shot, scheme)
    assert page.text("where-encrypted") == WILL_SEND_ENCRYPTED
    assert page.text("receipt-note") == RECEIPT_OFFERED
    assert page.shown("no-replies-choice") and not page.element("no-replies").is_selected()
    boxes_before = page.context.box_names()
    if not replies:
        page.element("no-replies-choice").click()
        assert page.element("no-replies").is_selected()
        assert page.text("receipt-note") == RECEIPT_DECLINED
    check_sent(page, size, shot, receipt=replies)
    assert page.text("how-encrypted") == SENT_ENCRYPTED_HERE
    posts = drop_posts(page.driver)
    assert len(posts) == (2 if replies else 1), [body[:100] for _, body, _ in posts]
    headers, body, fields = posts[0]
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["challenge", "work", "message"] + (CONVERSATION_FIELDS if replies else []), body[:300]
    check_work(fields)
    for part in ("Dear Ana", "Dear+Ana", "+ tip &", "%2B+tip+%26", "Indented"):
        assert part not in body, part
    if not replies:
        assert check_arrived(page.context, DATA) == fields["message"][0]
        assert page.context.box_names() == boxes_before, "a box without replies"
        return
    receipt = check_receipt_shown(page)
    box = check_conversation(page.context, receipt, fields, body)
    assert page.context.box_names() - boxes_before == {box}, page.context.box_names()
    (message,) = page.context.new_arrivals(1)
    assert message == fields["message"][0]
    opened = page.context.opened(message)
    text, _, block = opened.partition(b"\r\n\n\nReply-Box: ")
    assert text + b"\r\n" == sent_bytes(DATA), opened[:300]
    lines = ("Reply-Box: " + block.decode("ascii")).split("\n")
    assert lines[0] == "Reply-Box: " + box
    assert re.match(r"^Reply-Token: [0-9a-f]{64}$", lines[1]), lines[1]
    token = lines[1][len("Reply-Token: "):]
    assert fields["box-token"] == [sha256_hex(token)]
    assert lines[2] == fields["box-public"][0]
    assert lines[3:] == ["Reply-Drop: " + page.context.base_url + DROP_PATH, ""], lines[3:]
    assert token not in body
    check_first_copy(page.context, receipt, box, posts[1], token)


def check_first_copy(context, receipt, box, post, token):
    """The visitor's own copy: posted after the message with the box ID and
    the read secret alone, kept as the box's "sent-0", ciphertext for the
    reply key that opens with the receipt to the text as sent."""
    headers, body, fields = post
    read_secret = hkdf_sha256(receipt.encode("ascii"), b"scrivlet read secret", 32).hex()
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["box", "read", "first-copy"], body[:300]
    assert fields["box"] == [box] and fields["read"] == [read_secret]
    copy = fields["first-copy"][0]
    folder = os.path.join(context.boxes, box)
    with open(os.path.join(folder, "sent-0"), encoding="ascii") as kept:
        assert kept.read() == copy
    assert copy.splitlines()[2] == "ID:reply", copy[:200]
    for part in ("Dear Ana", "Dear+Ana", "+ tip &", "%2B+tip+%26", "Indented", receipt, token):
        assert part not in body and part not in copy, part
    with tempfile.TemporaryDirectory() as work:
        receipt_file = os.path.join(work, "receipt")
        with open(receipt_file, "w", encoding="ascii") as kept:
            kept.write(receipt + "\n")
        opened = subprocess.run([context.scrivlet_open, "-k", os.path.join(folder, "key"), "--passphrase-file",
                                 receipt_file, os.path.join(folder, "sent-0")], capture_output=True, check=False)
    assert opened.returncode == 0, opened.stderr.decode()
    assert opened.stdout == sent_bytes(DATA), opened.stdout[:200]


def case_sent_from_browser_desktop(page):
    """"I do not want replies": the message alone, no box."""
    check_sent_here(page, DESKTOP, "desktop", replies=False)
    page.element("another").click()
    assert page.shown("form") and page.shown("what-to-do") and not page.shown("result")


def case_sent_from_browser_phone(page):
    """Replies wanted: a receipt, and the box it derives at the drop.
    "Write another message" asks before it clears the receipt."""
    check_sent_here(page, PHONE, "phone-dark", "dark")
    receipt = page.text("receipt")
    page.element("another").click()
    assert page.shown("result") and not page.shown("form")
    assert page.text("receipt") == receipt
    assert page.text("another-confirm") == ANOTHER_CONFIRM
    assert page.text("another") == "I have my receipt: write another message"
    assert page.text("status") == ASK_BEFORE_ANOTHER
    assert page.driver.switch_to.active_element.get_attribute("id") == "another-confirm"
    page.check_layout(PHONE[0])
    page.screenshot("drop-phone-dark-another-asked")
    assert not page.axe_violations(), page.axe_violations()
    page.element("another").click()
    assert page.shown("form") and not page.shown("result")
    assert page.text("receipt") == ""
    assert not page.shown("another-confirm") and page.element("another").get_attribute("textContent") == (
        "Write another message")


def submit_to_a_drop_that_cannot_store(page):
    """Sends while the server's user cannot write the maildir's tmp/, and
    expects the page to say the message was not stored."""
    tmp = os.path.join(page.context.maildir, "tmp")
    os.chown(tmp, 0, 0)
    try:
        page.submit()
        page.expect_problem("form", NOT_STORED, NOTHING_SENT)
    finally:
        shutil.chown(tmp, "www-data")


def case_refused_by_the_drop(page):
    """A drop that cannot store the message: the page says so, keeps the
    text, and the contact line stands under the button; the box made for
    the receipt goes again, and no receipt shows."""
    boxes_before = page.context.box_names()
    fill(page, None, DESKTOP, "refused")
    submit_to_a_drop_that_cannot_store(page)
    assert page.driver.switch_to.active_element.get_attribute("id") == "form-problem"
    assert page.text("status") == "Not sent: " + NOT_STORED
    assert page.value("data").replace("\r\n", "\n") == DATA
    assert page.shown("if-not-sent")
    page.screenshot("drop-refused")
    assert page.context.box_names() == boxes_before
    assert not page.shown("receipt-box")
    page.open(None, PHONE)
    page.paste("data", DATA)
    page.element("no-replies-choice").click()
    submit_to_a_drop_that_cannot_store(page)
    page.screenshot("drop-refused-phone")
    assert not page.axe_violations(), page.axe_violations()
    assert len(drop_posts(page.driver)) == 2
    assert not set(os.listdir(os.path.join(page.context.maildir, "new"))) - page.context.seen


def case_blank_text_phone(page):
    """A text of nothing but white space is refused before it is encrypted
    (the drop cannot see inside a message written here), in the drop's own
    words; the report stands in the upper half of a phone's screen, with the
    text field's top, above where the keyboard opens."""
    page.open(None, PHONE)
    page.paste("data", "  \n\t \n")
    page.submit()
    page.expect_problem("data", "There is no text to send. Type your message, then send it.", "Nothing was sent.")
    assert page.driver.switch_to.active_element.get_attribute("id") == "data"
    half = page.driver.execute_script("return window.innerHeight") / 2
    on_screen = "const box = arguments[0].getBoundingClientRect(); return [box.top, box.bottom];"
    report = page.driver.execute_script(on_screen, page.element("data-problem"))
    field = page.driver.execute_script(on_screen, page.element("data"))
    assert 0 <= report[0] and report[1] <= field[0] < half, (report, field, half)
    page.screenshot("drop-blank-text-phone")
    assert not drop_posts(page.driver)


def fill_the_hour(context, wait):
    """The drop's counters as if both shares of its hour (54 with scripts and
    6 without, from scripts/serve's 60) were full, the oldest delivery
    leaving them in `wait` seconds."""
    counters = [os.path.join(context.state, name) for name in ("deliveries", "deliveries-no-script")]
    for counter in counters:
        with open(counter, "w", encoding="ascii") as times:
            times.write("%d\n" % (time.time() - 3600 + wait) * 60)
        os.chmod(counter, 0o600)
        shutil.chown(counter, "www-data")
    return counters


def case_hour_full(page):
    """A full hour: the refusal says, in minutes, when to try again, with
    scripts on and off; the page without scripts carries the page's title,
    its contact line and a link back to the form."""
    counters = fill_the_hour(page.context, 150)
    try:
        fill(page, None, PHONE, "hour-full")
        page.submit()
        page.expect_problem("form", HOUR_FULL, NOTHING_SENT + " Try again in 3 minutes.")
        assert page.value("data").replace("\r\n", "\n") == DATA
        page.screenshot("drop-hour-full-phone")
        assert not page.axe_violations(), page.axe_violations()
        driver = page.driver
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            page.open(None, PHONE)
            page.element("data").send_keys(PLAIN_DATA)
            page.submit()
            page.wait_for(lambda: DROP_PATH in driver.current_url)
            page.screenshot("drop-noscript-hour-full")
            assert driver.title == "Your message was not sent – " + TITLE
            assert driver.find_element(By.TAG_NAME, "h1").text == "Your message was not sent"
            assert driver.find_element(By.CLASS_NAME, "report").text == HOUR_FULL
            assert driver.find_element(By.CLASS_NAME, "hint").text == (
                "Nothing was delivered. Try again in 3 minutes. Your browser’s Back button returns to the form "
                "with your text.")
            assert driver.find_element(By.CLASS_NAME, "if-not-sent").text == "If sending fails: " + page.context.contact
            check_link_back(page, "Back to the form")
        finally:
            driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
    finally:
        for counter in counters:
            os.remove(counter)
    assert not set(os.listdir(os.path.join(page.context.maildir, "new"))) - page.context.seen


def check_link_back(page, words):
    """The drop's own page links back to the form page, which opens. axe-core
    needs scripts: they are on again from here."""
    link = page.driver.find_element(By.CSS_SELECTOR, ".back a")
    assert link.text == words
    page.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
    assert not page.axe_violations(), page.axe_violations()
    link.click()
    page.wait_for(lambda: page.driver.title == TITLE)


def case_sent_without_web_crypto(page):
    """Over plain HTTP under another name the browser cannot write the
    message: the page posts the text and says the server encrypted it."""
    fill(page, page.context.outside_url, DESKTOP, "no-web-crypto")
    assert page.text("receipt-note") == NO_RECEIPT_HERE
    assert not page.shown("no-replies-choice")
    boxes_before = page.context.box_names()
    posted = []
    check_sent(page, DESKTOP, "no-web-crypto", unprotected=True,
               submit=lambda: page.submit_unprotected(lambda: len(posted.extend(drop_posts(page.driver)) or posted)))
    assert page.text("how-encrypted") == SENT_UNPROTECTED
    check_arrived(page.context, DATA)
    ((headers, body, fields),) = posted + drop_posts(page.driver)
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["challenge", "work", "data"], body[:300]
    check_work(fields)
    assert fields["data"] == [DATA.replace("\n", "\r\n")]
    assert page.context.box_names() == boxes_before


def case_sent_without_scripts(page):
    driver = page.driver
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        page.open(None, PHONE)
        assert not page.shown("data-count")
        assert page.text("receipt-note") == NO_RECEIPT_WITHOUT_SCRIPTS
        assert not page.shown("no-replies-choice")
        page.element("data").send_keys(PLAIN_DATA)
        page.screenshot("drop-noscript-form")
        page.submit()
        page.wait_for(lambda: DROP_PATH in driver.current_url)
        page.screenshot("drop-noscript-sent")
        assert driver.title == "Your message was sent – " + TITLE
        assert driver.find_element(By.TAG_NAME, "h1").text == "Your message was sent"
        assert driver.find_element(By.CLASS_NAME, "sent").text == (
            "Only the recipient can read it. Your text was encrypted on this server as it arrived and was never "
            "stored.")
        assert driver.find_element(By.CLASS_NAME, "if-not-sent").text == (
            "To reach the recipient another way: " + page.context.contact)
        assert driver.execute_script("return window.innerWidth") == PHONE[0]
        assert driver.execute_script("return document.documentElement.scrollWidth") <= PHONE[0]
        body = driver.find_element(By.TAG_NAME, "body").text
        check_link_back(page, "Write another message")
    finally:
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
    message = check_arrived(page.context, PLAIN_DATA)
    assert message.splitlines()[-2] not in body, "the page shows the message"


CASES = [case_sent_from_browser_desktop, case_sent_from_browser_phone, case_refused_by_the_drop, case_blank_text_phone,
         case_hour_full,
         case_sent_without_web_crypto, case_sent_without_scripts]


def main():
    context = DropContext(sys.argv[1:12])
    results = []
    run_cases(context, CASES, Page, "FAILED-drop-", results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
