"""Fills the deployed form page in headless Chromium, submits it and opens
the message on the answer page.

    browser_test.py BASE_URL KEYS_DIR OPEN_MESSAGE OUTPUT_DIR

The message must open to exactly the bytes a browser sends for the text
area: line breaks as CR LF, letters beyond ASCII in UTF-8. Screenshots of the
filled form and of the answer go to OUTPUT_DIR.
"""

import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

DATA = "Dear Ana,\nPay 50% + tip & keep a=b.\n\tIndented line\nGrüße, Ærø, Ελλάδα, Привет\n"
SENT = DATA.replace("\n", "\r\n").encode("utf-8")
OK_LINE = "__OK__\n"


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1000,900",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def fill_and_submit(driver, base_url, key_text, output_dir):
    driver.get(base_url + "/")
    assert driver.title == "Scrivlet", driver.title
    driver.find_element(By.NAME, "key").send_keys(key_text)
    # A tab key press moves the focus out of a text area, so the text goes in
    # the way a paste would put it there.
    data = driver.find_element(By.NAME, "data")
    driver.execute_script("arguments[0].value = arguments[1];", data, DATA)
    assert data.get_attribute("value") == DATA
    driver.save_screenshot(os.path.join(output_dir, "form.png"))
    driver.find_element(By.ID, "encrypt").click()
    WebDriverWait(driver, 20).until(lambda d: "/cgi-bin/scrivlet" in d.current_url)
    driver.save_screenshot(os.path.join(output_dir, "answer.png"))
    return driver.execute_script("return document.contentType"), driver.execute_script(
        "return document.body.textContent")


def main():
    base_url, keys, open_message, output_dir = sys.argv[1:5]
    os.makedirs(output_dir, exist_ok=True)
    with open(os.path.join(keys, "rsa1024.hex")) as hex_file:
        key_text = "Key:browser:" + hex_file.read().strip()

    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile)
        try:
            content_type, page = fill_and_submit(driver, base_url, key_text, output_dir)
        finally:
            driver.quit()

    assert content_type == "text/plain", content_type
    assert page.endswith(OK_LINE), page
    message = page[: -len(OK_LINE)]
    opened = subprocess.run([open_message, os.path.join(keys, "rsa1024.pem")],
                            input=message.encode("ascii"), capture_output=True, check=False)
    assert opened.returncode == 0, opened.stderr.decode()
    assert opened.stdout == SENT, (opened.stdout, SENT)
    meta = subprocess.run([open_message, os.path.join(keys, "rsa1024.pem"), "--meta"],
                          input=message.encode("ascii"), capture_output=True, check=True)
    assert meta.stdout.startswith(b"ID:browser\n"), meta.stdout
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
