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

from browser import (DESKTOP, PHONE, Page, Site, opened_bytes, page_requests, report_cases, run_cases, set_scheme,
                     set_size)

# (file, text shown, reply typed): in the order the page lists them.
MESSAGES = ["asked", "asked-crlf", "wrong-token", "elsewhere", "same-site", "plain", "follow-up", "orphan"]
# The list's order: by the date written, a conversation's messages together
# ("wrong-token" and "follow-up" are in the conversation "asked" started).
LISTED = [1, 3, 7, 2, 4, 5, 6, 8]
REPLIES = {
    "asked": "Thank you. Who else was there?\nPlease write back.\n",
    "asked-crlf": "Grüße — which invoices? 😀\n\tThe ones from March.",
    "wrong-token": "This one is not stored.",
    "follow-up": "Thank you for the pages.",
}
SHOWN = {
    "asked": "Who signed the contract?\nI can tell you more.",
    "asked-crlf": "The invoices were paid twice.\nAsk me which ones.",
    "wrong-token": "A question again.",
    "elsewhere": "Reply elsewhere.",
    "same-site": "Reply to my address.",
    "plain": "No replies, please.",
    "follow-up": "Here are the pages.\nAll of them.",
    "orphan": "About the other matter.",
}
STORED = ("Your reply was stored; the writer will see it when they next read replies with their receipt. "
          "They are not notified.")


class ReplyContext(Site):
    def __init__(self, argv):
        base_url, self.work, keys, open_message, scrivlet_open, output, self.host, axe_js = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-reply-")
        self.page_url = base_url + "/scrivlet/open.html"
        self.drop_url = base_url + "/cgi-bin/scrivlet-drop"
        self.messages = os.path.join(self.work, "messages")

    def message_file(self, name):
        return os.path.join(self.messages, name + ".msg")

    def conversation_of(self, name):
        """The name the page gives the conversation of message `name`."""
        with open(os.path.join(self.messages, name + ".box"), encoding="ascii") as box:
            return box.read().strip()[:8]

    def box_of(self, name):
        with open(os.path.join(self.messages, name + ".box"), encoding="ascii") as box:
            return os.path.join(self.work, "state", "boxes", box.read().strip())


