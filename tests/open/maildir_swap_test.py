#!/usr/bin/env python3
"""A maildir's new message swapped after scrivlet-open --maildir --to listed
it and before it is opened, by whoever else writes into new/: a FIFO does
not block the run and a symbolic link is not followed; each is reported,
left where it is and never moved to cur/, while the messages around them
open and move. The opener is held between the listing and the opening by
its own reports: a first message of many parts fills the standard error
pipe, which the test reads only once it has made the swaps.

Usage: maildir_swap_test.py SCRIVLET_OPEN SCRIVLET KEYS_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

OPENER, WRITER, KEYS = sys.argv[1:4]
DEADLINE = 120
# Each part a line of report; together far more than any pipe holds.
PARTS = 20000


def write_message(text):
    return subprocess.run([WRITER, "-k" + os.path.join(KEYS, "rsa2048.hex")], input=text, capture_output=True,
                          check=True, timeout=DEADLINE).stdout


class SwappedMessages(unittest.TestCase):
    def test_a_fifo_and_a_link_swapped_in(self):
        with tempfile.TemporaryDirectory() as work:
            md = os.path.join(work, "md")
            for folder in ("", "new", "cur", "tmp"):
                os.mkdir(os.path.join(md, folder))
            arrivals = [
                ("1.parts", b"".join(b"From tips@example.org\nnot a message %d\n" % n for n in range(PARTS))),
                ("2.fifo", write_message(b"swapped for a FIFO\n")),
                ("3.link", write_message(b"swapped for a link\n")),
                ("4.kept", write_message(b"opened and moved\n")),
            ]
            for when, (name, content) in enumerate(arrivals):
                path = os.path.join(md, "new", name)
                with open(path, "wb") as out:
                    out.write(content)
                os.utime(path, (1800000000 + when, 1800000000 + when))
            elsewhere = os.path.join(work, "elsewhere.msg")
            elsewhere_bytes = write_message(b"not in the maildir\n")
            with open(elsewhere, "wb") as out:
                out.write(elsewhere_bytes)

            process = subprocess.Popen(
                [OPENER, "-k" + os.path.join(KEYS, "rsa2048.pem"), "--maildir", "md", "--to", "texts"], cwd=work,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                # Unbuffered: the first line read leaves the rest in the pipe.
                bufsize=0)
            try:
                # The first report: the listing is done, and the pipe full
                # of the first message's parts holds the run there.
                first = process.stderr.readline()
                self.assertTrue(first.startswith(OPENER.encode() + b": md/new/1.parts #1: "), first)
                os.remove(os.path.join(md, "new", "2.fifo"))
                os.mkfifo(os.path.join(md, "new", "2.fifo"))
                os.remove(os.path.join(md, "new", "3.link"))
                os.symlink(elsewhere, os.path.join(md, "new", "3.link"))
                rest = process.communicate(timeout=DEADLINE)[1]
            finally:
                process.kill()
                process.wait()
                process.stderr.close()
            self.assertEqual(process.returncode, 1)
            lines = rest.decode().splitlines()
            self.assertEqual(len(lines), PARTS - 1 + 3)
            self.assertEqual([line for line in lines[:PARTS - 1] if not line.startswith(OPENER + ": md/new/1.parts #")], [])
            texts = sorted(os.listdir(os.path.join(work, "texts")))
            self.assertEqual(len(texts), 1)
            self.assertEqual(lines[PARTS - 1:], [
                OPENER + ": md/new/2.fifo: not a regular file any more; it was left where it is",
                OPENER + ": md/new/3.link: not a regular file any more; it was left where it is",
                OPENER + ": md/new/4.kept #1: written %s, 17 bytes, saved as texts/%s" % (
                    lines[-1].split("written ")[1].split(",")[0], texts[0]),
            ])
            with open(os.path.join(work, "texts", texts[0]), "rb") as saved:
                self.assertEqual(saved.read(), b"opened and moved\n")
            self.assertEqual(sorted(os.listdir(os.path.join(md, "new"))), ["1.parts", "2.fifo", "3.link"])
            self.assertEqual(os.listdir(os.path.join(md, "cur")), ["4.kept:2,S"])
            self.assertTrue(os.path.islink(os.path.join(md, "new", "3.link")))
            with open(elsewhere, "rb") as kept:
                self.assertEqual(kept.read(), elsewhere_bytes)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
