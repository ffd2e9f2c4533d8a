"""The page that opens messages (open.html) in headless Chromium, as a
recipient uses it, with messages sent through a drop's page.

    open_browser_test.py PHASE BASE_URL WORK KEY_ID KEYS_DIR OPEN_MESSAGE
                         SCRIVLET_OPEN OUTPUT_DIR HOST AXE_JS PASSPHRASE

PHASE send-to-maildir and send-by-mail send the ten TEXTS through the drop
page at BASE_URL, five with scripts on and five with scripts off. PHASE read
opens them: the page served by lighttpd at BASE_URL/open.html takes the
passphrase-protected key WORK/tips.pem, asks its passphrase once, and opens
the ten files of WORK/maildir/new and the ten mails of the mailbox
WORK/mail/dropbox.mbox that postfix delivered; each saved text is the
bytes sent, and a damaged message is refused in scrivlet-open's words. The
browser's own record of the network (DevTools' Network log) shows nothing
sent after the page loaded. Then the same from a saved copy opened as a
file, a wrong passphrase, "Forget the key", and the page with scripts off.
axe-core finds nothing wrong in any state; screenshots on a desktop and a
phone, light and dark, go to OUTPUT_DIR (a failing case leaves
FAILED-open-<case>.png).
"""

import json
import os
import quopri
import shutil
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

from browser import DESKTOP, PHONE, Page, Site, opened_bytes, report_cases, run_cases, set_scheme, set_size

# What the writers type: five with scripts (a paste, any character), five
# typed key by key without scripts.
SCRIPTED = [
    "Dear desk,\nthe minutes of Tuesday's meeting are wrong.\n",
    "<script>alert('opened')</script><img src=x onerror=\"alert('img')\">",
    "\x1b[2J\x1b[31mA terminal escape\x1b[0m and a bell\x07\n",
    "Grüße, Ærø, Ελλάδα, Привет 😀\n\tindented\n",
    "short",
]
TYPED = [
    "Meet at the station at nine.",
    "Invoices 2024-117 to 2024-131 were paid twice.",
    "<b>not bold</b> & not a tag",
    "Line one\nLine two\nLine three",
    "Ünïcödé typed by hand",
]
TEXTS = SCRIPTED + TYPED
SENT = "Your message was sent. Only the recipient can read it."
INTRO = ("Opens the encrypted messages sent to you, here in this browser. Your private key and the messages stay on "
         "this device: nothing you choose or type on this page is sent anywhere, except a reply you write to a "
         "message and send yourself.")
NEEDS_SCRIPTS = ("Opening messages needs JavaScript, which is off or not supported in this browser. Turn JavaScript "
                 "on for this page and load it again, or open the messages with the scrivlet-open program instead.")
KEY_READY = "Key ready: tips.pem (2048 bits). It is kept only while this page is open."
NEEDS_SECURE = ("This browser opens messages only on a protected page: open this page from an address that starts "
                "with https://, or from a saved copy on this device.")
# The page's own policy, and the one the shipped lighttpd configuration sends:
# its one request is a reply, to the drop on its own server.
CSP = ("default-src 'self'; connect-src 'self'; img-src blob:; form-action 'none'; base-uri 'none'; "
       "object-src 'none'")
SERVED_CSP = CSP + "; frame-ancestors 'none'"
PAGE_FILES = ("open.html", "open-page.bundle.js", "scrivlet.css")


class OpenContext(Site):
    def __init__(self, argv):
        (self.phase, base_url, self.work, self.key_id, keys, open_message, scrivlet_open, output, self.host,
         axe_js, self.passphrase) = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-open-")
        self.key_file = os.path.join(self.work, "tips.pem")
        self.maildir_new = os.path.join(self.work, "maildir", "new")
        self.mailbox = os.path.join(self.work, "mail", "dropbox.mbox")
        self.www = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "deploy", "www")


