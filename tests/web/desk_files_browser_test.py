"""The desk page (open.html) with large texts and messages with files, in
headless Chromium; see desk_files_browser_test.sh.

    desk_files_browser_test.py BASE_URL WORK KEYS_DIR OPEN_MESSAGE
        SCRIVLET_OPEN OUTPUT_DIR AXE_JS PROGRAM NODE MIME_TOOL

A message holding a text file, a PNG, a PDF, an SVG with a script and a
file named "../../x" with a right-to-left override: each listed with its
name spelt out, its type and size, saved byte for byte under a safe name;
the PNG alone shown, as pixels from a blob: address the page's policy and
the server's allow; nothing requested. Texts of 10 MB in many lines and in
one: shown in parts, and a click on Save while it opens is answered with
the whole text. A text that begins as a container but is none is shown
whole, with why. axe-core finds nothing wrong; screenshots on a desktop and
a phone, light and dark.
"""

import email
import email.policy
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image
from selenium.webdriver.common.by import By

from browser import DESKTOP, PHONE, Page, Site, page_requests, report_cases, run_cases, set_scheme, set_size

TEXT = "Dear desk,\nthe minutes and the scan are attached.\n"
PDF = (b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R /OpenAction << /S /JavaScript /JS (app.alert(1)) >> >>"
       b"\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n")
SVG = (b"<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><script>document.title='ran'</script>"
       b"<rect width='40' height='30' fill='red'/></svg>")
BIDI_NAME = "../../x\u202egnp.exe"
# Name, type, bytes (None: the PNG drawn below), what the page shows as its
# name, and the name Save gives.
FILES = [
    ("minutes.txt", "text/plain", b"Minutes of 3 May\r\n\x00\x01\xff binary too\n", "minutes.txt", "minutes.txt"),
    ("scan.png", "image/png", None, "scan.png", "scan.png"),
    ("report.pdf", "application/pdf", PDF, "report.pdf", "report.pdf"),
    ("drawing.svg", "image/svg+xml", SVG, "drawing.svg", "drawing.svg"),
    (BIDI_NAME, "application/octet-stream", os.urandom(3000), "../../x\\xe2\\x80\\xaegnp.exe", "_.._x_gnp.exe"),
]
PARTS_FIRST = ('This text is long: the first {shown} of its {total} characters are shown. "Show more" adds the '
               'next part; Save gives the whole text.')
PARTS_LAST = ("This text is long: the first {shown} of its {total} characters are shown. The rest is too long to "
              "read here: Save gives the whole text, to read in a text editor.")
REFUSED_NOTE = ("The text begins as a MIME document, but it is no multipart document: it is shown whole, as it was "
                "sent, and no file is taken from it.")
PAGE_FILES = ("open.html", "open-page.bundle.js", "scrivlet.css")


def png_bytes():
    picture = Image.new("RGB", (40, 30), (200, 30, 30))
    for x in range(20):
        picture.putpixel((x, 10), (0, 0, 255))
    out = io.BytesIO()
    picture.save(out, "PNG")
    return out.getvalue()


class DeskContext(Site):
    def __init__(self, argv):
        (base_url, self.work, keys, open_message, scrivlet_open, output, axe_js, self.program, self.node,
         self.mime_tool) = argv
        super().__init__(base_url, keys, open_message, scrivlet_open, output, axe_js, "FAILED-desk-files-")
        self.www = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "deploy", "www")
        self.files = [(name, kind, data if data is not None else png_bytes(), shown, saved)
                      for name, kind, data, shown, saved in FILES]

    def message(self, name, text):
        """A message of `text` (bytes) for the desk's key, written to WORK/name."""
        path = os.path.join(self.work, name)
        with open(path, "wb") as out:
            out.write(subprocess.run([self.program, "-k" + os.path.join(self.work, "desk.key")], input=text,
                                     capture_output=True, check=True).stdout)
        return path

    def container(self):
        """The text and files as the pages' writer puts them in a message."""
        args = [self.node, self.mime_tool, "write", "-", self.write("text", TEXT.encode())]
        for number, (name, kind, data, _, _) in enumerate(self.files):
            args += [name, kind, self.write("file-%d" % number, data)]
        return subprocess.run(args, capture_output=True, check=True).stdout

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as out:
            out.write(data)
        return path


