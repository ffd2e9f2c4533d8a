"""The desk page holding its main thread on large texts; see
bench/desk-large.

    desk_large.py PROGRAM KEYS_DIR PAGE_DIR RUNS
"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import start_browser  # noqa: E402  (the tests' own way of starting Chromium)

WORDS = ("minutes", "meeting", "invoice", "paid", "twice", "station", "nine", "report", "desk", "page")


def lines_of(size, count):
    """`count` lines of words, `size` bytes in all."""
    rng = random.Random(size + count)
    width = size // count
    out = []
    for _ in range(count):
        line = ""
        while len(line) < width - 1:
            line += rng.choice(WORDS) + " "
        out.append(line[:width - 1] + "\n")
    text = "".join(out)
    return (text + "x" * (size - len(text)))[:size]


TEXTS = (
    ("1 MiB in 20,000 lines", lambda: lines_of(1 << 20, 20000)),
    ("10 MB in 330,000 lines", lambda: lines_of(10_000_000, 330000)),
    ("10 MB in one line", lambda: lines_of(10_000_000, 1).replace("\n", " ")),
)

# Long tasks (the main thread busy 50 ms or more) from now on, and the
# choice and the status that says the message opened.
WATCH = """
window.bench = { tasks: [], chosen: 0, opened: 0 };
new PerformanceObserver((list) => {
  for (const task of list.getEntries()) window.bench.tasks.push([task.startTime, task.duration]);
}).observe({ type: "longtask" });
document.getElementById("message-files").addEventListener("change", () => {
  window.bench.chosen = performance.now();
}, { capture: true, once: true });
const status = document.getElementById("status");
new MutationObserver((_, watch) => {
  if (status.textContent !== "1 message opened.") return;
  watch.disconnect();
  window.bench.opened = performance.now();
}).observe(status, { childList: true, characterData: true, subtree: true });
"""

OPENED = """
const done = arguments[0];
const poll = () => (window.bench.opened ? done(window.bench.opened - window.bench.chosen) : setTimeout(poll, 50));
poll();
"""

# Shows the text, then clicks Close once the page answers again: the time
# until the click was handled, and the longest task in between.
SHOWN = """
const done = arguments[0];
const since = performance.now();
document.querySelector("#items li button").click();
setTimeout(() => {
  document.getElementById("close-text").addEventListener("click", () => {
    done(performance.now() - since);
  }, { once: true });
  document.getElementById("close-text").click();
}, 0);
"""


def longest(driver, start, stop):
    tasks = driver.execute_script("return window.bench.tasks")
    return max([duration for begun, duration in tasks if start <= begun < stop] or [0])


def write_message(program, keys, page, name, text):
    with open(os.path.join(keys, "rsa2048.hex"), encoding="ascii") as hex_file:
        key = os.path.join(page, "desk.key")
        with open(key, "w", encoding="ascii") as key_file:
            key_file.write("Key:desk:%s\n" % hex_file.read().strip())
    path = os.path.join(page, name)
    with open(path, "wb") as out:
        out.write(subprocess.run([program, "-k" + key], input=text.encode(), capture_output=True,
                                 check=True).stdout)
    return path


def measure(driver, page, keys, message):
    driver.get("file://" + os.path.join(page, "open.html"))
    driver.find_element("id", "key-file").send_keys(os.path.join(keys, "rsa2048.pem"))
    while driver.execute_script("return document.getElementById('key-ready').hidden"):
        time.sleep(0.05)
    driver.execute_script(WATCH)
    driver.find_element("id", "message-files").send_keys(message)
    opened = driver.execute_async_script(OPENED)
    chosen, done = driver.execute_script("return [window.bench.chosen, window.bench.opened]")
    time.sleep(0.3)
    open_block = longest(driver, chosen - 1, done + 1)
    show_start = driver.execute_script("return performance.now()")
    answered = driver.execute_async_script(SHOWN)
    time.sleep(0.3)
    show_block = longest(driver, show_start, show_start + answered + 1)
    return opened, open_block, answered, show_block


def main():
    program, keys, page, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile, profile, scripts=True)
        driver.set_script_timeout(600)
        try:
            for number, (name, make) in enumerate(TEXTS):
                message = write_message(program, keys, page, "large-%d.msg" % number, make())
                figures = []
                for run in range(runs):
                    figures.append(measure(driver, page, keys, message))
                    print("%s, run %d: opened in %.0f ms (longest block %.0f ms); shown and a click answered "
                          "in %.0f ms (longest block %.0f ms)" % ((name, run + 1) + figures[-1]))
                medians = [statistics.median(figure[i] for figure in figures) for i in range(4)]
                print("%s: median opened %.0f ms, longest block %.0f ms; shown %.0f ms, longest block %.0f ms"
                      % ((name,) + tuple(medians)))
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