class OpenPage(Page):
    def open_reader(self, url, size=DESKTOP, scheme="light"):
        set_size(self.driver, size)
        set_scheme(self.driver, scheme)
        self.driver.get(url)
        self.driver.get_log("browser")

    def check_axe(self):
        assert not self.axe_violations(), self.axe_violations()

    def shot(self, name):
        self.screenshot("open-" + name)

    def items(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#items > li")

    def wait_until_opened(self, count):
        self.wait_for(lambda: self.driver.execute_script(
            "const items = [...document.querySelectorAll('#items > li')];"
            "return items.length === arguments[0] && items.every((item) => !item.textContent.includes('Waiting'))",
            count), 60)

    def unlock(self, passphrase):
        self.element("key-file").send_keys(self.context.key_file)
        self.wait_for(lambda: self.shown("passphrase-form"))
        assert self.text("passphrase-label") == "Passphrase for tips.pem"
        assert self.driver.switch_to.active_element.get_attribute("id") == "passphrase"
        self.element("passphrase").send_keys(passphrase)
        self.element("unlock").click()

    def saved(self, number):
        """The bytes Save gives for message `number`."""
        name = os.path.join(self.downloads, "message-%d.txt" % number)
        self.element("save").click()
        deadline = time.monotonic() + 20
        while not os.path.exists(name) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.1)
        with open(name, "rb") as text:
            data = text.read()
        os.remove(name)
        return data

    def numbered(self, number):
        """The list's entry of message `number`."""
        return next(item for item in self.items() if item.text.split("\n")[0] == "Message %d" % number)

    def show(self, item):
        item.find_element(By.TAG_NAME, "button").click()
        self.wait_for(lambda: self.shown("text-step"))
        assert self.driver.switch_to.active_element.get_attribute("id") == "text"


def expected_texts():
    return sorted(opened_bytes(text) for text in TEXTS)


def shown_value(data):
    """A text as the read-only field holds it: line breaks as line feeds,
    control characters spelt out."""
    text = data.decode().replace("\r\n", "\n")
    return "".join("\\x%02x" % ord(c) if (ord(c) < 0x20 and c not in "\t\n") or c == "\x7f" else c for c in text)


def send(page, text, scripts):
    driver = page.driver
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": not scripts})
    page.open()
    if scripts:
        page.paste("data", text)
        # Messages to open, not conversations: no reply block after the text.
        page.element("no-replies-choice").click()
        page.submit()
        page.wait_for(lambda: page.shown("result") or page.problems())
        assert page.text("sent") == SENT, page.problems()
    else:
        page.element("data").send_keys(text)
        page.submit()
        page.wait_for(lambda: "/cgi-bin/scrivlet-drop" in driver.current_url)
        assert driver.find_element(By.TAG_NAME, "h1").text == "Your message was sent"
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})


def case_send_ten(page):
    for text in SCRIPTED:
        send(page, text, True)
    for text in TYPED:
        send(page, text, False)


def network_requests(driver):
    """The requests of the Network log since the last call, and the answer
    headers of each URL."""
    requests, headers = [], {}
    for entry in driver.get_log("performance"):
        event = json.loads(entry["message"])["message"]
        if event["method"] == "Network.requestWillBeSent":
            requests.append(event["params"]["request"]["url"])
        elif event["method"] == "Network.responseReceived":
            response = event["params"]["response"]
            headers[response["url"]] = {k.lower(): v for k, v in response["headers"].items()}
    return requests, headers


def open_everything(page, url, shots, maildir=True):
    """Opens the ten maildir files (unless not `maildir`) and the mailbox at
    `url` with the key, typing its passphrase once; checks every text
    shown, and the bytes saved of two from each source. Returns the items."""
    context = page.context
    page.open_reader(url)
    network_requests(page.driver)
    assert page.text("intro") == INTRO
    assert not page.shown("needs-scripts") and page.shown("key-step") and page.shown("messages-step")
    if shots:
        page.check_layout(DESKTOP[0])
        page.shot("desktop-start")
        page.check_axe()
    page.unlock(context.passphrase)
    page.wait_for(lambda: page.shown("key-ready"))
    assert page.text("key-about") == KEY_READY
    if shots:
        page.check_axe()
    files = sorted(os.path.join(context.maildir_new, name) for name in os.listdir(context.maildir_new))
    assert len(files) == 10, files
    sources = []
    if maildir:
        page.element("message-files").send_keys("\n".join(files))
        page.wait_until_opened(10)
        # A maildir file by the time in its name, when the drop received it.
        sources = [time.strftime("Received %Y-%m-%d at %H:%M:%S UTC",
                                 time.gmtime(int(os.path.basename(name).split(".")[0]))) for name in files]
    page.element("message-files").send_keys(context.mailbox)
    sources += ["From dropbox.mbox, mail %d" % number for number in range(1, 11)]
    page.wait_until_opened(len(sources))
    assert not page.shown("passphrase-form"), "the passphrase was asked again"
    assert page.text("status") == "10 messages opened."
    items = page.items()
    listed, written = [], []
    for item in items:
        lines = item.text.split("\n")
        number = int(lines[0].split(" ")[1])
        listed.append(number)
        assert lines[:2] == ["Message %d" % number, sources[number - 1]], lines
        assert lines[2].startswith("Key ID: %s. Written " % context.key_id) and lines[2].endswith(" bytes."), lines
        written.append(lines[2].split(". Written ")[1].split(". Size")[0])
        # No reply block: no mark, and a preview of the text.
        assert not item.find_elements(By.CLASS_NAME, "mark")
        assert item.find_element(By.CLASS_NAME, "preview").text
    # By the date written; the same second as added.
    assert sorted(range(1, len(items) + 1), key=lambda number: (written[listed.index(number)], number)) == listed, \
        (listed, written)
    for first in range(0, len(items), 10):
        shown, saved = [], []
        for number in range(first + 1, first + 11):
            page.show(page.numbered(number))
            shown.append(page.value("text"))
            if number % 10 in (2, 3):
                saved.append(page.saved(number))
        assert sorted(shown) == sorted(shown_value(data) for data in expected_texts()), shown
        assert all(data in expected_texts() for data in saved), saved
    return items


