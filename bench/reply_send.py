"""What a visitor's Send costs on a drop page in headless Chromium when they
want replies; see bench/reply-send.

    reply_send.py BASE_URL DROP_CONFIG RUNS

The proof of work is timed at a quiet hour's level; the clicks on Send are
timed with the drop's work turned off (a line added to DROP_CONFIG), since
the work's time varies far more from run to run than what a receipt adds.
"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import start_browser  # noqa: E402  (the tests' own way of starting Chromium)

TEXT = "Dear desk,\nthe minutes of the meeting of 3 May are attached below.\n" * 20

# Each part of a new conversation, timed in the page with its own modules:
# the key pair, its private half exported and wrapped, the derivation and
# hashes, and all of newConversation; then the proof of work the drop asks.
PARTS = """
const done = arguments[arguments.length - 1];
(async () => {
  const { wrapPrivateKeyInfo } = await import("./pkcs8-wrap.js");
  const { REPLY_KEY_ITERATIONS } = await import("./reply-key.js");
  const { boxSecrets, secretHash } = await import("./box-secrets.js");
  const { newReceipt } = await import("./receipt.js");
  const { newConversation } = await import("./conversation.js");
  const { workFields } = await import("./drop-work.js");
  const times = {};
  const timed = async (name, work) => {
    const started = performance.now();
    const result = await work();
    times[name] = performance.now() - started;
    return result;
  };
  const receipt = newReceipt();
  const pair = await timed("key pair", () => crypto.subtle.generateKey({ name: "RSA-OAEP", modulusLength: 3072,
    publicExponent: Uint8Array.of(1, 0, 1), hash: "SHA-1" }, true, ["encrypt", "decrypt"]));
  await timed("wrapping", async () => wrapPrivateKeyInfo(new Uint8Array(await crypto.subtle.exportKey("pkcs8",
    pair.privateKey)), new TextEncoder().encode(receipt), REPLY_KEY_ITERATIONS));
  await timed("derivation", async () => {
    const { readSecret } = await boxSecrets(receipt);
    await secretHash(readSecret);
  });
  await timed("conversation", () => newConversation(new URL("/cgi-bin/scrivlet-drop", location.href).href));
  await timed("proof of work", () => workFields("/cgi-bin/scrivlet-drop", () => {}));
  return times;
})().then(done, (error) => done({ error: String(error) }));
"""

CLICK_TO_SENT = """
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
const field = document.getElementById("data");
field.value = arguments[0];
field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertFromPaste" }));
if (arguments[1]) document.getElementById("no-replies").click();
"""


def send(driver, url, declined):
    driver.get(url + "/")
    driver.execute_script(PASTE, TEXT, declined)
    took = driver.execute_async_script(CLICK_TO_SENT)
    receipt = driver.execute_script("return document.getElementById('receipt').textContent")
    assert driver.execute_script("return document.getElementById('sent').offsetParent !== null")
    assert bool(receipt) != declined, receipt
    return took


def summary(name, values):
    return "%-28s median %6.0f ms   slowest %6.0f ms" % (name, statistics.median(values), max(values))


def main():
    base_url, config, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile, profile, scripts=True)
        driver.set_script_timeout(120)
        parts = {}
        clicks = {"Send, with a receipt": [], "Send, no replies": []}
        try:
            driver.get(base_url + "/")
            for _ in range(runs):
                times = driver.execute_async_script(PARTS)
                assert "error" not in times, times
                for name, took in times.items():
                    parts.setdefault(name, []).append(took)
            with open(config, "a", encoding="ascii") as settings:
                settings.write("work = off\n")
            for _ in range(runs):
                clicks["Send, with a receipt"].append(send(driver, base_url, False))
                clicks["Send, no replies"].append(send(driver, base_url, True))
        finally:
            driver.quit()
    for name in ("key pair", "wrapping", "derivation", "conversation", "proof of work"):
        print(summary(name, parts[name]))
    for name, values in clicks.items():
        print(summary(name, values))
    added = [a - b for a, b in zip(clicks["Send, with a receipt"], clicks["Send, no replies"])]
    print("%-28s median %6.0f ms" % ("added by the receipt", statistics.median(added)))


if __name__ == "__main__":
    main()
