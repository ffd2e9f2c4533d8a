"""The page that reads replies (replies.html) in headless Chromium, against
a conversation that replies_browser_test.sh made through the real drop.

    replies_browser_test.py BASE_URL WORK RECEIPT BOX READ_SECRET KEYS_DIR
                            OPEN_MESSAGE SCRIVLET_OPEN OUTPUT_DIR AXE_JS

The visitor types the receipt in lower case without its dashes: the page
posts the box ID and read secret alone (the browser's own record of the
requests, DevTools' Network log, shows the very values OpenSSL derived, and
no receipt), then shows the acknowledgement and the two replies oldest
first, each with the minute the drop stored it in the visitor's time zone
(the browser's set to one half an hour off UTC) and in UTC, their texts
byte for byte what scrivlet-open opens with the receipt as its passphrase;
the page says how long replies are kept. A receipt of no
conversation gets the one answer that does not say whether a box exists; a
receipt that cannot be one is refused before anything is sent. Write back
delivers a follow-up to the drop's maildir that both openers open to the
text typed, after the proof of work, with its progress bar inside the
window; the visitor's own copy then follows as ciphertext for the reply key
alone, and the conversation shows it last, as "Your message", with the word
that it was sent said once. Without scripts the page says that
reading replies needs them, and without Web Crypto that it needs a protected
page. Screenshots go to OUTPUT_DIR; a failing case
leaves FAILED-replies-<case>.png there.
"""

import datetime
import os
import re
import secrets
import subprocess
import sys
import time

from selenium.webdriver.common.by import By

from browser import DESKTOP, PHONE, Page, Site, report_cases, run_cases, sent_bytes, set_scheme, set_size
from drop_browser_test import check_progress_shown, check_work, drop_posts, record_status, watch_progress

TITLE = "Read replies – Write to the desk"
DROP_PATH = "/cgi-bin/scrivlet-drop"
NEEDS_SCRIPTS = ("Reading replies needs JavaScript, which is off or not supported in this browser: the replies are "
                 "opened here, in this browser, with your receipt. Turn JavaScript on for this page and load it again.")
NEEDS_SECURE = ("This browser opens replies only on a protected page: open this page from an address that starts "
                "with https://.")
NO_CONVERSATION = "No conversation has this receipt. Check that you typed it as it was shown."
SUMMARY = "The acknowledgement and 2 replies."
FOLLOW_UP = "Thank you. One more detail:\nit was on the 3rd floor, Grüße 😀\n"
FOLLOW_UP_SENT = ("Your message was sent. Only the recipient can read it. Their answers show here when you read the "
                  "replies again.")
KEPT_DAYS = ("Replies are kept for 90 days after the last message in your conversation: each new message, yours or a "
             "reply, starts the 90 days again.")
# The visitor's time zone, as the browser is told it: half an hour off UTC.
ZONE = "Asia/Kolkata"
ZONE_OFFSET = datetime.timedelta(hours=5, minutes=30)
RECEIPT_ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


class RepliesContext(Site):
    def __init__(self, argv):
        (base_url, self.work, self.receipt, self.box, self.read_secret, keys, open_message, scrivlet_open, output,
         axe_js) = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-replies-")
        self.box_dir = os.path.join(self.work, "serve", "drop-state", "boxes", self.box)
        self.maildir_new = os.path.join(self.work, "maildir", "new")

    def stored_replies(self):
        """Each reply the drop holds, oldest first: (the second it was
        stored, its text as scrivlet-open opens it with the receipt)."""
        replies = []
        for number in range(1, 4):
            path = os.path.join(self.box_dir, "reply-%d" % number)
            opened = subprocess.run(
                [self.scrivlet_open, "-k" + os.path.join(self.work, "reply-key.pem"), "--passphrase-file",
                 os.path.join(self.work, "receipt"), path], capture_output=True, check=True).stdout
            replies.append((int(os.stat(path).st_mtime), opened))
        assert not os.path.exists(os.path.join(self.box_dir, "reply-4"))
        return replies


class RepliesPage(Page):
    def open_replies(self, size=DESKTOP, scheme="light", url=None):
        set_size(self.driver, size)
        set_scheme(self.driver, scheme)
        self.driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": ZONE})
        self.driver.get((url or self.context.base_url) + "/replies.html")
        self.driver.get_log("browser")
        self.driver.get_log("performance")
        assert self.driver.title == TITLE, self.driver.title

    def read(self, typed):
        """Types the receipt and presses Read replies; waits for the
        replies or a report."""
        field = self.element("receipt")
        field.clear()
        field.send_keys(typed)
        self.element("read").click()
        self.wait_for(lambda: self.shown("conversation") or self.shown("receipt-problem"))

    def entries(self):
        """(heading, time stored, text or problem) of each reply shown."""
        shown = []
        for entry in self.driver.find_elements(By.CSS_SELECTOR, "#replies > li"):
            parts = entry.find_elements(By.XPATH, "./*")
            shown.append(tuple(part.get_attribute("textContent") for part in parts))
        return shown


