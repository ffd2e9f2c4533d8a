"""The form page in headless Chromium, served by lighttpd with the shipped
configuration: scripts on and off, desktop and phone sizes, light and dark,
and the page with a fixed recipient written by deploy/write-page and served
by scripts/serve.

    browser_test.py BASE_URL PRESET_URL KEYS_DIR OPEN_MESSAGE SCRIVLET_OPEN
                    OUTPUT_DIR SERVER_STATE PRESET_KEY_FILE PRESET_TITLE
                    PRESET_CONTACT AXE_JS HOST

With scripts on, on a loopback address, the page writes the message itself:
the server's log must show no request to the program. Served over plain
HTTP under another name the browser has no Web Crypto, and the page leaves
the work to the program. Every message is opened with the test-only private
key, by the tests' opener and by scrivlet-open, and must give back exactly
the bytes a browser sends for the text: line breaks as CR LF, letters beyond
ASCII in UTF-8. Screenshots of every step go to OUTPUT_DIR; a failing case
leaves FAILED-<case>.png there.
"""

import hashlib
import os
import re
import subprocess
import sys
import time
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browser import (DATA, DESKTOP, ENCRYPTED_BY_SERVER, ENCRYPTED_HERE, PHONE, PLAIN_DATA, Page, Site,
                     opened_bytes, report_cases, run_cases, sent_bytes)

BODY_LIMIT = 1048576
OK_LINE = "__OK__"
REFUSED_PRIVATE = "This is a private key. It was not sent, and the key box has been emptied."
WILL_ENCRYPT_HERE = "Encrypted in this browser: your text will not leave this device."
WILL_SEND_FOR_KEY = ("Encrypted by the server: your text will be sent to it, "
                     "since this browser cannot use this key.")
WILL_SEND = ("Encrypted by the server: your text will be sent to it. "
             "Send it only over HTTPS (the address starts with https://).")
ANY_CHANNEL = ("Now send the message to the recipient by any channel (mail, a chat, a file share): "
               "only their private key opens it.")


