"""Times of the "Read replies" page in headless Chromium; see
bench/read-replies.

    read_replies.py BASE_URL RECEIPT MESSAGES RUNS
"""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from browser import start_browser  # noqa: E402  (the tests' own way of starting Chromium)

# Presses "Read replies" and answers the milliseconds until the replies show,
# or the page's report.
PRESS_TO_REPLIES = """
const done = arguments[1];
const conversation = document.getElementById("conversation");
const problem = document.getElementById("receipt-problem");
const watch = new MutationObserver(() => {
  if (!conversation.hidden) done(performance.now() - started);
  else if (!problem.hidden) done(problem.textContent);
  else return;
  watch.disconnect();
});
for (const shown of [conversation, problem]) watch.observe(shown, { attributes: true });
document.getElementById("receipt").value = arguments[0];
const started = performance.now();
document.getElementById("read").click();
"""

# The page's own steps on the drop's answer: [unwrapping the key, opening
# every reply], in milliseconds.
STEPS = """
const [done, receipt] = [arguments[1], arguments[0]];
(async () => {
  const { boxSecrets } = await import("./box-secrets.js");
  const { askForReplies } = await import("./replies-read.js");
  const { openReplies, unlockReplyKey } = await import("./replies-open.js");
  const drop = document.getElementById("receipt-form").dataset.drop;
  const answer = await askForReplies(drop, await boxSecrets(receipt));
  let started = performance.now();
  const { key } = await unlockReplyKey(answer.key, receipt);
  const unwrapped = performance.now() - started;
  started = performance.now();
  const opened = await openReplies(answer.replies, key);
  const failed = opened.filter((reply) => reply.reason !== undefined).length;
  done([unwrapped, performance.now() - started, opened.length, failed]);
})().catch((error) => done(String(error)));
"""


def main():
    base_url, receipt, messages, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile, profile, scripts=True)
        driver.set_script_timeout(120)
        try:
            shown, unwrap, opening = [], [], []
            for _ in range(runs):
                driver.get(base_url + "/replies.html")
                shown.append(driver.execute_async_script(PRESS_TO_REPLIES, receipt))
                assert isinstance(shown[-1], (int, float)), shown[-1]
                entries = driver.execute_script("return document.querySelectorAll('#replies > li').length")
                failed = driver.execute_script("return document.querySelectorAll('#replies .problem').length")
                assert (entries, failed) == (messages, 0), (entries, failed)
                steps = driver.execute_async_script(STEPS, receipt)
                assert steps[2:] == [messages, 0], steps
                unwrap.append(steps[0])
                opening.append(steps[1])
        finally:
            driver.quit()
    print("press to %d replies shown: %.0f ms" % (messages, statistics.median(shown)))
    print("unwrapping the reply key: %.0f ms" % statistics.median(unwrap))
    print("opening the %d replies: %.0f ms" % (messages, statistics.median(opening)))


if __name__ == "__main__":
    main()