def other_receipt(receipt):
    while True:
        characters = "".join(secrets.choice(RECEIPT_ALPHABET) for _ in range(20))
        if characters != receipt.replace("-", ""):
            return characters


def stored_words(seconds):
    """The second a reply was stored, as the page says it in ZONE."""
    utc = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    local = utc + ZONE_OFFSET
    day = lambda moment: "%d %s" % (moment.day, moment.strftime("%B %Y"))
    in_utc = utc.strftime("%H:%M UTC") if day(utc) == day(local) else day(utc) + utc.strftime(" at %H:%M UTC")
    return "Stored on %s at %s your time (%s)." % (day(local), local.strftime("%H:%M"), in_utc)


def check_page(page, width, shot, answered=200):
    """The layout, no error in the console but the browser's note of the
    drop's status when it was not 200, and axe-core's checks."""
    page.check_layout(width)
    page.screenshot("replies-" + shot)
    errors = page.console_errors()
    expected = "the server responded with a status of %d" % answered
    if answered == 200:
        assert not errors, errors
    else:
        assert errors and all(DROP_PATH in error and expected in error for error in errors), errors
    assert not page.axe_violations(), page.axe_violations()


def check_reads_replies(page, size, scheme, shot):
    context = page.context
    page.open_replies(size, scheme)
    assert not page.shown("needs-scripts") and not page.shown("conversation") and not page.shown("write-back")
    assert page.text("kept-days") == KEPT_DAYS
    page.read(context.receipt.lower().replace("-", ""))
    assert not page.shown("receipt-problem"), page.text("receipt-problem")
    assert page.text("status") == SUMMARY, page.text("status")
    stored = context.stored_replies()
    assert page.entries() == [
        (label, stored_words(seconds), text.decode("utf-8"))
        for label, (seconds, text) in zip(["Acknowledgement", "Reply 1", "Reply 2"], stored)]
    assert re.fullmatch(rb"Received on \d{4}-\d\d-\d\d at \d\d:\d\d UTC\.", stored[0][1]), stored[0][1]
    for number, (_, text) in enumerate(stored[1:], 1):
        with open(os.path.join(context.work, "reply-%d.txt" % number), "rb") as typed:
            assert text == typed.read(), number
    ((headers, body, fields),) = drop_posts(page.driver)
    assert headers.get("Accept") == "application/json", headers
    assert fields == {"box": [context.box], "read": [context.read_secret]}, body
    for receipt in (context.receipt, context.receipt.lower().replace("-", "")):
        assert receipt not in body
    assert page.shown("write-back")
    check_page(page, size[0], shot)


def case_reads_replies_desktop(page):
    check_reads_replies(page, DESKTOP, "light", "read-desktop")


def case_reads_replies_phone(page):
    check_reads_replies(page, PHONE, "dark", "read-phone-dark")


def case_no_conversation(page):
    """A receipt of no conversation: one answer, whatever the reason."""
    page.open_replies(PHONE)
    page.read(other_receipt(page.context.receipt))
    assert page.text("receipt-problem") == NO_CONVERSATION
    assert page.text("status") == ""
    assert not page.shown("conversation") and not page.shown("write-back")
    assert page.driver.switch_to.active_element.get_attribute("id") == "receipt"
    ((_, body, fields),) = drop_posts(page.driver)
    assert list(fields) == ["box", "read"] and fields["box"] != [page.context.box], body
    check_page(page, PHONE[0], "no-conversation-phone", answered=404)


def case_not_a_receipt(page):
    """A receipt that cannot be one is refused here; nothing is sent."""
    page.open_replies(PHONE)
    length = "A receipt has 20 letters and digits; this one has %d. Check it against the one you wrote down."
    stray = ("“%s” cannot be part of a receipt: a receipt holds only digits and the letters A to Z without U. "
             "Check it against the one you wrote down.")
    for typed, report in [("04hm-asw9", length % 8), (page.context.receipt[:-1] + "U", stray % "U"),
                          (page.context.receipt + "7", length % 21), ("", "Type your receipt first.")]:
        page.read(typed)
        assert page.text("receipt-problem") == report, (typed, page.text("receipt-problem"))
    page.screenshot("replies-not-a-receipt-phone")
    assert not drop_posts(page.driver)


def new_arrival(context, before):
    deadline = time.monotonic() + 20
    while True:
        names = set(os.listdir(context.maildir_new)) - before
        if names or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    (name,) = names
    with open(os.path.join(context.maildir_new, name), encoding="ascii") as delivered:
        return delivered.read()


