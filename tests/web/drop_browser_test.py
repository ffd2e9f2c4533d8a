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
text. Where the browser offers no
Web Crypto (plain HTTP under a name that is not loopback) the page posts the
text as "data"; with scripts off the form posts it and the drop answers with
its own page, which carries the page's title, contact line and a link back.
Over plain HTTP the text leaves only on a second press. A full hour is
refused with when to try again, in minutes. Every message that arrives opens with the tests' opener and
with scrivlet-open to the bytes typed. One browser serves every case;
scripts are switched off through DevTools. Screenshots go to OUTPUT_DIR; a
failing case leaves FAILED-<case>.png there.
"""

import hashlib
import json
import os
import shutil
import sys
import time
import urllib.parse

from selenium.webdriver.common.by import By

from browser import (DATA, DESKTOP, PHONE, PLAIN_DATA, Page, Site, opened_bytes, report_cases, run_cases)

DROP_PATH = "/cgi-bin/scrivlet-drop"
TITLE = "Write to the desk"
WHAT_TO_DO = "Type your message in the box below, then press Send. Only the recipient can read it."
ADVICE = ["Encryption hides what you write, but not that someone visited this page.",
          "Use a device and a network that are not your employer's: not a work computer or phone, "
          "not the office Wi-Fi.",
          "A private window leaves less behind on this device; close it when you are done.",
          "Leave out details that identify you, unless you want to be contacted."]
WILL_SEND_ENCRYPTED = "Your text is encrypted in this browser; only the encrypted message is sent."
SENT_LINE = "Your message was sent. Only the recipient can read it."
SENT_STATUS = "Your message was sent. Your text has been cleared from the page."
NOTHING_MORE = "Nothing more to do. Close this window when you are done."
SENT_ENCRYPTED_HERE = "Your text was encrypted in this browser; only the encrypted message was sent."
SENT_ENCRYPTED_BY_SERVER = "Your text was sent to the server, which encrypted it before delivering it."
NOT_STORED = "The message could not be stored."
HOUR_FULL = "Too many messages have been sent here in the last hour."
NOTHING_SENT = "Nothing was delivered; what you typed is still here."
WORKING = "Your browser is doing a moment of work that keeps floods of messages out: "
ASK_FOR_CHALLENGE = "challenge=new"


class DropContext(Site):
    """What the cases share: the server, the maildir and the openers."""

    def __init__(self, argv):
        (base_url, self.maildir, self.key_id, keys, open_message, scrivlet_open,
         output, self.host, self.contact, axe_js, self.state) = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-drop-")
        self.seen = set()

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


def check_progress_shown(page):
    said = page.driver.execute_script("return window.saidSoFar")
    working = [text for text in said if text.startswith(WORKING)]
    assert working and working[0] == WORKING + "0% done.", said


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
    assert page.text("if-not-sent") == "If sending fails: " + page.context.contact
    assert page.text("data-help") == "Text only: files and pictures cannot be sent here. Largest text: %s." % (
        page.text("data-room"))
    page.check_first_screen()
    page.screenshot("drop-" + shot + "-empty")
    page.paste("data", DATA)
    page.check_layout(size[0])
    page.screenshot("drop-" + shot + "-form")


def check_sent(page, size, shot, submit=None):
    (submit or page.submit)()
    page.wait_for(lambda: page.shown("result") or page.problems())
    assert page.shown("result"), page.problems()
    assert page.text("sent") == SENT_LINE
    assert page.driver.switch_to.active_element.get_attribute("id") == "sent"
    assert page.text("status") == SENT_STATUS
    assert page.value("data") == ""
    # No copy to keep: a file on the writer's device only shows that they wrote.
    for part in ("message", "copy", "download"):
        assert not page.shown(part), part
    assert page.text("next-step") == NOTHING_MORE
    assert not page.shown("what-to-do")
    page.check_layout(size[0])
    page.screenshot("drop-" + shot + "-sent")
    assert not page.console_errors(), page.console_errors()
    assert not page.axe_violations(), page.axe_violations()


def check_arrived(context, text):
    """The one message that arrived opens to the text; returns it."""
    (message,) = context.new_arrivals(1)
    assert message.startswith("Scrivlet Encoder/Decoder Version: 1.6\nAvailable from %s\nID:%s\n"
                              % (context.host, context.key_id)), message[:200]
    assert context.opened(message) == opened_bytes(text)
    return message


def check_sent_here(page, size, shot, scheme="light"):
    fill(page, None, size, shot, scheme)
    assert page.text("where-encrypted") == WILL_SEND_ENCRYPTED
    record_status(page)
    check_sent(page, size, shot)
    check_progress_shown(page)
    assert page.text("how-encrypted") == SENT_ENCRYPTED_HERE
    (post,) = drop_posts(page.driver)
    headers, body, fields = post
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["challenge", "work", "message"], body[:300]
    check_work(fields)
    assert check_arrived(page.context, DATA) == fields["message"][0]
    for part in ("Dear Ana", "Dear+Ana", "tip", "Indented"):
        assert part not in body, part


def case_sent_from_browser_desktop(page):
    check_sent_here(page, DESKTOP, "desktop")
    page.element("another").click()
    assert page.shown("form") and page.shown("what-to-do") and not page.shown("result")


def case_sent_from_browser_phone(page):
    check_sent_here(page, PHONE, "phone-dark", "dark")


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
    text, and the contact line stands under the button."""
    fill(page, None, DESKTOP, "refused")
    submit_to_a_drop_that_cannot_store(page)
    assert page.driver.switch_to.active_element.get_attribute("id") == "form-problem"
    assert page.text("status") == "Not sent: " + NOT_STORED
    assert page.value("data").replace("\r\n", "\n") == DATA
    assert page.shown("if-not-sent")
    page.screenshot("drop-refused")
    page.open(None, PHONE)
    page.paste("data", DATA)
    submit_to_a_drop_that_cannot_store(page)
    page.screenshot("drop-refused-phone")
    assert not page.axe_violations(), page.axe_violations()
    assert len(drop_posts(page.driver)) == 2
    assert not set(os.listdir(os.path.join(page.context.maildir, "new"))) - page.context.seen


