"""What the browser tests share: headless Chromium started as they need it,
the page as one browser shows it (with the checks every page passes), the
requests in the browser's own record of the network, the test keys and the two openers every message goes through, the texts both
pages take, and the loop that runs each case and reports every failure.

Each case is a function of a Page. A failing case leaves a screenshot named
after it in the output folder, and the run goes on with the next case.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import traceback

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# What the cases type into either page, with scripts on and off.
DATA = "Dear Ana,\nPay 50% + tip & keep a=b.\n\tIndented line\nGrüße, Ærø, Ελλάδα, Привет 😀\n"
# Without scripts the driver types the text: no tabs and no characters
# beyond the basic plane, which a key press cannot give.
PLAIN_DATA = "Dear Ana,\nPay 50% + tip & keep a=b.\nGrüße, Ærø, Ελλάδα, Привет\n"
PHONE = (390, 844)
DESKTOP = (1280, 900)
ENCRYPTED_HERE = "Encrypted in this browser. Your text did not leave this device."
ENCRYPTED_BY_SERVER = "Encrypted by the server: your text was sent to it."
# A name that is not loopback, mapped to 127.0.0.1 by the browser: a page
# from there over plain HTTP is no secure context.
OUTSIDE_NAME = "scrivlet.test"
# What a page over plain HTTP from another machine says on the first press,
# and the button's words for the second.
PLAIN_CONFIRM = ("This connection is not protected: if you go on, your text will travel unprotected, and anyone "
                 "on the way, such as the network you are on, can read it.\n"
                 "Press the button again only if you accept that.")
SEND_UNPROTECTED = "Send my text unprotected"
CONFIRM_UNPROTECTED = ('Not sent yet: this connection is not protected. Press "Send my text unprotected" to send '
                       "your text anyway.")
# The shortest text a message holds; shorter ones are padded with spaces.
SMALLEST_TEXT = 17


def sent_bytes(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def opened_bytes(text):
    return sent_bytes(text).ljust(SMALLEST_TEXT, b" ")


class Site:
    """What every case shares: the test keys, the two openers, axe-core and
    the folder the screenshots go to (cleared of earlier failures)."""

    def __init__(self, base_url, keys, open_message, scrivlet_open, output, axe_js, failed_prefix):
        self.base_url, self.keys, self.open_message, self.scrivlet_open, self.output = (
            base_url, keys, open_message, scrivlet_open, output)
        with open(axe_js, encoding="utf-8") as axe:
            self.axe_source = axe.read()
        self.outside_url = self.base_url.replace("127.0.0.1", OUTSIDE_NAME)
        os.makedirs(self.output, exist_ok=True)
        for name in os.listdir(self.output):
            if name.startswith(failed_prefix):
                os.remove(os.path.join(self.output, name))

    def read_key(self, name):
        with open(os.path.join(self.keys, name), encoding="ascii") as key_file:
            return key_file.read().strip()

    def pem_path(self, name):
        return os.path.join(self.keys, name + ".pem")

    def private_pem(self, name):
        with open(self.pem_path(name), encoding="ascii") as pem:
            return pem.read()

    def opened(self, message, pem="rsa2048", meta=False):
        """The text (or with meta the ID, host and date lines) as the tests'
        opener reads the message; scrivlet-open must read the same text."""
        args = [self.open_message, self.pem_path(pem)] + (["--meta"] if meta else [])
        result = subprocess.run(args, input=message.encode("ascii"), capture_output=True, check=False)
        assert result.returncode == 0, result.stderr.decode()
        if not meta:
            own = subprocess.run([self.scrivlet_open, "-k" + self.pem_path(pem)], input=message.encode("ascii"),
                                 capture_output=True, check=False)
            assert own.returncode == 0 and own.stdout == result.stdout, (own.returncode, own.stderr.decode())
        return result.stdout


def start_browser(profile, downloads, scripts, network_log=False, flags=()):
    """flags: more of Chromium's command-line switches."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=%d,%d" % DESKTOP,
                 "--host-resolver-rules=MAP %s 127.0.0.1" % OUTSIDE_NAME,
                 "--user-data-dir=" + profile) + tuple(flags):
        options.add_argument(flag)
    prefs = {"download.default_directory": downloads, "download.prompt_for_download": False}
    if not scripts:
        prefs["profile.managed_default_content_settings.javascript"] = 2
    options.add_experimental_option("prefs", prefs)
    # The network log (DevTools' Network events) shows what the page posts.
    options.set_capability("goog:loggingPrefs", dict({"browser": "ALL"}, **({"performance": "ALL"} if network_log else {})))
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def page_requests(driver):
    """The requests of the Network log since the last call: (method, URL,
    posted body or None); the browser's own look for the site's icon, which
    the page does not ask for, left out."""
    requests = []
    for entry in driver.get_log("performance"):
        event = json.loads(entry["message"])["message"]
        if event["method"] == "Network.requestWillBeSent":
            request = event["params"]["request"]
            requests.append((request["method"], request["url"], request.get("postData")))
    return [request for request in requests
            if not request[1].startswith("blob:") and request[:2] != ("GET", page_origin(driver) + "/favicon.ico")]


def page_origin(driver):
    return driver.execute_script("return location.origin")


def set_size(driver, size):
    width, height = size
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": size == PHONE})


def set_scheme(driver, scheme):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": scheme}]})


