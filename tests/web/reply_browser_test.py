"""Reply in the page that opens messages (open.html), in headless Chromium,
served by lighttpd beside the drop that keeps the conversations.

    reply_browser_test.py BASE_URL WORK KEYS_DIR OPEN_MESSAGE SCRIVLET_OPEN OUTPUT_DIR HOST AXE_JS

WORK/messages holds the messages reply_browser_test.sh wrote for the desk's
key (KEYS_DIR/rsa1024.pem): two of conversations the drop keeps (one with
line feeds, one with CR LF as the visitor's page writes), one whose token
is not its conversation's, one whose replies go to another server, one with
no reply block. The page shows each text without its block, offers Reply
where it can send one, says where each reply went or why it was not
stored, and gives the reply's text back as a download; the replies the drop
stored open, by scrivlet-open and OpenSSL's command line, to the bytes the
browser sent, and with the wrapped key and the receipt too. The browser's
record of the network shows the page's only requests are the three posts of
replies, each made on Send and carrying no reply text. axe-core finds
nothing wrong; screenshots go to OUTPUT_DIR.
"""

import os
import subprocess
import sys
import time

from selenium.webdriver.common.by import By

from browser import DESKTOP, PHONE, Page, Site, opened_bytes, page_requests, report_cases, run_cases, set_size

# (file, text shown, reply typed): in the order the page lists them.
MESSAGES = ["asked", "asked-crlf", "wrong-token", "elsewhere", "plain"]
REPLIES = {
    "asked": "Thank you. Who else was there?\nPlease write back.\n",
    "asked-crlf": "Grüße — which invoices? 😀\n\tThe ones from March.",
    "wrong-token": "This one is not stored.",
}
SHOWN = {
    "asked": "Who signed the contract?\nI can tell you more.",
    "asked-crlf": "The invoices were paid twice.\nAsk me which ones.",
    "wrong-token": "A question again.",
    "elsewhere": "Reply elsewhere.",
    "plain": "No replies, please.",
}


class ReplyContext(Site):
    def __init__(self, argv):
        base_url, self.work, keys, open_message, scrivlet_open, output, self.host, axe_js = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-reply-")
        self.page_url = base_url + "/scrivlet/open.html"
        self.drop_url = base_url + "/cgi-bin/scrivlet-drop"
        self.messages = os.path.join(self.work, "messages")

    def message_file(self, name):
        return os.path.join(self.messages, name + ".msg")

    def box_of(self, name):
        with open(os.path.join(self.messages, name + ".box"), encoding="ascii") as box:
            return os.path.join(self.work, "state", "boxes", box.read().strip())


class ReplyPage(Page):
    def items(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#items > li")

    def show(self, number):
        self.items()[number - 1].find_element(By.TAG_NAME, "button").click()
        self.wait_for(lambda: self.shown("text-step"))

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + 20
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.1)
        with open(path, "rb") as data:
            return data.read()

    def check_axe(self):
        assert not self.axe_violations(), self.axe_violations()


def send_reply(page, text):
    page.paste("reply-text", text)
    page.element("send-reply").click()
    page.wait_for(lambda: page.text("reply-status").startswith("The reply "))
    return page.text("reply-status")