def encoded_size(value):
    """What a value takes in a URL-encoded form body, counted from its
    UTF-8 bytes (the rule browsers follow, written out independently of the
    page's own count)."""
    kept = set(b"*-._ 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
    return sum(1 if byte in kept else 3 for byte in sent_bytes(value))


def with_commas(number):
    return f"{number:,}"


def characters(text):
    """The characters a visitor counts: a line break of any kind is one."""
    return len(text.replace("\r\n", "\n"))


class Context(Site):
    def __init__(self, argv):
        (base_url, self.preset_url, keys, open_message, scrivlet_open, output,
         self.state, self.preset_key_file, self.preset_title, self.preset_contact, axe_js,
         self.host) = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-")
        self.hex2048 = self.read_key("rsa2048.hex")
        self.key2048 = "Key:browser:" + self.hex2048
        self.pem2048 = self.private_pem("rsa2048")
        self.public_pem2048 = subprocess.run(
            ["openssl", "pkey", "-in", self.pem_path("rsa2048"), "-pubout"],
            capture_output=True, text=True, check=True).stdout
        with open(self.preset_key_file, encoding="utf-8") as key_file:
            self.preset_line = key_file.readline().rstrip("\n")
        self.access_log = os.path.join(self.state, "access.log")
        self.marks = 0

    def program_requests_seen(self):
        """Requests to the program that the server has logged so far. The
        server writes its log in batches: a marked request, logged after
        everything before it, shows when the log is complete."""
        self.marks += 1
        mark = "/?log-mark-%d" % self.marks
        urllib.request.urlopen(self.base_url + mark).read()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open(self.access_log, encoding="utf-8", errors="replace") as log:
                lines = log.read().splitlines()
            marked = [at for at, line in enumerate(lines) if '"GET %s ' % mark in line]
            if marked:
                return sum(1 for line in lines[: marked[0]] if " /cgi-bin/scrivlet" in line)
            time.sleep(0.2)
        raise AssertionError("the access log never showed " + mark)


class FormPage(Page):
    """The form page, with the checks its cases share."""

    def encrypt(self, key, text, unprotected=False):
        """Fills and sends the form with scripts on, `unprotected` over plain
        HTTP from another machine; returns the message."""
        if key is not None:
            self.paste("key", key)
        self.paste("data", text)
        if unprotected:
            self.submit_unprotected(self.context.program_requests_seen)
        else:
            self.submit()
        self.wait_for(lambda: self.shown("result") or self.problems())
        assert self.shown("result"), self.problems()
        return self.value("message")

    def check_message(self, message, text, key_id="browser", pem="rsa2048", where=ENCRYPTED_HERE):
        """The message opens to exactly the bytes a browser posts for the
        text, with the build's banner, and the page says where it was made."""
        assert OK_LINE not in message, message
        head = "Scrivlet Encoder/Decoder Version: 1.6\nAvailable from %s\nID:%s\n\n*" % (self.context.host, key_id)
        assert message.startswith(head), message[:200]
        assert message.endswith("\n*\n"), message
        assert self.context.opened(message, pem) == opened_bytes(text)
        meta = self.context.opened(message, pem, meta=True)
        assert meta.startswith(("ID:%s\nAvailable from %s\n" % (key_id, self.context.host)).encode("utf-8")), meta
        assert self.text("how-encrypted") == where, self.text("how-encrypted")

    def check_notices_first(self):
        """The notices stand above the button, on the first screen."""
        notices = self.driver.find_element(By.CLASS_NAME, "notices").rect
        button = self.element("encrypt").rect
        height = self.driver.execute_script("return window.innerHeight")
        assert notices["y"] + notices["height"] <= min(button["y"], height), (notices, button, height)



def check_good_message(page, size, shot):
    context = page.context
    page.open(size=size)
    assert page.driver.title == "Scrivlet"
    assert page.text("data-count") == "0 characters, 0% of the room used."
    assert page.text("data-room") == "about 1,000,000 characters"
    assert page.text("where-encrypted") == WILL_ENCRYPT_HERE
    page.paste("key", context.key2048)
    assert page.text("key-about") == "Only browser can read the message (key length: 2048 bits)."
    page.paste("data", DATA)
    room = BODY_LIMIT - 10 - encoded_size(context.key2048)
    assert page.text("data-count") == "%d characters, %d%% of the room used." % (
        characters(DATA), encoded_size(DATA) * 100 // room)
    page.check_layout(size[0])
    page.check_notices_first()
    page.screenshot(shot + "-form")
    before = context.program_requests_seen()
    page.submit()
    page.wait_for(lambda: page.shown("result"))
    message = page.value("message")
    page.check_message(message, DATA)
    assert context.program_requests_seen() == before, "the page sent the text to the program"
    assert page.text("next-step") == ANY_CHANNEL
    assert page.value("data") == "", "the text stays in the page"
    assert not page.shown("form")
    assert page.text("status") == (
        "Encrypted. Copy or download the message above; your text has been cleared from the page.")
    assert page.driver.switch_to.active_element.get_attribute("id") == "message"
    page.check_layout(size[0])
    page.screenshot(shot + "-result")
    assert not page.console_errors(), page.console_errors()
    return message


def case_good_message_desktop(page):
    message = check_good_message(page, DESKTOP, "desktop")
    driver = page.driver

    page.element("download").click()
    saved = os.path.join(page.downloads, "scrivlet-message.txt")
    page.wait_for(lambda: os.path.exists(saved) and not os.path.exists(saved + ".crdownload"), 10)
    with open(saved, "rb") as download:
        assert download.read() == message.encode("ascii")
    assert page.text("status") == "Saved the message as scrivlet-message.txt."

    driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": page.context.base_url, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.element("copy").click()
    page.wait_for(lambda: page.text("status") == "Copied the message.", 5)
    copied = driver.execute_async_script(
        "navigator.clipboard.readText().then(arguments[0], (e) => arguments[0]('failed: ' + e))")
    assert copied == message, copied

    page.element("another").click()
    assert page.shown("form") and not page.shown("result")
    assert driver.switch_to.active_element.get_attribute("id") == "data"
    assert page.value("key") == page.context.key2048
    assert page.value("message") == ""


def case_good_message_phone(page):
    check_good_message(page, PHONE, "phone")


def case_pem_public_key(page):
    page.open()
    page.paste("key", "\n  " + page.context.public_pem2048 + "\n")
    assert page.value("key") == page.context.hex2048
    assert page.text("status") == "The pasted public key was turned into a key line."
    assert page.text("key-about") == "Only the holder of this key can read the message (key length: 2048 bits)."
    page.screenshot("pem-key")
    text = "A text for a key pasted as PEM."
    page.check_message(page.encrypt(None, text), text, key_id="")


def case_key_sizes(page):
    """2048-, 3072- and 4096-bit keys, bare and with an ID, a key a mail
    program wrapped, and texts from one byte to several scripts: each
    written in the page, none sent."""
    context = page.context
    hex3072 = context.read_key("rsa3072.hex")
    cases = [
        ("rsa2048", "", context.read_key("rsa2048.hex"), "x"),
        ("rsa3072", "desk 3", "Key:desk 3:" + hex3072, "Line one\r\nline two\n\nend\n"),
        ("rsa4096", "", context.read_key("rsa4096.hex"), "Ünïcödé, Кириллица, 漢字かな, 😀👍🏽\n"),
        ("rsa3072", "wrapped", "Key:wrapped:\n" + "\n".join(re.findall(".{1,76}", hex3072)), "Seventeen bytes!!"),
    ]
    before = context.program_requests_seen()
    page.open()
    for pem, key_id, key, text in cases:
        page.paste("key", key)
        assert page.text("key-about").endswith("(key length: %s bits)." % pem[3:]), page.text("key-about")
        page.check_message(page.encrypt(None, text), text, key_id=key_id, pem=pem)
        page.element("another").click()
    assert context.program_requests_seen() == before, "the page sent a text to the program"


def case_key_the_browser_refuses(page):
    """A key the program takes but the browser will not import (a very long
    public exponent): the notice says before the click that the server will
    encrypt, and the server does."""
    context = page.context
    page.open()
    assert page.text("where-encrypted") == WILL_ENCRYPT_HERE
    page.paste("key", "Key:wide:" + context.read_key("rsa3072-big-exponent.hex"))
    page.wait_for(lambda: page.text("where-encrypted") == WILL_SEND_FOR_KEY, 10)
    before = context.program_requests_seen()
    text = "For a key only the server can use."
    page.check_message(page.encrypt(None, text), text, key_id="wide", pem="rsa3072-big-exponent", where=ENCRYPTED_BY_SERVER)
    assert context.program_requests_seen() == before + 1
    page.element("another").click()
    page.paste("key", context.key2048)
    page.wait_for(lambda: page.text("where-encrypted") == WILL_ENCRYPT_HERE, 10)


def case_wrapped_key_positions(page):
    """A stray sign in a wrapped key is named by its place in what was
    pasted; a key-ID box never shows beside the report."""
    page.open()
    hex_key = page.context.hex2048
    pasted = "  Key:acme:" + hex_key[:64] + "\n" + hex_key[64:100] + "-" + hex_key[100:]
    page.paste("key", pasted)
    page.paste("data", "Some text.")
    page.submit()
    page.expect_problem("key", 'The key holds "-" at character 113, where only hexadecimal digits belong.')
    assert not page.shown("key-about")
    assert page.text("status") == "Not sent: please correct the marked field."


def damaged_key(hex_key):
    """The 1024-bit test key with its modulus sign bit set: the page reads its
    size, the server cannot use it."""
    der = bytes.fromhex(hex_key)
    at = der.index(bytes.fromhex("02818100"))
    modulus = der[at + 4: at + 4 + 128]
    exponent = der[at + 4 + 128:]
    inner = bytes.fromhex("308188") + bytes.fromhex("028180") + modulus + exponent
    bit_string = bytes([3, 0x81, len(inner) + 1, 0]) + inner
    body = der[3:18] + bit_string
    return (bytes([0x30, 0x81, len(body)]) + body).hex()


def expect_mistake(page, name, key, text, field, report):
    """Sends the form with a mistake in it: the report stands next to the
    field, the focus is on it, and nothing typed is lost."""
    page.open()
    page.paste("key", key)
    page.paste("data", text)
    page.submit()
    page.expect_problem(field, report)
    assert page.value("data") == text, "the text was lost"
    assert page.value("key") == key.strip(), "the key was lost"
    assert page.driver.switch_to.active_element.get_attribute("id") == field
    assert page.element(field).get_attribute("aria-invalid") == "true"
    assert page.text("status").startswith("Not "), page.text("status")
    page.screenshot("mistake-" + name)


def check_private_key_refused(page):
    page.open()
    page.paste("key", page.context.pem2048)
    page.wait_for(lambda: page.shown("key-problem"))
    assert page.value("key") == "", "the private key stays in the page"
    page.expect_problem("key", REFUSED_PRIVATE, "A private key must stay private: never paste it into a web "
                        "page. Paste the recipient's public key instead.")
    assert page.text("status") == REFUSED_PRIVATE
    page.screenshot("private-key")
    # Sending anyway sends nothing: the key is gone, the warning stays.
    page.paste("data", "secret")
    page.submit()
    page.expect_problem("key", REFUSED_PRIVATE)
    assert page.value("key") == ""
    # A private key typed as hex is refused too.
    der = subprocess.run(["openssl", "pkey", "-in", page.context.pem_path("rsa2048"), "-outform", "DER"],
                         capture_output=True, check=True).stdout
    page.paste("key", "Key:me:" + der.hex())
    page.submit()
    page.expect_problem("key", REFUSED_PRIVATE)
    assert page.value("key") == ""


def case_refused_in_page(page):
    """Private keys, mistakes the page can see and oversized texts: each
    refused in the page, and the server's log shows that none was sent."""
    context = page.context
    good = context.key2048
    ec_key = ("3059301306072a8648ce3d020106082a8648ce3d03010703420004367c9301d22e47de6710551cfb2ca2d7"
              "fc9b6d7ad1a5aceb8d05266542b3c7c3110633c9214c4048325781bad7866a69751fd3fe110a4d26e721ad72e592dfcf")
    room = BODY_LIMIT - 10 - encoded_size(good)
    over = "П" * 180000
    mistakes = [
        ("no-key", "", "Some text.", "key", "Paste the recipient's public key."),
        ("no-text", good, "", "data", "There is no text to encrypt."),
        ("key-cut-short", good[:-40], "Some text.", "key", "The key is cut short: it ends before its own length says."),
        ("id-without-key", "Key:alice:", "Some text.", "key",
         'The key line names the key "alice" but holds no key after it.'),
        ("not-rsa", ec_key, "Some text.", "key", "This is not an RSA key."),
        ("too-large", good, over, "data", "The text is %s characters too long: shorten the text." % with_commas(
            characters_over(over, encoded_size(over) - room))),
    ]
    before = context.program_requests_seen()
    check_private_key_refused(page)
    for mistake in mistakes:
        expect_mistake(page, *mistake)
    # Two fields wrong at once.
    page.open()
    page.submit()
    page.expect_problem("key", "Paste the recipient's public key.")
    page.expect_problem("data", "There is no text to encrypt.")
    assert page.text("status") == "Not sent: please correct the marked fields."
    assert page.driver.switch_to.active_element.get_attribute("id") == "key"
    after = context.program_requests_seen()
    assert before == after, (before, after)


def characters_over(text, excess):
    """How many characters must go from the end of the text for its encoded
    size to shrink by the excess, counted independently of the page."""
    points = list(text.replace("\r\n", "\n"))
    removed = 0
    while excess > 0:
        excess -= encoded_size(points.pop())
        removed += 1
    return removed


def case_key_refused_as_the_program_refuses(page):
    """A key the page can read but the program refuses gets the program's
    answer, and the key box gives way to it."""
    expect_mistake(page, "key-refused", damaged_key(page.context.read_key("rsa1024.hex")),
                   "Some text.", "key", "Encryption process failed")
    assert page.element("key-problem").find_element(By.CLASS_NAME, "hint").text.startswith(
        "This key cannot be used: it is probably damaged or cut short.")
    assert not page.shown("key-about")
    page.paste("key", page.context.read_key("rsa1024.hex"))
    assert page.text("key-about") == (
        "Only the holder of this key can read the message (key length: 1024 bits). Keys shorter than 2048 bits are no longer safe.")
    assert not page.shown("key-problem")


def case_size_limit(page):
    context = page.context
    room = BODY_LIMIT - 10 - encoded_size(context.key2048)
    # Mixed text exactly as large as the server takes: Cyrillic letters
    # (6 bytes each as sent), line breaks (6), signs (3), letters (1).
    unit = "Привет, мир!\n"
    fitting = unit * (room // encoded_size(unit))
    fitting += "a" * (room - encoded_size(fitting))
    assert encoded_size(fitting) == room
    page.open()
    page.paste("key", context.key2048)
    page.paste("data", fitting)
    assert page.text("data-count") == "%s characters, 100%% of the room used." % with_commas(characters(fitting))
    page.check_message(page.encrypt(None, fitting), fitting)

    over = fitting + "Ж"
    page.element("another").click()
    page.paste("data", over)
    assert page.text("data-count") == "1 character too long: shorten the text."
    page.submit()
    page.expect_problem("data", "The text is 1 character too long: shorten the text.",
                        "Or send it in parts. Nothing was sent.")
    assert "over" in page.element("data-count").get_attribute("class")
    page.paste("data", over + "ab\n")
    assert page.text("data-count") == "4 characters too long: shorten the text."
    page.expect_problem("data", "The text is 4 characters too long: shorten the text.")
    page.screenshot("too-large")


def case_keyboard_and_readers(page):
    page.open()
    driver = page.driver
    assert driver.find_element(By.ID, "status").get_attribute("aria-live") == "polite"
    assert driver.find_element(By.ID, "status").get_attribute("role") == "status"
    assert driver.find_element(By.ID, "form").get_attribute("autocomplete") == "off"
    for field in ("key", "data"):
        assert page.element(field).get_attribute("autocomplete") == "off"
    order = []
    for _ in range(4):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        order.append(driver.switch_to.active_element.get_attribute("id"))
    assert order == ["more-notices", "key", "data", "encrypt"], order
    page.paste("key", page.context.key2048)
    page.paste("data", "Sent with the keyboard.")
    page.element("encrypt").send_keys(Keys.ENTER)
    page.wait_for(lambda: page.shown("result"))
    order = []
    for _ in range(3):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        order.append(driver.switch_to.active_element.get_attribute("id"))
    assert order == ["copy", "download", "another"], order


def case_plain_http_falls_back(page):
    """Over plain HTTP under a name that is not loopback the browser offers
    no Web Crypto: the page says before and after that the server encrypts,
    and the program does."""
    context = page.context
    page.open()
    notices = page.driver.find_element(By.CLASS_NAME, "notices").text
    assert "A short or guessable text" in notices and "confirmed from the message without the private key" in notices
    assert not page.shown("plain-http"), "a warning on loopback"
    page.open(context.outside_url)
    assert page.shown("plain-http")
    assert page.text("plain-http") == ("This connection is not protected (the address does not start with "
                                       "https://): anyone on the way can read your text before it is encrypted. "
                                       "Do not send anything private from this page.")
    assert page.text("where-encrypted") == WILL_SEND
    page.screenshot("plain-http-warning")
    # Such a page has no clipboard interface; Copy still copies.
    text = "Copied without the clipboard interface."
    before = context.program_requests_seen()
    message = page.encrypt(context.key2048, text, unprotected=True)
    assert context.program_requests_seen() == before + 1
    page.check_message(message, text, where=ENCRYPTED_BY_SERVER)
    page.screenshot("server-result")
    page.element("copy").click()
    assert page.text("status") == "Copied the message."
    page.open()
    page.driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": page.context.base_url, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    copied = page.driver.execute_async_script(
        "navigator.clipboard.readText().then(arguments[0], (e) => arguments[0]('failed: ' + e))")
    assert copied == message, copied


def case_server_failures(page):
    """On the server's path: its own cap on the body, an error status and no
    answer at all. The report takes the focus; nothing typed is lost."""
    context = page.context
    page.open(context.outside_url)
    over = "Ж" * (BODY_LIMIT // 6)
    page.paste("key", context.key2048)
    page.paste("data", over)
    # With the page's limit lifted, the server refuses the body itself.
    page.driver.execute_script("document.getElementById('form').dataset.bodyLimit = '4194304'")
    page.submit_unprotected(context.program_requests_seen)
    page.expect_problem("data", "The server refused the text: it is too large.")
    assert page.value("data") == over
    page.screenshot("too-large-for-server")
    page.paste("data", "A text the server never gets.")
    for name, break_it, report in (
            ("error-status", "document.getElementById('form').setAttribute('action', '/no-such-program')",
             "The server could not encrypt the text (error 404)."),
            ("no-answer", "document.getElementById('form').setAttribute('action', '/scrivlet-blocked')",
             "The server could not be reached.")):
        page.driver.execute_cdp_cmd("Network.enable", {})
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/scrivlet-blocked"]})
        page.driver.execute_script(break_it)
        page.submit_unprotected(context.program_requests_seen)
        page.expect_problem("form", report)
        assert page.driver.switch_to.active_element.get_attribute("id") == "form-problem", name
        assert page.value("data") == "A text the server never gets."
        page.screenshot("server-failure-" + name)
    page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})


def case_page_in_a_folder(page):
    """The page under /scrivlet/, as packages install it, still posts to
    /cgi-bin/scrivlet."""
    page.open(page.context.base_url + "/scrivlet")
    assert page.driver.current_url == page.context.base_url + "/scrivlet/"
    text = "Sent from the page in its folder."
    page.check_message(page.encrypt(page.context.key2048, text), text)
    assert not page.console_errors(), page.console_errors()


def case_preset_page(page):
    context = page.context
    key_id, hex_key = context.preset_line[len("Key:"):].split(":", 1)
    der = bytes.fromhex(hex_key)
    fingerprint = ":".join("%02x" % byte for byte in hashlib.sha256(der).digest())
    room = BODY_LIMIT - 10 - encoded_size(context.preset_line)
    for size, shot in ((DESKTOP, "preset-desktop"), (PHONE, "preset-phone")):
        page.open(context.preset_url, size)
        assert page.driver.title == context.preset_title
        assert page.driver.find_element(By.TAG_NAME, "h1").text == context.preset_title
        assert page.text("recipient-summary") == "Recipient: %s" % key_id
        assert page.text("what-to-do") == ("Type your message in the box below, then press Encrypt. "
                                           "Only the recipient can read the result.")
        assert page.text("notices-title") == "Before you write"
        assert not page.shown("recipient-fingerprint")
        page.element("recipient-check").click()
        assert page.text("recipient-fingerprint") == fingerprint
        assert page.text("fingerprint-where") == ("If the recipient publishes their fingerprint, compare the two. "
                                                  "If they differ, do not send anything from this page.")
        page.element("recipient-check").click()
        assert page.element("key").get_attribute("type") == "hidden"
        assert not page.driver.find_elements(By.CSS_SELECTOR, "textarea#key, #key-about")
        about = int(str(room)[:2]) * 10 ** (len(str(room)) - 2)
        assert "Largest text: about %s characters." % with_commas(about) in page.text("data-help")
        assert page.text("data-count") == "0 characters, 0% of the room used."
        assert page.text("where-encrypted") == WILL_ENCRYPT_HERE
        page.paste("data", DATA)
        page.check_layout(size[0])
        page.check_first_screen()
        page.screenshot(shot)
        before = context.program_requests_seen()
        page.check_message(page.encrypt(None, DATA), DATA, key_id=key_id)
        assert context.program_requests_seen() == before
        assert page.text("next-step") == context.preset_contact
        page.screenshot(shot + "-result")
        assert not page.console_errors(), page.console_errors()


def case_schemes_and_accessibility(page):
    """Light and dark, desktop and phone: the form with a report, the
    result, the preset page and the plain-HTTP warning; axe-core finds no
    violation in any."""
    context = page.context
    found = {}
    for scheme in ("light", "dark"):
        # The phone shows the same elements, narrower: screenshots only.
        for size, screen in ((DESKTOP, "desktop"), (PHONE, "phone")):
            name = "%s-%s" % (scheme, screen)
            page.open(size=size, scheme=scheme)
            assert page.driver.execute_script(
                "return matchMedia('(prefers-color-scheme: dark)').matches") == (scheme == "dark")
            page.paste("key", context.key2048)
            page.submit()
            page.expect_problem("data", "There is no text to encrypt.")
            if size == DESKTOP:
                found[name + "-form"] = page.axe_violations()
            page.screenshot(name + "-form")
            page.encrypt(None, DATA)
            if size == DESKTOP:
                found[name + "-result"] = page.axe_violations()
            page.screenshot(name + "-result")
        page.open(context.preset_url, scheme=scheme)
        found[scheme + "-preset"] = page.axe_violations()
        page.open(context.outside_url, scheme=scheme)
        found[scheme + "-plain-http"] = page.axe_violations()
        page.screenshot(scheme + "-plain-http")
    violations = {name: found_here for name, found_here in found.items() if found_here}
    assert not violations, violations


SCRIPTED = [case_good_message_desktop, case_good_message_phone, case_pem_public_key, case_key_sizes,
            case_key_the_browser_refuses, case_wrapped_key_positions, case_refused_in_page, case_key_refused_as_the_program_refuses,
            case_size_limit, case_keyboard_and_readers, case_plain_http_falls_back, case_server_failures,
            case_page_in_a_folder, case_preset_page, case_schemes_and_accessibility]


def answer_page(page):
    page.wait_for(lambda: "/cgi-bin/scrivlet" in page.driver.current_url)
    return (page.driver.execute_script("return document.contentType"),
            page.driver.execute_script("return document.body.textContent"))


def post_without_scripts(page, url, size, key, text, shot):
    page.open(url, size)
    assert not page.shown("data-count") and not page.shown("plain-http")
    assert page.text("where-encrypted") == WILL_SEND
    page.check_notices_first()
    if key is not None:
        page.element("key").send_keys(key)
    page.element("data").send_keys(text)
    page.check_layout(size[0])
    page.screenshot(shot + "-form")
    page.submit()
    content_type, answer = answer_page(page)
    page.screenshot(shot + "-answer")
    assert content_type == "text/plain", content_type
    assert answer.endswith(OK_LINE + "\n"), answer
    return answer[: -len(OK_LINE) - 1]


def check_posted_message(page, message, text, key_id="browser"):
    """What the program answered a posted form opens to the text."""
    assert message.startswith("Scrivlet Encoder/Decoder Version: 1.6\nAvailable from %s\nID:%s\n"
                              % (page.context.host, key_id)), message[:200]
    assert page.context.opened(message) == opened_bytes(text)


def case_no_scripts_desktop(page):
    before = page.context.program_requests_seen()
    message = post_without_scripts(page, None, DESKTOP, page.context.key2048, PLAIN_DATA, "noscript-desktop")
    check_posted_message(page, message, PLAIN_DATA)
    assert page.context.program_requests_seen() == before + 1


def case_no_scripts_phone(page):
    message = post_without_scripts(page, None, PHONE, page.context.key2048, PLAIN_DATA, "noscript-phone")
    check_posted_message(page, message, PLAIN_DATA)


def case_no_scripts_preset(page):
    key_id = page.context.preset_line.split(":")[1]
    message = post_without_scripts(page, page.context.preset_url, DESKTOP, None, PLAIN_DATA, "noscript-preset")
    check_posted_message(page, message, PLAIN_DATA, key_id=key_id)


def case_no_scripts_too_large(page):
    page.open()
    page.element("key").send_keys(page.context.key2048)
    # One paste of a large text, as a visitor would.
    page.element("data").click()
    page.driver.execute_cdp_cmd("Input.insertText", {"text": "a" * BODY_LIMIT})
    page.submit()
    page.wait_for(lambda: "/cgi-bin/scrivlet" in page.driver.current_url)
    page.screenshot("noscript-too-large")
    assert page.driver.title == "Scrivlet: The text is too large", page.driver.title
    heading = page.driver.find_element(By.TAG_NAME, "h2").text
    assert heading == "The text is too large", heading
    assert page.driver.execute_script("return window.innerWidth") == DESKTOP[0]
    # In the page's own style.
    assert page.driver.execute_script(
        "return getComputedStyle(document.querySelector('.problem')).borderLeftStyle") == "solid"


UNSCRIPTED = [case_no_scripts_desktop, case_no_scripts_phone, case_no_scripts_preset, case_no_scripts_too_large]


def run(context, cases, scripts, results):
    # BROWSER_CASES, a comma-separated list of names, runs only those cases.
    chosen = os.environ.get("BROWSER_CASES")
    cases = [case for case in cases if not chosen or case.__name__ in chosen.split(",")]
    if not cases:
        return
    run_cases(context, cases, FormPage, "FAILED-", results, scripts=scripts)


def main():
    context = Context(sys.argv[1:13])
    results = []
    run(context, SCRIPTED, True, results)
    run(context, UNSCRIPTED, False, results)
    report_cases(results)


if __name__ == "__main__":
    main()
