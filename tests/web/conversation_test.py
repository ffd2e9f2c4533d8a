"""A whole conversation through the drop, end to end: scripts/serve --maildir
(lighttpd with the shipped configuration, scrivlet-drop as CGI, the pages
deploy/write-page writes), headless Chromium in three profiles of their own
(one browser, with its own user-data folder, each), scrivlet-open and
scrivlet-reply in the shell.

    conversation_test.py BASE_URL WORK KEY_ID KEYS_DIR OPEN_MESSAGE SCRIVLET_OPEN
                         SCRIVLET_REPLY OUTPUT_DIR HOST AXE_JS

1. The visitor (profile A) sends a text from the drop page with replies on
   (the drop asks for its proof of work, as deployed) and reads the receipt
   shown after "Sent."; the page keeps the visitor's own copy in the box.
2. The recipient opens the message with scrivlet-open --maildir --to and
   answers it with scrivlet-reply; then, in profile B, opens the same
   message in the desk page (open.html, from the drop's own server), and
   answers it with Reply.
3. The visitor, in a fresh profile C, types the receipt in lower case
   without its dashes on the page that reads replies: the visitor's own
   message comes first, then the acknowledgement and both replies, each
   text the bytes sent (the desk page sends line breaks as CR LF, as a form
   does). What the drop holds, the visitor's copy among it, opens with
   scrivlet-open, the wrapped key and the receipt, to those bytes. The
   visitor writes back; scrivlet-open opens the follow-up to the text, then
   the line that names the conversation, and the conversation shown again
   ends with the visitor's copy of it.
4. The browsers' own record of their requests (DevTools' Network log) of
   every step, in all three profiles, holds no receipt (in either form), no
   text typed, no reply; the read secret only in the field that reads the
   conversation or keeps the visitor's copies, the token only in the field
   that stores the desk's reply. Neither the server's logs nor the drop's
   state folder (where the visitor's copies are ciphertext), nor the
   maildir, hold any of them.

Screenshots go to OUTPUT_DIR; a failing step leaves
FAILED-conversation-<step>.png there, and the steps after it do not run.
"""

import datetime
import os
import re
import subprocess
import sys
import time
import traceback
import urllib.parse

from selenium.webdriver.common.by import By

from browser import DESKTOP, Page, page_requests, report_cases, run_cases, sent_bytes
from drop_browser_test import (ASK_FOR_CHALLENGE, CONVERSATION_FIELDS, DROP_PATH, SENT_WITH_RECEIPT, DropContext,
                               check_conversation, check_receipt_shown, check_work, hkdf_sha256)
from replies_browser_test import FOLLOW_UP_SENT, TITLE, ZONE, RepliesPage, stored_words

VISITOR_TEXT = ("To the desk:\nThe invoices for März were paid twice — see ledger 7.\n\n"
                "Τα τιμολόγια, Привет 😀\n\tSigned, a friend\n")
REPLY_FROM_SHELL = "Thank you for writing.\nWhich ledger holds the second payment?\nGrüße, Ελλάδα 😀\n"
REPLY_FROM_PAGE = "One more question:\nwho approved them? Ærø — 😀\nWrite back here."
FOLLOW_UP = "Mr Larsen approved both,\non the third floor. Grüße 😀\n"
TEXTS = (VISITOR_TEXT, REPLY_FROM_SHELL, REPLY_FROM_PAGE, FOLLOW_UP)
ACKNOWLEDGEMENT = re.compile(r"^Received on (\d{4}-\d\d-\d\d at \d\d:\d\d) UTC\.$")
PROFILES = ("visitor", "recipient", "visitor-again")
SUMMARY = "1 message of yours, the acknowledgement and 2 replies."
FAILED = "FAILED-conversation-"


