"""The visitor's part of the drop guide's proof, in headless Chromium over
HTTPS (trusting the site's certificate by its public key for this run only):

    guide_browser.py send BASE_URL SPKI OUTPUT_DIR
        the drop page, replies on: sends a text and prints the receipt the
        page shows after "Sent."
    guide_browser.py read BASE_URL SPKI OUTPUT_DIR RECEIPT REPLY_FILE
        the page "Read replies": the receipt typed, the visitor's own
        message, the drop's acknowledgement and then the one reply,
        REPLY_FILE's text, shown.
"""

import re
import sys
import tempfile

from browser import DATA, DESKTOP, Page, sent_bytes, start_browser

RECEIPT_SHAPE = re.compile(r"^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){4}$")
SENT = "Your message was sent. Only the recipient can read it."
SUMMARY = "1 message of yours, the acknowledgement and 1 reply."


class Context:
    def __init__(self, base_url, output):
        self.base_url, self.output = base_url, output


def send(page):
    page.open(None, DESKTOP)
    assert page.driver.execute_script("return window.isSecureContext") is True
    page.paste("data", DATA)
    assert not page.element("no-replies").is_selected()
    page.submit()
    page.wait_for(lambda: page.shown("result") or page.problems(), seconds=60)
    assert page.shown("result"), page.problems()
    assert page.text("sent") == SENT, page.text("sent")
    receipt = page.text("receipt")
    assert RECEIPT_SHAPE.match(receipt), receipt
    page.screenshot("guide-sent")
    return receipt


def read(page, receipt, reply_file):
    with open(reply_file, encoding="utf-8") as reply:
        reply_text = reply.read()
    page.driver.get(page.context.base_url + "/replies.html")
    page.element("receipt").send_keys(receipt)
    page.element("read").click()
    page.wait_for(lambda: page.shown("conversation") or page.shown("receipt-problem"), seconds=60)
    assert not page.shown("receipt-problem"), page.text("receipt-problem")
    assert page.text("status") == SUMMARY, page.text("status")
    texts = [entry.get_attribute("textContent") for entry in
             page.driver.find_elements("css selector", "#replies > li > :last-child")]
    assert len(texts) == 3, texts
    assert texts[0] == sent_bytes(DATA).decode("utf-8"), texts
    assert texts[1].startswith("Received on ") and texts[2] == reply_text, texts
    page.screenshot("guide-read")


def main():
    step, base_url, spki, output = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as downloads:
        driver = start_browser(profile, downloads, scripts=True, flags=["--ignore-certificate-errors-spki-list=" + spki])
        page = Page(Context(base_url, output), driver, downloads)
        try:
            if step == "send":
                print(send(page))
            else:
                read(page, *sys.argv[5:7])
            assert not page.console_errors(), page.console_errors()
        except Exception:
            page.screenshot("FAILED-guide-" + step)
            raise
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