def case_read_served(page):
    context = page.context
    url = context.base_url + "/open.html"
    items = open_everything(page, url, True)
    # The text shown: as characters only, control characters spelt out.
    size = lambda text: "Size: %d bytes." % len(opened_bytes(text))
    hostile = next(item for item in items if size(SCRIPTED[1]) in item.text)
    page.show(hostile)
    assert page.value("text") == SCRIPTED[1]
    assert not page.driver.find_elements(By.CSS_SELECTOR, "main img, main script")
    escape = next(item for item in items if size(SCRIPTED[2]) in item.text)
    page.show(escape)
    assert page.value("text") == "\\x1b[2J\\x1b[31mA terminal escape\\x1b[0m and a bell\\x07\n", page.value("text")
    page.driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": context.base_url, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.element("copy").click()
    page.wait_for(lambda: page.text("status").endswith("was copied."))
    copied = page.driver.execute_async_script("navigator.clipboard.readText().then(arguments[0])")
    assert copied == opened_bytes(SCRIPTED[2]).decode(), repr(copied)
    page.check_layout(DESKTOP[0])
    page.shot("desktop-light-text")
    page.check_axe()
    set_scheme(page.driver, "dark")
    page.shot("desktop-dark-text")
    page.check_axe()
    set_size(page.driver, PHONE)
    page.check_layout(PHONE[0])
    page.shot("phone-dark-text")
    set_scheme(page.driver, "light")
    page.element("close-text").click()
    page.driver.execute_script("window.scrollTo(0, 0)")
    page.shot("phone-light-list")
    page.check_axe()

    # A damaged message: refused in the opener's words.
    damaged = os.path.join(context.work, "damaged.msg")
    with open(sorted(os.path.join(context.maildir_new, n) for n in os.listdir(context.maildir_new))[0]) as first:
        lines = first.read().split("\n")
    lines[11] = lines[11][:40] + ("B" if lines[11][40] != "B" else "C") + lines[11][41:]
    with open(damaged, "w") as out:
        out.write("\n".join(lines))
    own = subprocess.run([context.scrivlet_open, "-k" + context.pem_path("rsa2048"), damaged], capture_output=True)
    assert own.returncode == 1
    page.element("message-files").send_keys(damaged)
    page.wait_until_opened(21)
    reason = own.stderr.decode().split(": ", 1)[1].rstrip("\n")
    assert page.items()[20].text.split("\n")[2] == "Could not be opened: " + reason, page.items()[20].text
    assert page.text("status") == "0 messages opened, 1 message could not be opened."
    set_size(page.driver, DESKTOP)
    page.shot("desktop-light-list")
    page.check_axe()

    requests, _ = network_requests(page.driver)
    assert all(request.startswith("blob:") for request in requests), requests
    assert connection_refused_by_policy(page, context.outside_url + "/")

    # Forgotten: the texts go, the key must be chosen and unlocked again.
    page.element("forget").click()
    assert not page.shown("text-step") and not page.shown("key-ready") and page.shown("key-choice")
    assert all("Waiting for your private key." in item.text for item in page.items())
    page.check_axe()
    page.unlock("not the passphrase")
    page.wait_for(lambda: page.shown("key-problem"))
    assert page.text("key-problem") == "The key cannot be used: wrong passphrase for the private key in 'tips.pem'"
    assert page.shown("passphrase-form") and page.value("passphrase") == ""
    page.shot("desktop-wrong-passphrase")
    page.check_axe()
    page.element("passphrase").send_keys(context.passphrase)
    page.element("unlock").click()
    page.wait_for(lambda: page.shown("key-ready"))
    page.wait_until_opened(21)
    assert page.text("status") == "20 messages opened, 1 message could not be opened."


