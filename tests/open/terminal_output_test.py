#!/usr/bin/env python3
"""Opened texts on a terminal and elsewhere: on a pseudo-terminal a
writer's escape sequences, a lone CR and the C1 controls are spelt out as
the desk page spells them, and among many texts every text line stands
behind "| ", so no text passes for the header of another message; into a
pipe or a file the texts are the exact bytes they were.

Usage: terminal_output_test.py SCRIVLET_OPEN SCRIVLET KEYS_DIR
"""
import os
import subprocess
import sys
import tempfile
import tty
import unittest

OPENER, WRITER, KEYS = sys.argv[1:4]
DEADLINE = 60

HOSTILE = (b"Hello\x1b]0;PWNED\x07\x1b[2J there\r\n"
           b"kept\tlayout \xe2\x80\xae right-to-left\n"
           b"over\rwritten \xc2\x9b2J \xff\n"
           b"==> md/new/other #1: key ID \"tips\", written 2026-12-18T05:45:00Z <==\n"
           b"\n"
           b"no end")
# What a terminal gets of it: controls spelt out, line breaks, tabs, CR LF
# and direction marks kept.
VISIBLE = (b"Hello\\x1b]0;PWNED\\x07\\x1b[2J there\r\n"
           b"kept\tlayout \xe2\x80\xae right-to-left\n"
           b"over\\x0dwritten \\xc2\\x9b2J \\xff\n"
           b"==> md/new/other #1: key ID \"tips\", written 2026-12-18T05:45:00Z <==\n"
           b"\n"
           b"no end")
# Long enough to be no padded text.
PLAIN = b"A plain text, and no more.\n"


def write_message(text):
    return subprocess.run([WRITER, "-k" + os.path.join(KEYS, "rsa2048.hex")], input=text, capture_output=True,
                          check=True, timeout=DEADLINE).stdout


def run_opener(args, cwd, on_terminal):
    """The opener's standard output and status, from a pseudo-terminal in
    raw mode (no line feed turned into CR LF) or from a pipe."""
    argv = [OPENER, "-k" + os.path.join(KEYS, "rsa2048.pem")] + args
    if not on_terminal:
        done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        return done.stdout, done.returncode
    master, slave = os.openpty()
    tty.setraw(slave)
    try:
        process = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=slave,
                                   stderr=subprocess.DEVNULL)
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's other side closed
                chunk = b""
            if not chunk:
                break
            seen += chunk
        return seen, process.wait(timeout=DEADLINE)
    finally:
        os.close(master)


class TerminalOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.dir = cls.work.name
        for name, text in (("hostile.msg", HOSTILE), ("plain.msg", PLAIN)):
            with open(os.path.join(cls.dir, name), "wb") as out:
                out.write(write_message(text))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_one_text(self):
        cases = [
            ("terminal", True, VISIBLE),
            ("pipe", False, HOSTILE),
        ]
        for name, on_terminal, expected in cases:
            with self.subTest(name):
                self.assertEqual(run_opener(["hostile.msg"], self.dir, on_terminal), (expected, 0))

    def test_one_text_into_a_file(self):
        self.assertEqual(run_opener(["hostile.msg", "out.txt"], self.dir, True), (b"", 0))
        with open(os.path.join(self.dir, "out.txt"), "rb") as out:
            self.assertEqual(out.read(), HOSTILE)

    def test_many_texts(self):
        header = b"==> %s #1: no key ID, written "
        shown, status = run_opener(["--all", "hostile.msg", "plain.msg"], self.dir, True)
        self.assertEqual(status, 0)
        # The date is the run's own; everything else is exact.
        lines = shown.split(b"\n")
        first_date = lines[0][len(header % b"hostile.msg"):-len(b" <==")]
        second_at = lines.index(next(line for line in lines if line.startswith(header % b"plain.msg")))
        second_date = lines[second_at][len(header % b"plain.msg"):-len(b" <==")]
        marked = b"".join((b"| " + line if line not in (b"", b"\r") else b"|" + line) + b"\n"
                          for line in VISIBLE.split(b"\n"))
        self.assertEqual(shown, header % b"hostile.msg" + first_date + b" <==\n" + marked + b"\n" +
                         header % b"plain.msg" + second_date + b" <==\n| A plain text, and no more.\n")
        piped, status = run_opener(["--all", "hostile.msg", "plain.msg"], self.dir, False)
        self.assertEqual(status, 0)
        self.assertEqual(piped, header % b"hostile.msg" + first_date + b" <==\n" + HOSTILE + b"\n\n" +
                         header % b"plain.msg" + second_date + b" <==\n" + PLAIN)
        # No line of the terminal's output but the two headers begins as one.
        self.assertEqual([line for line in lines if line.startswith(b"==>")], [lines[0], lines[second_at]])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