class ReplyPage(Page):
    def items(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#items > li")

    def item(self, number):
        return next(item for item in self.items()
                    if item.find_element(By.TAG_NAME, "h3").text == "Message %d" % number)

    def mark(self, number):
        marks = self.item(number).find_elements(By.CLASS_NAME, "mark")
        return marks[0].text if marks else None

    def show(self, number):
        self.item(number).find_element(By.TAG_NAME, "button").click()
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
    page.wait_for(lambda: page.text("reply-status") not in ("", "Sending the reply…"))
    return page.text("reply-status")


def case_reply(page):
    context, driver = page.context, page.driver
    set_size(driver, DESKTOP)
    driver.get(context.page_url)
    page_requests(driver)
    page.element("key-file").send_keys(context.pem_path("rsa1024"))
    page.wait_for(lambda: page.shown("key-ready"))
    page.element("message-files").send_keys("\n".join(context.message_file(name) for name in MESSAGES))
    page.wait_for(lambda: page.text("status") == "8 messages opened.")
    before = page_requests(driver)
    assert before == [], before
    listed = [item.find_element(By.TAG_NAME, "h3").text for item in page.items()]
    assert listed == ["Message %d" % number for number in LISTED], listed
    conversation = context.conversation_of("asked")
    assert page.mark(1) == page.mark(3) == "Asks for a reply. Starts conversation %s." % conversation
    assert page.mark(7) == "Writes back in conversation %s." % conversation
    assert page.mark(6) is None
    assert page.item(7).get_attribute("class") == "follow-up"
    # A follow-up whose first message is not here stands alone.
    assert page.item(8).get_attribute("class") == ""
    # Sizes without the block or the box's line; a preview of each text.
    for number, name in enumerate(MESSAGES, 1):
        lines = page.item(number).text.split("\n")
        typed = (SHOWN[name].replace("\n", "\r\n") if name in ("asked-crlf", "follow-up", "orphan")
                 else SHOWN[name]).encode("utf-8")
        assert lines[2].endswith(" Size: %d bytes." % len(typed)), (name, lines)
        preview = page.item(number).find_element(By.CLASS_NAME, "preview").text
        assert preview == " ".join(SHOWN[name].split()), (name, preview)

    # The plain message: no block, no Reply.
    page.show(6)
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
    # Replies to another address on the page's own server: not the drop.
    page.show(5)
    assert page.value("text") == SHOWN["same-site"], page.value("text")
    writers = context.base_url + "/cgi-bin/scrivlet?x=1"
    assert page.text("reply-about") == (
        "No reply can be sent from this page: this message asks for replies at %s, which is not this site's drop "
        "(%s). Whoever writes a message can put any address in it; this page sends replies only to its own drop."
        % (writers, context.drop_url)), page.text("reply-about")
    assert not page.shown("reply")
    assert page.element("reply-about").get_attribute("class") == "about weak"
    page.check_axe()
    page.screenshot("reply-desktop-not-the-drop")

    posts = 0
    for number, name in enumerate(MESSAGES[:3], 1):
        page.show(number)
        assert page.value("text") == SHOWN[name], page.value("text")
        assert page.text("reply-about") == (
            "The writer asked for replies. A reply goes to %s, encrypted for the writer alone." % context.drop_url), \
            page.text("reply-about")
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
            assert report == STORED, report
            assert page.mark(number) == (
                "Asks for a reply. Starts conversation %s. You replied in this session." % context.conversation_of(name))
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
    assert page.mark(3) == "Asks for a reply. Starts conversation %s." % conversation

    # A follow-up whose conversation's first message is not on the page:
    # which message to add, and no Reply.
    page.show(8)
    assert page.value("text") == SHOWN["orphan"], page.value("text")
    orphan = context.conversation_of("orphan")
    assert page.text("reply-about") == (
        "This message writes back in conversation %s, and the message that started it is not open on this page. "
        'To reply, add that message here too: written before this one, it is listed as "Asks for a reply. '
        'Starts conversation %s." Reply then shows here.' % (orphan, orphan)), page.text("reply-about")
    assert not page.shown("reply")
    page.check_axe()
    set_size(driver, PHONE)
    page.check_layout(PHONE[0])
    page.screenshot("reply-phone-light-orphan")
    set_size(driver, DESKTOP)
    # A follow-up answered like the first message, with its reply block.
    page.show(7)
    assert page.value("text") == SHOWN["follow-up"], page.value("text")
    assert page.text("reply-about") == (
        "This message writes back in conversation %s, which message 1 started. A reply goes to %s, encrypted for "
        "the writer alone." % (conversation, context.drop_url)), page.text("reply-about")
    page.element("reply").click()
    page.wait_for(lambda: page.shown("reply-form"))
    assert page.text("reply-label") == "Your reply to message 7"
    assert send_reply(page, REPLIES["follow-up"]) == STORED
    assert page.mark(7) == "Writes back in conversation %s. You replied in this session." % conversation
    requests = page_requests(driver)
    assert [(method, url) for method, url, _ in requests] == [("POST", context.drop_url)], requests
    page.check_layout(DESKTOP[0])
    page.check_axe()
    page.screenshot("reply-desktop-follow-up")
    for scheme in ("dark", "light"):
        set_scheme(driver, scheme)
        set_size(driver, PHONE)
        page.check_layout(PHONE[0])
        page.screenshot("reply-phone-%s-follow-up" % scheme)
        set_size(driver, DESKTOP)
        page.check_axe()
    driver.execute_script("window.scrollTo(0, 0)")
    page.screenshot("reply-desktop-light-list")
    # The visitor's box holds the reply, which opens with the receipt.
    box = context.box_of("asked")
    assert sorted(name for name in os.listdir(box) if name.startswith("reply-")) == ["reply-1", "reply-2", "reply-3"]
    with open(os.path.join(box, "reply-3"), encoding="ascii") as stored:
        message = stored.read()
    with_receipt = subprocess.run(
        [context.scrivlet_open, "-k" + os.path.join(context.work, "wrapped.pem"), "--passphrase-file",
         os.path.join(context.work, "receipt")], input=message.encode("ascii"), capture_output=True, check=False)
    assert with_receipt.returncode == 0 and with_receipt.stdout == opened_bytes(REPLIES["follow-up"]), with_receipt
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
