"""Click-to-message times of the form page in headless Chromium; see
bench/page-encrypt.

    page_encrypt.py BASE_URL KEY_HEX_FILE RUNS
"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import OUTSIDE_NAME, start_browser  # noqa: E402  (the tests' own way of starting Chromium)

BODY_LIMIT = 1048576
HOW_HERE = "Encrypted in this browser. Your text did not leave this device."
HOW_SERVER = "Encrypted by the server: your text was sent to it."

# Clicks Encrypt and answers the milliseconds until the result shows. Over
# plain HTTP the page asks for a second press first: timed from that one.
CLICK_TO_RESULT = """
const done = arguments[0];
const result = document.getElementById("result");
const watch = new MutationObserver(() => {
  if (!result.hidden) { watch.disconnect(); done(performance.now() - started); }
});
watch.observe(result, { attributes: true });
let started = performance.now();
document.getElementById("encrypt").click();
if (!document.getElementById("plain-confirm").hidden) {
  started = performance.now();
  document.getElementById("encrypt").click();
}
"""

PASTE = """
const field = document.getElementById(arguments[0]);
field.value = arguments[1];
field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
"""


def times(driver, url, key, text, runs, how):
    driver.get(url + "/")
    driver.execute_script(PASTE, "key", key)
    found = []
    for _ in range(runs):
        driver.execute_script(PASTE, "data", text)
        found.append(driver.execute_async_script(CLICK_TO_RESULT))
        shown = driver.execute_script("return document.getElementById('how-encrypted').textContent")
        assert shown == how, shown
        message = driver.execute_script("return document.getElementById('message').value")
        assert message.startswith("Scrivlet Encoder/Decoder Version: 1.6\n"), message[:200]
        driver.execute_script("document.getElementById('another').click()")
    return statistics.median(found)


def main():
    base_url, key_file, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(key_file, encoding="ascii") as key_text:
        key = key_text.read().strip()
    text = "a" * (BODY_LIMIT - len("key=&data=") - len(key))
    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile, profile, scripts=True)
        driver.set_script_timeout(120)
        try:
            here = times(driver, base_url, key, text, runs, HOW_HERE)
            server = times(driver, base_url.replace("127.0.0.1", OUTSIDE_NAME), key, text, runs, HOW_SERVER)
        finally:
            driver.quit()
    print("%.0f\n%.0f\n%d" % (here, server, len(text)))


if __name__ == "__main__":
    main()