class ConversationContext(DropContext):
    """The server, the openers, and what each step leaves for the next: the
    receipt, the conversation's secrets, the Network log of each profile."""

    def __init__(self, argv):
        (base_url, self.work, key_id, keys, open_message, scrivlet_open, self.scrivlet_reply, output, host,
         axe_js) = argv
        serve = os.path.join(self.work, "serve")
        super().__init__([base_url, os.path.join(self.work, "maildir"), key_id, keys, open_message, scrivlet_open,
                          output, host, "", axe_js, os.path.join(serve, "drop-state")], FAILED)
        self.serve = serve
        self.drop_url = base_url + DROP_PATH
        self.requests = {profile: [] for profile in PROFILES}
        self.receipt = self.box = self.token = self.read_secret = None
        self.sent_between = None

    def record(self, profile, driver):
        """The requests of the profile's Network log since the last call,
        kept for the last step."""
        requests = page_requests(driver)
        self.requests[profile].extend(requests)
        return requests

    def box_file(self, name):
        return os.path.join(self.boxes, self.box, name)

    def open_reply(self, name):
        """A reply the drop keeps, as scrivlet-open opens it with the wrapped
        key and the receipt: the visitor's means, outside the page."""
        receipt_file = os.path.join(self.work, "receipt")
        with open(receipt_file, "w", encoding="ascii") as kept:
            kept.write(self.receipt + "\n")
        try:
            return run([self.scrivlet_open, "-k" + self.box_file("key"), "--passphrase-file", receipt_file,
                        self.box_file(name)])
        finally:
            os.remove(receipt_file)

    def open_new_mail(self, folder):
        """scrivlet-open --maildir --to FOLDER, as the recipient opens what
        arrived: the one text it wrote there, as bytes (beside it, the
        conversations it keeps for scrivlet-reply)."""
        target = os.path.join(self.work, folder)
        result = subprocess.run([self.scrivlet_open, "-k" + self.pem_path("rsa2048"), "--maildir", self.maildir,
                                 "--to", target], capture_output=True, check=False)
        (name,) = [name for name in os.listdir(target) if name != ".conversations"]
        path = os.path.join(target, name)
        # One line on standard error for the one message, saying where it went.
        assert result.returncode == 0 and not result.stdout, (result.returncode, result.stderr.decode())
        report = result.stderr.decode()
        assert report.count("\n") == 1 and report.endswith(" saved as %s\n" % path), report
        with open(path, "rb") as opened:
            return path, opened.read()


def run(args):
    """The program's standard output; it must succeed and say nothing else."""
    result = subprocess.run(args, capture_output=True, check=False)
    assert result.returncode == 0 and not result.stderr, (args[0], result.returncode, result.stderr.decode())
    return result.stdout


def form_posts(context, requests):
    """The posts to the drop among the requests, but for the asks for a
    challenge: (the body, its fields in order) of each."""
    posts = []
    for method, url, body in requests:
        if method != "POST":
            continue
        assert url == context.drop_url, url
        if body != ASK_FOR_CHALLENGE:
            posts.append((body, urllib.parse.parse_qs(body, keep_blank_values=True)))
    return posts