def case_reply(page):
    context, driver = page.context, page.driver
    set_size(driver, DESKTOP)
    driver.get(context.page_url)
    page_requests(driver)
    page.element("key-file").send_keys(context.pem_path("rsa1024"))
    page.wait_for(lambda: page.shown("key-ready"))
    page.element("message-files").send_keys("\n".join(context.message_file(name) for name in MESSAGES))
    page.wait_for(lambda: page.text("status") == "5 messages opened.")
    before = page_requests(driver)
    assert before == [], before

    # The plain message: no block, no Reply.
    page.show(5)
    assert page.value("text") == SHOWN["plain"]
    assert not page.shown("reply-offer") and not page.shown("reply-form")
    # Replies to another server: said so, and no Reply.
    page.show(4)
    assert page.value("text") == SHOWN["elsewhere"], page.value("text")
    elsewhere = context.outside_url + "/cgi-bin/scrivlet-drop"
    assert page.text("reply-about") == (
        "This page, opened from %s, sends replies only to its own server, and this message's replies go to %s. "
        "Open the page from %s to reply here, or reply with the scrivlet-reply program."
        % (context.base_url, elsewhere, context.outside_url)), page.text("reply-about")
    assert not page.shown("reply")
    page.check_axe()

    posts = 0
    for number, name in enumerate(MESSAGES[:3], 1):
        page.show(number)
        assert page.value("text") == SHOWN[name], page.value("text")
        assert page.text("reply-about") == (
            "The writer asked for replies. A reply goes to %s, encrypted for the writer alone." % context.drop_url)
        assert not page.shown("reply-form")
        page.element("reply").click()
        page.wait_for(lambda: page.shown("reply-form"))
        assert not page.shown("reply")
        assert driver.switch_to.active_element.get_attribute("id") == "reply-text"
        assert page.text("reply-label") == "Your reply to message %d" % number
        if number == 1:
            page.paste("reply-text", "a draft")
            page.element("cancel-reply").click()
            assert not page.shown("reply-form") and page.shown("reply")
            assert driver.switch_to.active_element.get_attribute("id") == "reply"
            page.element("reply").click()
            page.wait_for(lambda: page.shown("reply-form"))
            assert page.value("reply-text") == ""
        page.element("send-reply").click()
        assert page.text("reply-status") == "Write the reply first."
        assert page_requests(driver) == [], "a request without a reply"
        if number == 1:
            page.check_layout(DESKTOP[0])
            page.check_axe()
            page.screenshot("reply-desktop-form")
        report = send_reply(page, REPLIES[name])
        posts += 1
        if name == "wrong-token":
            assert report == "The reply was not stored: This reply's token is not the conversation's.", report
            assert page.element("send-reply").is_enabled()
            assert page.element("reply-text").get_attribute("readOnly") is None
        else:
            assert report == "The reply was stored at %s." % context.drop_url, report
            assert not page.element("send-reply").is_enabled()
            assert page.element("reply-text").get_attribute("readOnly") == "true"
        requests = page_requests(driver)
        assert [(method, url) for method, url, _ in requests] == [("POST", context.drop_url)], requests
        posted = requests[0][2]
        fields = [pair.split("=", 1)[0] for pair in posted.split("&")]
        assert fields == ["box", "token", "message"], fields
        assert "Who+else" not in posted and "invoices" not in posted and "not+stored" not in posted
        page.element("download-reply").click()
        kept = "reply-to-message-%d.txt" % number
        assert page.downloaded(kept) == REPLIES[name].encode("utf-8")
        assert page.text("status") == "The reply text was saved as %s." % kept
        if number == 2:
            set_size(driver, PHONE)
            page.check_layout(PHONE[0])
            page.screenshot("reply-phone-stored")
            set_size(driver, DESKTOP)
            page.check_axe()
    page.element("close-text").click()
    assert not page.shown("reply-form")
    assert page_requests(driver) == []

    # What the drop stored opens to the bytes the browser sent.
    for name in ("asked", "asked-crlf"):
        box = context.box_of(name)
        assert sorted(os.listdir(box)) == ["key", "public", "read", "reply-1", "reply-2", "token"], os.listdir(box)
        with open(os.path.join(box, "reply-2"), encoding="ascii") as stored:
            message = stored.read()
        assert message.split("\n")[2] == "ID:reply"
        assert context.opened(message) == opened_bytes(REPLIES[name])
        with_receipt = subprocess.run(
            [context.scrivlet_open, "-k" + os.path.join(context.work, "wrapped.pem"), "--passphrase-file",
             os.path.join(context.work, "receipt")], input=message.encode("ascii"), capture_output=True, check=False)
        assert with_receipt.returncode == 0 and with_receipt.stdout == opened_bytes(REPLIES[name]), with_receipt
    wrong = [name for name in os.listdir(context.box_of("asked")) if name.startswith("reply-")]
    assert sorted(wrong) == ["reply-1", "reply-2"], "the reply with a wrong token was stored"
    # The browser notes the refused reply's status; nothing else went wrong.
    errors = page.console_errors()
    assert errors == ["%s - Failed to load resource: the server responded with a status of 403 (Forbidden)"
                      % context.drop_url], errors


def main():
    context = ReplyContext(sys.argv[1:9])
    results = []
    run_cases(context, [case_reply], ReplyPage, "FAILED-reply-", results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