class Page:
    """A page in one browser, with the checks every page shares."""

    def __init__(self, context, driver, downloads):
        self.context = context
        self.driver = driver
        self.downloads = downloads

    def open(self, url=None, size=DESKTOP, scheme="light"):
        set_size(self.driver, size)
        set_scheme(self.driver, scheme)
        self.driver.get((url or self.context.base_url) + "/")
        self.driver.get_log("browser")  # drops what earlier pages logged

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def shown(self, element_id):
        found = self.driver.find_elements(By.ID, element_id)
        return bool(found) and found[0].is_displayed()

    def text(self, element_id):
        return self.element(element_id).text

    def value(self, element_id):
        return self.element(element_id).get_attribute("value")

    def paste(self, element_id, text):
        """Puts the text in the way a paste does: one input event."""
        self.driver.execute_script(
            "arguments[0].value = arguments[1];"
            "arguments[0].dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertFromPaste'}));",
            self.element(element_id), text)

    def screenshot(self, name):
        self.driver.save_screenshot(os.path.join(self.context.output, name + ".png"))

    def submit(self):
        self.element("encrypt").click()

    def submit_unprotected(self, requests_seen):
        """Over plain HTTP from another machine: the first press sends
        nothing and says the text will travel unprotected, the second sends.
        `requests_seen()` counts what reached the server."""
        words = self.text("encrypt")
        before = requests_seen()
        self.submit()
        self.wait_for(lambda: self.shown("plain-confirm"))
        assert self.text("plain-confirm") == PLAIN_CONFIRM, self.text("plain-confirm")
        assert self.text("encrypt") == SEND_UNPROTECTED
        assert self.text("status") == CONFIRM_UNPROTECTED, self.text("status")
        assert self.driver.switch_to.active_element.get_attribute("id") == "plain-confirm"
        assert requests_seen() == before, "sent on the first press"
        self.screenshot("plain-http-confirm-%d" % self.driver.execute_script("return window.innerWidth"))
        self.submit()
        self.wait_for(lambda: not self.shown("plain-confirm"))
        assert self.element("encrypt").get_attribute("textContent") == words

    def check_first_screen(self):
        """What to do and the top of the text field are on the first screen."""
        height = self.driver.execute_script("return window.innerHeight")
        intro = self.element("what-to-do").rect
        data = self.element("data").rect
        assert intro["y"] + intro["height"] <= height, (intro, height)
        assert data["y"] + 60 <= height, (data, height)

    def wait_for(self, condition, seconds=20):
        WebDriverWait(self.driver, seconds).until(lambda _: condition())

    def problems(self):
        return {box: self.text(box) for box in ("key-problem", "data-problem", "form-problem") if self.shown(box)}

    def expect_problem(self, field, report, hint=None):
        self.wait_for(lambda: self.shown(field + "-problem"))
        shown = self.element(field + "-problem")
        assert shown.find_element(By.CLASS_NAME, "report").text == report, self.problems()
        hint_text = shown.find_element(By.CLASS_NAME, "hint").text
        assert hint_text if hint is None else hint_text == hint, hint_text
        assert not self.shown("result")

    def console_errors(self):
        """Errors in the browser's console (a refused script or style among
        them), but for the site's missing favicon."""
        return [entry["message"] for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE" and "/favicon.ico" not in entry["message"]]

    def axe_violations(self):
        """What axe-core finds wrong in the page as it stands."""
        self.driver.execute_script(self.context.axe_source)
        return self.driver.execute_async_script(
            "axe.run(document, {resultTypes: ['violations']}).then("
            "(r) => arguments[0](r.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' '))"
            ".join(', '))), (e) => arguments[0](['axe failed: ' + e]))")

    def check_layout(self, width):
        """Nothing wider than the screen, every control big enough for a
        finger, every control labelled."""
        driver = self.driver
        assert driver.execute_script("return window.innerWidth") == width
        assert driver.execute_script("return document.documentElement.scrollWidth") <= width
        for control in driver.find_elements(By.CSS_SELECTOR, "textarea, button"):
            if not control.is_displayed():
                continue
            box = control.rect
            assert box["height"] >= 44 and box["x"] >= 0 and box["x"] + box["width"] <= width, (
                control.get_attribute("id"), box)
            if control.tag_name == "textarea":
                assert driver.execute_script("return arguments[0].labels.length", control) == 1
            else:
                assert control.text.strip()


def run_cases(context, cases, page_class, failed_prefix, results, **browser_options):
    """Runs each case in one fresh browser; appends (name, None or the
    failure's traceback) to results."""
    with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as downloads:
        driver = start_browser(profile, downloads, **browser_options)
        try:
            page = page_class(context, driver, downloads)
            for case in cases:
                started = time.monotonic()
                try:
                    case(page)
                    results.append((case.__name__, None))
                    print("ok %s (%.1f s)" % (case.__name__, time.monotonic() - started))
                except Exception:  # every case runs; each failure is reported
                    page.screenshot(failed_prefix + case.__name__)
                    results.append((case.__name__, traceback.format_exc()))
        finally:
            driver.quit()


def report_cases(results):
    """Prints every failure and the counts; exits 1 if a case failed."""
    failed = [(name, error) for name, error in results if error]
    for name, error in failed:
        print("FAIL: %s\n%s" % (name, error))
    print("%d passed, %d failed" % (len(results) - len(failed), len(failed)))
    sys.exit(1 if failed else 0)