def minute_of(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d at %H:%M")


def step_visitor_sends(page):
    """Profile A: the drop page, replies on; the receipt it shows."""
    context = page.context
    page.open(None, DESKTOP)
    page.paste("data", VISITOR_TEXT)
    assert not page.element("no-replies").is_selected()
    before = time.time()
    page.submit()
    page.wait_for(lambda: page.shown("result") or page.problems(), seconds=60)
    context.sent_between = (before, time.time())
    assert page.shown("result"), page.problems()
    assert page.text("status") == SENT_WITH_RECEIPT
    context.receipt = check_receipt_shown(page)
    page.screenshot("conversation-sent")
    ((body, fields), (_, copy_fields)) = form_posts(context, context.record("visitor", page.driver))
    assert list(fields) == ["challenge", "work", "message"] + CONVERSATION_FIELDS, list(fields)
    check_work(fields)
    context.box = check_conversation(context, context.receipt, fields, body)
    context.read_secret = hkdf_sha256(context.receipt.encode("ascii"), b"scrivlet read secret", 32).hex()
    assert list(copy_fields) == ["box", "read", "first-copy"], list(copy_fields)
    assert copy_fields["box"] == [context.box] and copy_fields["read"] == [context.read_secret]
    with open(context.box_file("sent-0"), encoding="ascii") as kept:
        assert kept.read() == copy_fields["first-copy"][0]
    assert context.open_reply("sent-0") == sent_bytes(VISITOR_TEXT)
    (message,) = context.new_arrivals(1)
    assert message == fields["message"][0]
    opened = context.opened(message)
    text, _, block = opened.partition(b"\n\nReply-Box: ")
    assert text == sent_bytes(VISITOR_TEXT), opened[:300]
    context.token = re.match(rb"^[0-9a-f]{32}\nReply-Token: ([0-9a-f]{64})\n", block).group(1).decode("ascii")
    assert block.decode("ascii") == "%s\nReply-Token: %s\n%s\nReply-Drop: %s\n" % (
        context.box, context.token, fields["box-public"][0], context.drop_url), block
    with open(os.path.join(context.work, "first.msg"), "w", encoding="ascii") as kept:
        kept.write(message)
    assert not page.console_errors(), page.console_errors()


def reply_from_the_shell(context):
    """scrivlet-open --maildir --to, then scrivlet-reply from the saved text;
    the reply's text kept beside it."""
    opened_path, opened = context.open_new_mail("desk")
    assert opened.startswith(sent_bytes(VISITOR_TEXT) + b"\n\nReply-Box: " + context.box.encode()), opened[:300]
    reply_path = os.path.join(context.work, "reply-from-shell.txt")
    with open(reply_path, "wb") as reply:
        reply.write(REPLY_FROM_SHELL.encode("utf-8"))
    env = {name: value for name, value in os.environ.items() if not name.lower().endswith("_proxy")}
    result = subprocess.run([context.scrivlet_reply, "--drop", context.drop_url, opened_path, reply_path],
                            capture_output=True, check=False,
                            env=env)
    assert result.returncode == 0 and not result.stderr, (result.returncode, result.stderr.decode())
    assert result.stdout.decode() == ("The reply was stored.\nSent to %s; the reply's text is kept in %s.\n"
                                      % (context.drop_url, opened_path + ".reply-1.txt")), result.stdout.decode()
    with open(opened_path + ".reply-1.txt", "rb") as kept:
        assert kept.read() == REPLY_FROM_SHELL.encode("utf-8")


def step_recipient_answers(page):
    """The shell's reply, then profile B: the desk page from the drop's own
    server, the private key and the message file, Reply."""
    context, driver = page.context, page.driver
    reply_from_the_shell(context)
    driver.get(context.base_url + "/open.html")
    page.element("key-file").send_keys(context.pem_path("rsa2048"))
    page.wait_for(lambda: page.shown("key-ready"))
    page.element("message-files").send_keys(os.path.join(context.work, "first.msg"))
    page.wait_for(lambda: page.text("status") == "1 message opened.")
    driver.find_element(By.CSS_SELECTOR, "#items > li button").click()
    page.wait_for(lambda: page.shown("text-step"))
    assert page.value("text") == VISITOR_TEXT, page.value("text")
    assert page.text("reply-about") == (
        "The writer asked for replies. A reply goes to %s, encrypted for the writer alone." % context.drop_url)
    assert not [request for request in context.record("recipient", driver) if request[0] != "GET"]
    page.element("reply").click()
    page.wait_for(lambda: page.shown("reply-form"))
    page.paste("reply-text", REPLY_FROM_PAGE)
    page.element("send-reply").click()
    page.wait_for(lambda: page.text("reply-status") not in ("", "Sending the reply…"), seconds=30)
    assert page.text("reply-status") == (
        "Your reply was stored; the writer will see it when they next read replies with their receipt. "
        "They are not notified."), page.text("reply-status")
    page.screenshot("conversation-replied")
    ((_, fields),) = form_posts(context, context.record("recipient", driver))
    assert list(fields) == ["box", "token", "message"] and fields["box"] == [context.box], list(fields)
    assert fields["token"] == [context.token]
    assert sorted(os.listdir(os.path.join(context.boxes, context.box))) == [
        "key", "public", "read", "reply-1", "reply-2", "reply-3", "sent-0", "token"]
    assert not page.console_errors(), page.console_errors()


def check_replies_shown(page, written_back=False):
    """The visitor's message, the acknowledgement, then both replies (and
    the message written back), oldest first, as the drop keeps them and as
    they were sent."""
    context = page.context
    acknowledgement = context.open_reply("reply-1").decode("ascii")
    written = ACKNOWLEDGEMENT.match(acknowledgement).group(1)
    first, last = context.sent_between
    assert minute_of(first) <= written <= minute_of(last), (written, context.sent_between)
    sent = [acknowledgement.encode("ascii"), REPLY_FROM_SHELL.encode("utf-8"), sent_bytes(REPLY_FROM_PAGE)]
    for number, text in enumerate(sent[1:], 2):
        assert context.open_reply("reply-%d" % number) == text, number
    names = ["sent-0", "reply-1", "reply-2", "reply-3"] + (["sent-4"] if written_back else [])
    sent = [sent_bytes(VISITOR_TEXT)] + sent + ([sent_bytes(FOLLOW_UP)] if written_back else [])
    assert context.open_reply("sent-0") == sent[0]
    if written_back:
        assert context.open_reply("sent-4") == sent[-1]
    labels = ["Your message", "Acknowledgement", "Reply 1", "Reply 2", "Your message"]
    stored = [int(os.stat(context.box_file(name)).st_mtime) for name in names]
    assert page.entries() == [(label, stored_words(seconds), text.decode("utf-8")) for label, seconds, text in zip(
        labels, stored, sent)], page.entries()
    own = page.driver.execute_script(
        "return [...document.querySelectorAll('#replies > li')].map((entry) => entry.className === 'own')")
    assert own == [label == "Your message" for label in labels[:len(names)]], own


def step_visitor_reads_and_writes_back(page):
    """Profile C: the receipt typed, the replies read, a follow-up written
    back and opened by the recipient."""
    context, driver = page.context, page.driver
    driver.execute_cdp_cmd("Emulation.setTimezoneOverride", {"timezoneId": ZONE})
    driver.get(context.base_url + "/replies.html")
    assert driver.title == TITLE, driver.title
    page.read(context.receipt.lower().replace("-", ""))
    assert not page.shown("receipt-problem"), page.text("receipt-problem")
    assert page.text("status") == SUMMARY, page.text("status")
    check_replies_shown(page)
    page.screenshot("conversation-read")
    ((_, fields),) = form_posts(context, context.record("visitor-again", driver))
    assert fields == {"box": [context.box], "read": [context.read_secret]}, fields
    page.paste("follow-up", FOLLOW_UP)
    page.element("send").click()
    page.wait_for(lambda: page.shown("follow-up-sent") or page.shown("write-back-problem"), seconds=60)
    assert not page.shown("write-back-problem"), page.text("write-back-problem")
    assert page.text("follow-up-sent") == FOLLOW_UP_SENT
    page.screenshot("conversation-written-back")
    ((_, fields), (_, copy_fields), (_, read_fields)) = form_posts(context, context.record("visitor-again", driver))
    assert list(fields) == ["challenge", "work", "box", "read", "message"], list(fields)
    check_work(fields)
    assert fields["box"] == [context.box] and fields["read"] == [context.read_secret]
    assert list(copy_fields) == ["box", "read", "copy"], list(copy_fields)
    assert read_fields == {"box": [context.box], "read": [context.read_secret]}, read_fields
    with open(context.box_file("sent-4"), encoding="ascii") as kept:
        assert kept.read() == copy_fields["copy"][0]
    _, opened = context.open_new_mail("follow-up")
    assert opened == sent_bytes(FOLLOW_UP) + b"\n\nReply-Box: %s\n" % context.box.encode("ascii"), opened
    check_replies_shown(page, written_back=True)
    # The word that it was sent shows once: under the form, not in the status line too.
    assert page.text("status") == ""
    assert not page.console_errors(), page.console_errors()


def secrets_of(context):
    """What no request, log or state file may hold, each as a text found in
    a lower-cased haystack: the receipt in both forms, the read secret, the
    token, and every line of every text, plain and URL-encoded."""
    secrets = {context.receipt.lower(), context.receipt.replace("-", "").lower(), context.read_secret, context.token}
    for text in TEXTS:
        for line in text.split("\n"):
            if len(line.strip()) >= 8:
                secrets |= {line.strip().lower(), urllib.parse.quote_plus(line.strip()).lower()}
    return secrets


def without(body, allowed):
    """The body without the fields it may carry, such as read=SECRET."""
    for name, value in allowed:
        body = body.replace("%s=%s" % (name, value), "")
    return body


def check_requests_tell_nothing(context):
    """Every request of every profile, its URL and its body, holds no
    secret; a post's body is in the log, so none goes unchecked."""
    secrets = secrets_of(context)
    allowed = {"visitor": [("read", context.read_secret)], "recipient": [("token", context.token)],
               "visitor-again": [("read", context.read_secret)]}
    for profile in PROFILES:
        requests = context.requests[profile]
        assert requests, profile
        for method, url, body in requests:
            assert method == "GET" or body is not None, (profile, method, url)
            shown = without(url + " " + (body or ""), allowed[profile])
            for haystack in (shown, urllib.parse.unquote_plus(shown)):
                found = [secret for secret in secrets if secret in haystack.lower()]
                assert not found, (profile, method, url, found)


def check_files_tell_nothing(context):
    """The server's logs, the drop's state folder (scripts/serve keeps both
    in its logs folder) and the maildir hold no secret."""
    secrets = [secret.encode("utf-8") for secret in secrets_of(context)]
    # The places looked in are the ones in use.
    assert os.path.getsize(os.path.join(context.serve, "access.log")) > 0
    assert os.path.isdir(os.path.join(context.boxes, context.box))
    for folder in (context.serve, context.maildir):
        for where, _, names in os.walk(folder):
            for name in names:
                with open(os.path.join(where, name), "rb") as kept:
                    held = kept.read().lower()
                found = [secret for secret in secrets if secret in held]
                assert not found, (os.path.join(where, name), found)


STEPS = [(step_visitor_sends, Page), (step_recipient_answers, Page),
         (step_visitor_reads_and_writes_back, RepliesPage)]


def main():
    context = ConversationContext(sys.argv[1:11])
    results = []
    # One browser, with a profile of its own, for each.
    for step, page_class in STEPS:
        run_cases(context, [step], page_class, FAILED, results, scripts=True, network_log=True)
        if results[-1][1]:
            break
    else:
        # What the three left behind, once all is done.
        try:
            check_requests_tell_nothing(context)
            check_files_tell_nothing(context)
            results.append(("nothing_told", None))
            print("ok nothing_told")
        except AssertionError:
            results.append(("nothing_told", traceback.format_exc()))
    report_cases(results)


if __name__ == "__main__":
    main()