class DeskPage(Page):
    def open_desk(self, url, size=DESKTOP, scheme="light"):
        set_size(self.driver, size)
        set_scheme(self.driver, scheme)
        self.driver.get(url)
        self.driver.get_log("performance")
        self.element("key-file").send_keys(self.context.pem_path("rsa2048"))
        self.wait_for(lambda: self.shown("key-ready"))

    def add(self, path, count):
        self.element("message-files").send_keys(path)
        self.wait_for(lambda: self.text("status") == "%d message%s opened." % (count, "" if count == 1 else "s"), 120)

    def show(self, number):
        entry = self.driver.find_elements(By.CSS_SELECTOR, "#items > li")[number - 1]
        entry.find_element(By.TAG_NAME, "button").click()
        self.wait_for(lambda: self.shown("text-step"))

    def downloaded(self, name):
        """The bytes of the download `name`, once whole; it is removed."""
        path = os.path.join(self.downloads, name)
        self.wait_for(lambda: os.path.exists(path) and not any(
            entry.endswith(".crdownload") for entry in os.listdir(self.downloads)), 60)
        with open(path, "rb") as saved:
            data = saved.read()
        os.remove(path)
        return data

    def check_axe(self):
        assert not self.axe_violations(), self.axe_violations()


def case_files(page):
    context = page.context
    container = context.container()
    # Python's email package reads the container as the page should.
    parsed = email.message_from_bytes(container, policy=email.policy.default)
    attachments = list(parsed.iter_attachments())
    assert [(part.get_filename(), part.get_content_type(), part.get_payload(decode=True))
            for part in attachments] == [(name, kind, data) for name, kind, data, _, _ in context.files]
    message = context.message("files.msg", container)
    page.open_desk(context.base_url + "/open.html")
    page.check_axe()
    page.add(message, 1)
    entry = page.driver.find_element(By.CSS_SELECTOR, "#items > li")
    lines = entry.text.split("\n")
    assert lines[3:5] == ["With 5 files.", "Dear desk, the minutes and the scan are attached."], lines
    assert lines[2].endswith("Size: %d bytes." % len(TEXT)), lines
    page.show(1)
    assert page.value("text") == TEXT
    assert not page.shown("text-parts") and not page.shown("show-more") and not page.shown("text-note")
    assert page.shown("files")
    listed = page.driver.find_elements(By.CSS_SELECTOR, "#file-list > li")
    assert len(listed) == len(context.files)
    for number, (entry, (_, kind, data, shown, _)) in enumerate(zip(listed, context.files), 1):
        assert entry.find_element(By.TAG_NAME, "h4").text == "File %d: %s" % (number, shown)
        assert entry.find_element(By.TAG_NAME, "p").text == "%s, %s bytes." % (kind, format(len(data), ","))
    # The PNG alone is a picture, decoded from a blob: address; nothing of
    # the SVG or the PDF is put into the page.
    pictures = page.driver.find_elements(By.CSS_SELECTOR, "main img")
    assert len(pictures) == 1
    page.wait_for(lambda: page.driver.execute_script("return arguments[0].complete", pictures[0]))
    assert page.driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]",
                                      pictures[0]) == [40, 30]
    assert pictures[0].get_attribute("src").startswith("blob:")
    assert pictures[0].get_attribute("alt") == "Picture of file 2"
    assert not page.driver.find_elements(By.CSS_SELECTOR, "iframe, object, embed, svg, main script")
    assert page.driver.title == "Read messages - Scrivlet"
    page.check_layout(DESKTOP[0])
    page.driver.execute_script("document.getElementById('text').scrollIntoView()")
    page.screenshot("desk-files-desktop-light")
    page.check_axe()
    for number, (_, _, data, _, saved) in enumerate(context.files, 1):
        listed[number - 1].find_element(By.TAG_NAME, "button").click()
        assert page.downloaded(saved) == data, saved
        assert page.text("status") == "File %d of message 1 was saved as %s." % (number, saved)
    page.element("save").click()
    assert page.downloaded("message-1.txt") == TEXT.encode()
    set_scheme(page.driver, "dark")
    page.screenshot("desk-files-desktop-dark")
    page.check_axe()
    set_size(page.driver, PHONE)
    page.check_layout(PHONE[0])
    page.driver.execute_script("document.getElementById('files').scrollIntoView()")
    page.screenshot("desk-files-phone-dark")
    set_scheme(page.driver, "light")
    page.screenshot("desk-files-phone-light")
    page.check_axe()
    assert page_requests(page.driver) == []
    # Closed: the picture's address is given up.
    address = pictures[0].get_attribute("src")
    page.element("close-text").click()
    assert not page.driver.find_elements(By.CSS_SELECTOR, "main img")
    assert page.driver.execute_async_script(
        "fetch(arguments[0]).then(() => arguments[1]('read'), () => arguments[1]('gone'))", address) == "gone"


