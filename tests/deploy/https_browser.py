"""The drop page over HTTPS in headless Chromium, which trusts the site's
certificate for this run only (by its public key's SHA-256, as
--ignore-certificate-errors-spki-list takes it) and reaches the site's name
through the test's /etc/hosts.

    https_browser.py BASE_URL SPKI MAILDIR KEY_ID KEYS_DIR OPEN_MESSAGE SCRIVLET_OPEN OUTPUT_DIR

The page is a secure context there, so it encrypts in the browser: the
browser's own record of its requests (DevTools' Network log) shows one POST,
to the drop, of the field "message" alone, holding nothing of the text; the
message arrives in MAILDIR and opens with both openers to the text typed.
"""

import json
import os
import sys
import tempfile
import time
import urllib.parse

from browser import DATA, DESKTOP, Page, opened_bytes, start_browser

ENCRYPTED_HERE = "Your text was encrypted in this browser; only the encrypted message was sent."


class Context:
    def __init__(self, base_url, keys, open_message, scrivlet_open, output):
        self.base_url, self.keys, self.open_message, self.scrivlet_open, self.output = (
            base_url, keys, open_message, scrivlet_open, output)
        os.makedirs(output, exist_ok=True)


def posts(driver):
    """What the page sent: (url, body) of every POST in the Network log."""
    sent = []
    for entry in driver.get_log("performance"):
        event = json.loads(entry["message"])["message"]
        if event["method"] == "Network.requestWillBeSent" and event["params"]["request"]["method"] == "POST":
            request = event["params"]["request"]
            sent.append((request["url"], request.get("postData", "")))
    return sent


def arrival(maildir):
    new = os.path.join(maildir, "new")
    deadline = time.monotonic() + 20
    while not os.listdir(new) and time.monotonic() < deadline:
        time.sleep(0.1)
    names = os.listdir(new)
    assert len(names) == 1, names
    with open(os.path.join(new, names[0]), "rb") as delivered:
        return delivered.read().decode("ascii")


def opened(context, message, tool):
    import subprocess
    pem = os.path.join(context.keys, "rsa2048.pem")
    args = [tool, pem] if tool == context.open_message else [tool, "-k" + pem]
    result = subprocess.run(args, input=message.encode("ascii"), capture_output=True, check=False)
    assert result.returncode == 0, result.stderr.decode()
    return result.stdout


def main():
    base_url, spki, maildir, key_id, keys, open_message, scrivlet_open, output = sys.argv[1:9]
    context = Context(base_url, keys, open_message, scrivlet_open, output)
    with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as downloads:
        driver = start_browser(profile, downloads, scripts=True, network_log=True,
                               flags=["--ignore-certificate-errors-spki-list=" + spki])
        page = Page(context, driver, downloads)
        try:
            page.open(None, DESKTOP)
            driver.get_log("performance")
            assert driver.execute_script("return window.isSecureContext") is True
            assert page.text("recipient-summary") == "Recipient: " + key_id
            page.paste("data", DATA)
            # The message alone: the receipt is the drop page test's.
            page.element("no-replies-choice").click()
            page.submit()
            page.wait_for(lambda: page.shown("result") or page.problems())
            assert page.shown("result"), page.problems()
            assert page.text("how-encrypted") == ENCRYPTED_HERE, page.text("how-encrypted")
            page.screenshot("https-sent")
            # The page asks for a challenge, then posts its solution with the message.
            sent = posts(driver)
            site = urllib.parse.urlsplit(base_url)
            for url, body in sent:
                assert urllib.parse.urlsplit(url)[:3] == (site.scheme, site.netloc, "/cgi-bin/scrivlet-drop"), url
                for part in ("Dear Ana", "Dear+Ana", "+ tip &", "%2B+tip+%26", "Indented"):
                    assert part not in body, part
            assert [list(urllib.parse.parse_qs(body, keep_blank_values=True)) for _, body in sent] == [
                ["challenge"], ["challenge", "work", "message"]], [body[:300] for _, body in sent]
            fields = urllib.parse.parse_qs(sent[1][1], keep_blank_values=True)
            message = arrival(maildir)
            assert message == fields["message"][0]
            for tool in (open_message, scrivlet_open):
                assert opened(context, message, tool) == opened_bytes(DATA)
            assert not page.console_errors(), page.console_errors()
        except Exception:
            page.screenshot("FAILED-https")
            raise
        finally:
            driver.quit()
    print("the drop page over HTTPS: encrypted in the browser, delivered, opened")


if __name__ == "__main__":
    main()
