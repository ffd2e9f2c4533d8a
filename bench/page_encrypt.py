"""Click-to-message times of the form page in headless Chromium; see
bench/page-encrypt.

    page_encrypt.py BASE_URL KEY_HEX_FILE RUNS
"""

import statistics
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BODY_LIMIT = 1048576
OUTSIDE_NAME = "scrivlet.test"
HOW_HERE = "Encrypted in this browser. Your text did not leave this device."
HOW_SERVER = "Encrypted by the server: your text was sent to it."

# Clicks Encrypt and answers the milliseconds until the result shows.
CLICK_TO_RESULT = """
const done = arguments[0];
const result = document.getElementById("result");
const watch = new MutationObserver(() => {
  if (!result.hidden) { watch.disconnect(); done(performance.now() - started); }
});
watch.observe(result, { attributes: true });
const started = performance.now();
document.getElementById("encrypt").click();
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
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-dev-shm-usage",
                     "--host-resolver-rules=MAP %s 127.0.0.1" % OUTSIDE_NAME, "--user-data-dir=" + profile):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_script_timeout(120)
        try:
            here = times(driver, base_url, key, text, runs, HOW_HERE)
            server = times(driver, base_url.replace("127.0.0.1", OUTSIDE_NAME), key, text, runs, HOW_SERVER)
        finally:
            driver.quit()
    print("%.0f\n%.0f\n%d" % (here, server, len(text)))


if __name__ == "__main__":
    main()
