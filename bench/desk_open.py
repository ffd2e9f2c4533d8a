"""The desk page opening many messages in headless Chromium; see
bench/desk-open.

    desk_open.py PROGRAM KEYS_DIR PAGE_DIR COUNT RUNS
"""

import os
import secrets
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import start_browser  # noqa: E402  (the tests' own way of starting Chromium)

TEXT = "Dear desk,\nthe minutes of the meeting of 3 May are wrong: page %d.\n"


def texts(count, reply_hex):
    """COUNT texts: every fourth asks for replies, the third of each four
    writes back in the conversation the first started."""
    box = None
    for number in range(count):
        text = TEXT % number
        if number % 4 == 0:
            box = secrets.token_hex(16)
            text += "\nReply-Box: %s\nReply-Token: %s\nKey:reply:%s\nReply-Drop: %s\n" % (
                box, secrets.token_hex(32), reply_hex, "http://127.0.0.1/cgi-bin/scrivlet-drop")
        elif number % 4 == 2:
            text = text.replace("\n", "\r\n") + "\n\nReply-Box: %s\n" % box
        yield text


def write_mbox(program, keys, path, count):
    with open(os.path.join(keys, "rsa2048.hex"), encoding="ascii") as hex_file:
        key_hex = hex_file.read().strip()
    key = os.path.join(os.path.dirname(path), "desk.key")
    with open(key, "w", encoding="ascii") as key_file:
        key_file.write("Key:desk:%s\n" % key_hex)
    with open(path, "w", encoding="ascii") as mbox:
        for text in texts(count, key_hex):
            message = subprocess.run([program, "-k" + key], input=text.encode(), capture_output=True, check=True)
            mbox.write("From drop@example.org Thu Dec 17 09:30:00 2026\n")
            mbox.write(message.stdout.decode("ascii"))
            mbox.write("\n")


# From the choice of the file to the status that says all opened, with
# the list in its order by then (the page orders it before it says so).
WATCH = """
const count = arguments[0];
window.benchTimes = {};
document.getElementById("message-files").addEventListener("change", () => {
  window.benchTimes.chosen = performance.now();
}, { capture: true, once: true });
const status = document.getElementById("status");
new MutationObserver((_, watch) => {
  if (status.textContent !== `${count} messages opened.`) return;
  watch.disconnect();
  window.benchTimes.opened = performance.now();
}).observe(status, { childList: true, characterData: true, subtree: true });
"""

OPENED = """
const done = arguments[0];
const poll = () => {
  const { chosen, opened } = window.benchTimes;
  if (opened) done(opened - chosen); else setTimeout(poll, 50);
};
poll();
"""


def main():
    program, keys, page, count, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    mbox = os.path.join(page, "desk.mbox")
    started = time.monotonic()
    write_mbox(program, keys, mbox, count)
    print("wrote %d messages in %.1f s" % (count, time.monotonic() - started))
    took = []
    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile, profile, scripts=True)
        driver.set_script_timeout(3600)
        try:
            for run in range(runs):
                driver.get("file://" + os.path.join(page, "open.html"))
                driver.find_element("id", "key-file").send_keys(os.path.join(keys, "rsa2048.pem"))
                while driver.execute_script("return document.getElementById('key-ready').hidden"):
                    time.sleep(0.05)
                driver.execute_script(WATCH, count)
                driver.find_element("id", "message-files").send_keys(mbox)
                took.append(driver.execute_async_script(OPENED))
                listed = driver.execute_script("return document.querySelectorAll('#items > li').length")
                assert listed == count, listed
                print("run %d: %.0f ms" % (run + 1, took[-1]))
        finally:
            driver.quit()
    print("%d messages opened: median %.0f ms, %.2f ms a message" % (count, statistics.median(took),
                                                                    statistics.median(took) / count))


if __name__ == "__main__":
    main()