def case_empty_text_phone(page):
    """A report about the text stands in the upper half of a phone's screen,
    with the text field's top, above where the keyboard opens."""
    page.open(None, PHONE)
    page.submit()
    page.expect_problem("data", "There is no text to encrypt.", "Type or paste the text to encrypt.")
    assert page.driver.switch_to.active_element.get_attribute("id") == "data"
    half = page.driver.execute_script("return window.innerHeight") / 2
    on_screen = "const box = arguments[0].getBoundingClientRect(); return [box.top, box.bottom];"
    report = page.driver.execute_script(on_screen, page.element("data-problem"))
    field = page.driver.execute_script(on_screen, page.element("data"))
    assert 0 <= report[0] and report[1] <= field[0] < half, (report, field, half)
    page.screenshot("drop-empty-text-phone")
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
    posted = []
    check_sent(page, DESKTOP, "no-web-crypto",
               submit=lambda: page.submit_unprotected(lambda: len(posted.extend(drop_posts(page.driver)) or posted)))
    assert page.text("how-encrypted") == SENT_ENCRYPTED_BY_SERVER
    check_arrived(page.context, DATA)
    ((headers, body, fields),) = posted + drop_posts(page.driver)
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["challenge", "work", "data"], body[:300]
    check_work(fields)
    assert fields["data"] == [DATA.replace("\n", "\r\n")]


def case_sent_without_scripts(page):
    driver = page.driver
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        page.open(None, PHONE)
        assert not page.shown("data-count")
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


CASES = [case_sent_from_browser_desktop, case_sent_from_browser_phone, case_refused_by_the_drop, case_empty_text_phone,
         case_hour_full,
         case_sent_without_web_crypto, case_sent_without_scripts]


def main():
    context = DropContext(sys.argv[1:12])
    results = []
    run_cases(context, CASES, Page, "FAILED-drop-", results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