def connection_refused_by_policy(page, url):
    """Whether the page's policy refuses a connection to `url`."""
    return page.driver.execute_async_script(
        "const [url, done] = arguments; let directive = null;"
        "document.addEventListener('securitypolicyviolation', (e) => { directive = e.effectiveDirective; });"
        "fetch(url).then(() => done(false), () => setTimeout(() => done(directive === 'connect-src'), 200));",
        url)


def case_served_with_its_policy(page):
    page.open_reader(page.context.base_url + "/open.html")
    _, headers = network_requests(page.driver)
    policy = headers[page.context.base_url + "/open.html"]["content-security-policy"]
    assert policy == SERVED_CSP, policy
    meta = page.driver.find_element(By.CSS_SELECTOR, 'meta[http-equiv="Content-Security-Policy"]')
    assert meta.get_attribute("content") == CSP


def case_saved_copy(page):
    copy = tempfile.mkdtemp()
    try:
        for name in PAGE_FILES:
            shutil.copy(os.path.join(page.context.www, name), copy)
        open_everything(page, "file://" + os.path.join(copy, "open.html"), False, maildir=False)
        # A message pasted as a mail program quotes it in a reply, CR LF.
        name = sorted(os.listdir(page.context.maildir_new))[0]
        with open(os.path.join(page.context.maildir_new, name), encoding="ascii") as first:
            quoted = "".join("> " + line + "\r\n" for line in first.read().split("\n")[:-1])
        page.paste("pasted", "On Thursday the drop wrote:\r\n" + quoted + "\r\nThanks\r\n")
        page.element("add-pasted").click()
        page.wait_until_opened(11)
        assert page.numbered(11).text.split("\n")[1] == "From pasted text 1"
        assert page.value("pasted") == ""
        page.show(page.numbered(11))
        assert page.saved(11) in expected_texts()
        # A mail dropped on the page, its body sent as quoted-printable.
        with open(os.path.join(page.context.maildir_new, name), "rb") as first:
            body = quopri.encodestring(first.read().replace(b"\n", b"\r\n")).decode("ascii")
        mail = ("From: desk@example.org\r\nSubject: Fwd: Encrypted message\r\nMIME-Version: 1.0\r\n"
                "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + body)
        assert "=3D" in mail
        page.driver.execute_script(
            "const files = new DataTransfer(); files.items.add(new File([arguments[0]], 'forwarded.eml'));"
            "document.getElementById('drop-zone').dispatchEvent("
            "new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));", mail)
        page.wait_until_opened(12)
        assert page.numbered(12).text.split("\n")[1] == "From forwarded.eml"
        page.show(page.numbered(12))
        assert page.saved(12) in expected_texts()
        set_scheme(page.driver, "dark")
        set_size(page.driver, PHONE)
        page.driver.execute_script("window.scrollTo(0, 0)")
        page.shot("phone-dark-saved-copy")
        set_size(page.driver, DESKTOP)
        requests, _ = network_requests(page.driver)
        assert all(request.startswith("blob:") for request in requests), requests
        assert connection_refused_by_policy(page, page.context.base_url + "/")
    finally:
        shutil.rmtree(copy)


def case_scripts_off(page):
    driver = page.driver
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        page.open_reader(page.context.base_url + "/open.html", PHONE)
        assert page.text("needs-scripts") == NEEDS_SCRIPTS
        assert not page.shown("key-step") and not page.shown("messages-step")
        page.shot("phone-light-no-scripts")
    finally:
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
    page.check_axe()


def case_not_a_protected_page(page):
    """Over plain HTTP from an address that is not this machine, browsers
    give no Web Crypto: the page says where to open it instead."""
    page.open_reader(page.context.outside_url + "/open.html")
    assert page.text("needs-secure") == NEEDS_SECURE
    assert not page.shown("key-step") and not page.shown("needs-scripts")
    page.check_axe()


def main():
    context = OpenContext(sys.argv[1:12])
    results = []
    if context.phase.startswith("send"):
        run_cases(context, [case_send_ten], OpenPage, "FAILED-open-", results, scripts=True)
    else:
        run_cases(context, [case_served_with_its_policy, case_read_served, case_saved_copy, case_scripts_off,
                   case_not_a_protected_page],
                  OpenPage, "FAILED-open-", results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
