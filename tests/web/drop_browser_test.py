"""The drop page in headless Chromium, served end to end by scripts/serve
--maildir: the page as deploy/write-page --drop writes it, lighttpd with the
shipped configuration, scrivlet-drop delivering to a maildir.

    drop_browser_test.py BASE_URL MAILDIR KEY_ID KEYS_DIR OPEN_MESSAGE
                         SCRIVLET_OPEN OUTPUT_DIR HOST CONTACT AXE_JS

With scripts on, the page writes the message and posts only the field
"message": the browser's own record of the request (DevTools' Network log)
must show that field alone, holding exactly the message the page shows and
the maildir receives, and nothing of the text. Where the browser offers no
Web Crypto (plain HTTP under a name that is not loopback) the page posts the
text as "data"; with scripts off the form posts it and the drop answers with
its own page. Every message that arrives opens with the tests' opener and
with scrivlet-open to the bytes typed. One browser serves every case;
scripts are switched off through DevTools. Screenshots go to OUTPUT_DIR; a
failing case leaves FAILED-<case>.png there.
"""

import json
import os
import shutil
import sys
import time
import urllib.parse

from selenium.webdriver.common.by import By

from browser import (DATA, DESKTOP, ENCRYPTED_BY_SERVER, ENCRYPTED_HERE, PHONE, PLAIN_DATA, Page, Site,
                     opened_bytes, report_cases, run_cases)

DROP_PATH = "/cgi-bin/scrivlet-drop"
NOTHING_MORE = ("Nothing more to do. Keep the encrypted copy only if you want a record of what you sent: "
                "it opens only with the recipient's private key.")
SENT_KEPT = ("Sent. Your text has been cleared from the page. "
             "Copy or download the encrypted copy if you want to keep it.")
SENT_NOT_KEPT = "Sent. Your text has been cleared from the page."
NOT_STORED = "The message could not be stored."
NOTHING_SENT = "Nothing was delivered; what you typed is still here."


class DropContext(Site):
    """What the cases share: the server, the maildir and the openers."""

    def __init__(self, argv):
        (base_url, self.maildir, self.key_id, keys, open_message, scrivlet_open,
         output, self.host, self.contact, axe_js) = argv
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
    Network log: (headers, the fields of the body)."""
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
        posts.append((request["headers"], body, urllib.parse.parse_qs(body, keep_blank_values=True)))
    return posts


def fill(page, url, size, shot, scheme="light"):
    page.open(url, size, scheme)
    page.driver.get_log("performance")
    assert page.driver.title == "Write to the desk"
    assert page.text("encrypt") == "Send"
    assert page.text("if-not-sent") == "If sending fails: " + page.context.contact
    page.paste("data", DATA)
    page.check_layout(size[0])
    page.screenshot("drop-" + shot + "-form")


def check_sent(page, size, shot, kept):
    page.submit()
    page.wait_for(lambda: page.shown("result") or page.problems())
    assert page.shown("result"), page.problems()
    assert page.text("sent") == "Sent. Only the holder of %s's private key can read it." % page.context.key_id
    assert page.driver.switch_to.active_element.get_attribute("id") == "sent"
    assert page.text("status") == (SENT_KEPT if kept else SENT_NOT_KEPT)
    assert page.value("data") == ""
    assert page.shown("message") == kept and page.shown("copy") == kept and page.shown("download") == kept
    assert page.shown("next-step") == kept
    if kept:
        assert page.text("next-step") == NOTHING_MORE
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
    check_sent(page, size, shot, kept=True)
    assert page.text("how-encrypted") == ENCRYPTED_HERE
    shown = page.value("message")
    assert check_arrived(page.context, DATA) == shown
    (post,) = drop_posts(page.driver)
    headers, body, fields = post
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["message"] and fields["message"] == [shown], body[:300]
    for part in ("Dear Ana", "Dear+Ana", "tip", "Indented"):
        assert part not in body, part
    return shown


def case_sent_from_browser_desktop(page):
    shown = check_sent_here(page, DESKTOP, "desktop")
    page.element("download").click()
    saved = os.path.join(page.downloads, "scrivlet-message.txt")
    page.wait_for(lambda: os.path.exists(saved))
    with open(saved, encoding="ascii") as copy:
        assert copy.read() == shown
    page.element("another").click()
    assert page.shown("form") and not page.shown("result")


def case_sent_from_browser_phone(page):
    check_sent_here(page, PHONE, "phone-dark", "dark")


def case_refused_by_the_drop(page):
    """A drop that cannot store the message: the page says so, keeps the
    text, and the contact line stands under the button."""
    tmp = os.path.join(page.context.maildir, "tmp")
    fill(page, None, DESKTOP, "refused")
    os.chown(tmp, 0, 0)
    try:
        page.submit()
        page.expect_problem("form", NOT_STORED, NOTHING_SENT)
    finally:
        shutil.chown(tmp, "www-data")
    assert page.driver.switch_to.active_element.get_attribute("id") == "form-problem"
    assert page.text("status") == "Not sent: " + NOT_STORED
    assert page.value("data").replace("\r\n", "\n") == DATA
    assert page.shown("if-not-sent")
    page.screenshot("drop-refused")
    assert not page.axe_violations(), page.axe_violations()
    assert len(drop_posts(page.driver)) == 1
    assert not set(os.listdir(os.path.join(page.context.maildir, "new"))) - page.context.seen


def case_sent_without_web_crypto(page):
    """Over plain HTTP under another name the browser cannot write the
    message: the page posts the text and says the server encrypted it."""
    fill(page, page.context.outside_url, DESKTOP, "no-web-crypto")
    check_sent(page, DESKTOP, "no-web-crypto", kept=False)
    assert page.text("how-encrypted") == ENCRYPTED_BY_SERVER
    check_arrived(page.context, DATA)
    ((headers, body, fields),) = drop_posts(page.driver)
    assert headers.get("Accept") == "application/json", headers
    assert list(fields) == ["data"], body[:300]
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
        heading = driver.find_element(By.TAG_NAME, "h1").text
        assert heading.startswith("Sent"), heading
        assert driver.execute_script("return window.innerWidth") == PHONE[0]
        assert driver.execute_script("return document.documentElement.scrollWidth") <= PHONE[0]
    finally:
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
    message = check_arrived(page.context, PLAIN_DATA)
    assert message.rstrip("\n") in driver.find_element(By.TAG_NAME, "body").text.replace("\r", "")


CASES = [case_sent_from_browser_desktop, case_sent_from_browser_phone, case_refused_by_the_drop,
         case_sent_without_web_crypto, case_sent_without_scripts]


def main():
    context = DropContext(sys.argv[1:11])
    results = []
    run_cases(context, CASES, Page, "FAILED-drop-", results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