def case_writes_back(page):
    """The follow-up reaches the recipient: both openers open it to the text
    typed and the line that names the conversation, after a text of white
    space alone was refused unsent. The visitor's copy
    follows it, kept in the box as ciphertext for the reply key, and the
    conversation shows it after the replies; the word that it was sent
    shows once."""
    context = page.context
    page.open_replies(PHONE)
    page.read(context.receipt)
    assert page.text("status") == SUMMARY
    drop_posts(page.driver)
    before = set(os.listdir(context.maildir_new))
    # A text of nothing but white space is refused before it is encrypted,
    # in the drop's own words: the drop cannot see inside the message.
    page.paste("follow-up", " \n\t\n ")
    page.element("send").click()
    page.wait_for(lambda: page.shown("write-back-problem"))
    assert page.text("write-back-problem") == (
        "There is no text to send. Type your message, then send it. Nothing was sent."), page.text("write-back-problem")
    assert page.driver.switch_to.active_element.get_attribute("id") == "follow-up"
    assert not drop_posts(page.driver)
    page.paste("follow-up", FOLLOW_UP)
    watch_progress(page)
    record_status(page)
    page.element("send").click()
    page.wait_for(lambda: page.shown("work-progress") or page.shown("follow-up-sent"))
    page.screenshot("replies-writing-back-phone")
    page.wait_for(lambda: page.shown("follow-up-sent") or page.shown("write-back-problem"))
    assert not page.shown("write-back-problem"), page.text("write-back-problem")
    check_progress_shown(page)
    assert page.text("follow-up-sent") == FOLLOW_UP_SENT
    assert page.text("status") == ""
    assert page.driver.switch_to.active_element.get_attribute("id") == "follow-up-sent"
    assert page.value("follow-up") == ""
    message = new_arrival(context, before)
    assert context.opened(message) == sent_bytes(FOLLOW_UP) + b"\n\nReply-Box: %s\n" % context.box.encode()
    posts = drop_posts(page.driver)
    assert len(posts) == 3, [body[:80] for _, body, _ in posts]
    (headers, body, fields), (_, copy_body, copy_fields), (_, _, read_fields) = posts
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["challenge", "work", "box", "read", "message"], body[:300]
    check_work(fields)
    assert fields["box"] == [context.box] and fields["read"] == [context.read_secret]
    assert fields["message"] == [message]
    for part in ("One more detail", "One+more+detail", "floor", context.receipt):
        assert part not in body and part not in copy_body, part
    # The copy: the box's secrets and the message for the reply key alone.
    assert list(copy_fields) == ["box", "read", "copy"], copy_body[:300]
    assert copy_fields["box"] == [context.box] and copy_fields["read"] == [context.read_secret]
    kept = os.path.join(context.box_dir, "sent-4")
    with open(kept, encoding="ascii") as copy:
        assert copy.read() == copy_fields["copy"][0]
    assert copy_fields["copy"][0].splitlines()[2] == "ID:reply"
    own = subprocess.run([context.scrivlet_open, "-k" + os.path.join(context.work, "reply-key.pem"),
                          "--passphrase-file", os.path.join(context.work, "receipt"), kept],
                         capture_output=True, check=True).stdout
    assert own == sent_bytes(FOLLOW_UP), own
    # Read again: the replies, then the message just sent.
    assert read_fields == {"box": [context.box], "read": [context.read_secret]}
    stored = context.stored_replies()
    assert page.entries() == [
        (label, stored_words(seconds), text.decode("utf-8"))
        for label, (seconds, text) in zip(["Acknowledgement", "Reply 1", "Reply 2"], stored)] + [
        ("Your message", stored_words(int(os.stat(kept).st_mtime)), own.decode("utf-8"))]
    assert page.driver.execute_script("return document.querySelector('#replies > li:last-child').className") == "own"
    said = page.driver.execute_script("return window.saidSoFar")
    assert FOLLOW_UP_SENT not in said, said
    check_page(page, PHONE[0], "written-back-phone")


def case_without_web_crypto(page):
    """Over plain HTTP under a name that is not loopback the browser offers
    no Web Crypto: the page says what it needs, and asks for nothing."""
    page.open_replies(PHONE, url=page.context.outside_url)
    assert page.text("needs-secure") == NEEDS_SECURE
    for part in ("needs-scripts", "receipt-form", "conversation", "write-back", "not-set-up"):
        assert not page.shown(part), part
    page.screenshot("replies-no-web-crypto-phone")
    assert not page.console_errors(), page.console_errors()


def case_without_scripts(page):
    driver = page.driver
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        page.open_replies(PHONE)
        assert page.text("needs-scripts") == NEEDS_SCRIPTS
        for part in ("receipt-form", "conversation", "write-back", "needs-secure", "not-set-up"):
            assert not page.shown(part), part
        page.screenshot("replies-noscript-phone")
    finally:
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})


CASES = [case_not_a_receipt, case_no_conversation, case_reads_replies_desktop, case_reads_replies_phone,
         case_writes_back, case_without_web_crypto, case_without_scripts]


def main():
    context = RepliesContext(sys.argv[1:11])
    results = []
    run_cases(context, CASES, RepliesPage, "FAILED-replies-", results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