def lines_of(size, count):
    line = ("word " * (size // count))[:size // count - 1] + "\n"
    return (line * count + "x" * size)[:size]


def case_large_texts(page):
    context = page.context
    copy = tempfile.mkdtemp()
    try:
        for name in PAGE_FILES:
            shutil.copy(os.path.join(context.www, name), copy)
        texts = [lines_of(10_000_000, 330_000), lines_of(10_000_000, 1).replace("\n", " ")]
        for number, text in enumerate(texts, 1):
            message = context.message("large-%d.msg" % number, text.encode())
            page.open_desk("file://" + os.path.join(copy, "open.html"))
            page.add(message, 1)
            # Save pressed at once after Show: handled, with the whole text.
            page.driver.execute_script(
                "document.querySelector('#items li button').click(); document.getElementById('save').click();")
            assert page.downloaded("message-1.txt") == text.encode()
            assert page.text("status") == "The text of message 1 was saved as message-1.txt."
            shown = len(page.value("text"))
            assert 50_000 <= shown <= 100_000, shown
            assert text.startswith(page.value("text"))
            # Read from its start.
            assert page.driver.execute_script(
                "const field = document.getElementById('text'); return [field.scrollTop, field.selectionEnd]") == [0, 0]
            assert page.text("text-parts") == PARTS_FIRST.format(shown=format(shown, ","), total="10,000,000")
            if number == 1:
                page.driver.execute_script("document.getElementById('text').scrollIntoView()")
                page.screenshot("desk-files-desktop-long-text")
                page.check_axe()
            while page.shown("show-more"):
                page.element("show-more").click()
            shown = len(page.value("text"))
            assert 450_000 <= shown <= 500_000 and text.startswith(page.value("text")), shown
            assert page.text("text-parts") == PARTS_LAST.format(shown=format(shown, ","), total="10,000,000")
            assert page.driver.switch_to.active_element.get_attribute("id") == "save"
            # The saved copy's own files, and nothing else.
            own = {"file://" + os.path.join(copy, name) for name in PAGE_FILES}
            assert {url for _, url, _ in page_requests(page.driver)} <= own, page_requests(page.driver)
    finally:
        shutil.rmtree(copy)


def case_not_a_container(page):
    context = page.context
    text = b"MIME-Version: 1.0\r\nSubject: a text that only looks like mail\r\n\r\nhello\r\n"
    page.open_desk(context.base_url + "/open.html", PHONE)
    page.add(context.message("refused.msg", text), 1)
    page.show(1)
    assert page.value("text") == text.decode().replace("\r\n", "\n")
    assert page.text("text-note") == REFUSED_NOTE
    assert not page.shown("files")
    page.screenshot("desk-files-phone-not-a-container")
    page.check_axe()


def main():
    context = DeskContext(sys.argv[1:11])
    results = []
    run_cases(context, [case_files, case_large_texts, case_not_a_container], DeskPage, "FAILED-desk-files-",
              results, scripts=True, network_log=True)
    report_cases(results)


if __name__ == "__main__":
    main()
