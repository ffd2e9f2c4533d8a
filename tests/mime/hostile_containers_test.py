#!/usr/bin/env python3
"""Containers made to harm the recipient, opened with scrivlet-open --to:
each opens to its safe result (files under safe names, inside the folder)
or to its text shown whole with the reason it is no container; nothing is
ever written outside the folder, every file is mode 0600, and the opener's
peak memory (GNU time's) stays within a bound of the message's size.

    hostile_containers_test.py MIME_TOOL SCRIVLET SCRIVLET_OPEN KEYS
"""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

from opener_runs import BASE_KIB, MEMORY_BOUNDED, encrypt, run_measured

MIME_TOOL, SCRIVLET, SCRIVLET_OPEN, KEYS = sys.argv[1:5]
KEY = os.path.join(KEYS, "rsa2048.pem")
PEAKS = []


def document(body, boundary="b"):
    return (f'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="{boundary}"\r\n\r\n'
            "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\ntext\r\n").encode() + body


def named(name):
    """One file whose name is `name`, spelt as RFC 2231 has it."""
    spelt = "".join(chr(b) if chr(b).isascii() and chr(b).isalnum() else "%%%02X" % b for b in name)
    return document(("--b\r\nContent-Type: application/octet-stream\r\n"
                     f"Content-Disposition: attachment; filename*=UTF-8''{spelt}\r\n\r\n").encode() +
                    b"bytes\r\n--b--\r\n")


def many_parts(count):
    one = b"--b\r\nContent-Disposition: attachment; filename=\"p\"\r\n\r\nx\r\n"
    return document(one * count + b"--b--\r\n")


def nested(depth):
    head = b"".join(f'--b{i}\r\nContent-Type: multipart/mixed; boundary="b{i + 1}"\r\n\r\n'.encode()
                    for i in range(depth))
    tail = b"".join(f"\r\n--b{i}--\r\n".encode() for i in reversed(range(depth)))
    return (b'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b0"\r\n\r\n' + head +
            f"--b{depth}\r\n\r\ntext\r\n--b{depth}--".encode() + tail)


LONG_NAME = ("x" + "\u00e9" * 147 + "a.pdf").encode()
SHORTENED = LONG_NAME[:195] + b".pdf"
NOTE = "the text begins as a MIME document, but {}: it is shown whole, as it was sent, and no file is taken from it"

# (label, container, the files saved as {name: bytes} or None for a text
# shown whole, the reason then)
CASES = [
    ("a name that climbs out", named(b"../../etc/passwd"), {b"_.._etc_passwd": b"bytes"}, None),
    ("a hidden name", named(b".bashrc"), {b"bashrc": b"bytes"}, None),
    ("a name with a line feed", named(b"two\nlines.txt"), {b"two_lines.txt": b"bytes"}, None),
    ("a name of 300 bytes", named(LONG_NAME), {SHORTENED: b"bytes"}, None),
    ("an absolute name", named(b"/home/someone/.ssh/authorized_keys"),
     {b"_home_someone_.ssh_authorized_keys": b"bytes"}, None),
    ("10,000 parts", many_parts(10_000), None, "it holds more than 1000 parts"),
    ("nesting 1,000 deep", nested(1000), None, "its parts nest deeper than 8 levels"),
    ("a boundary that never ends", document(b"--b" + b"-x" * (4 << 20), "b"), None,
     'it ends without its closing boundary line "--b--"'),
    ("a boundary longer than MIME allows", document(b"--b--\r\n", "b" * 100), None,
     "its boundary is no boundary MIME allows (1 to 70 letters, digits and punctuation)"),
    ("a boundary parameter of 1 MB", document(b"--b--\r\n", "b" * (1 << 20)), None,
     "its header runs past 16384 bytes"),
    ("a missing final boundary", document(b"--b\r\n\r\nfile\r\n"), None,
     'it ends without its closing boundary line "--b--"'),
    ("a header of 1 MB", document(b"--b\r\nX-Filler: " + b"h" * (1 << 20) + b"\r\n\r\nfile\r\n--b--\r\n"), None,
     "the header of its part 2 runs past 16384 bytes"),
]


def tree(folder):
    """Every path under `folder`, relative, with its mode."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder).encode("utf-8", "surrogateescape")] = stat.S_IMODE(
                os.lstat(path).st_mode)
    return found


class Hostile(unittest.TestCase):
    def test_each_opens_safely(self):
        for label, container, files, reason in CASES:
            with self.subTest(case=label), tempfile.TemporaryDirectory() as folder:
                message = encrypt(SCRIVLET, KEYS, folder, container)
                work = os.path.join(folder, "work")
                os.mkdir(work)
                status, out, err, peak = run_measured(
                    [SCRIVLET_OPEN, "-k" + KEY, "--to", "texts", message], work)
                PEAKS.append((label, os.path.getsize(message), peak))
                self.assertEqual(status, 0, err)
                self.assertEqual(out, b"")
                self.assertEqual(sorted(os.listdir(folder)), ["key.txt", "message", "work"])
                self.assertEqual(os.listdir(work), ["texts"])
                saved = tree(os.path.join(work, "texts"))
                text_name = [name for name in saved if b"/" not in name and name.endswith(b".txt")]
                self.assertEqual(len(text_name), 1, saved)
                stem = text_name[0][:-4]
                lines = err.decode("utf-8", "replace").splitlines()
                if files is None:
                    self.assertEqual(saved, {text_name[0]: 0o600})
                    with open(os.path.join(work, "texts", text_name[0].decode()), "rb") as text:
                        self.assertEqual(text.read(), container)
                    self.assertEqual(lines[0], f"{SCRIVLET_OPEN}: {message} #1: " + NOTE.format(reason))
                    self.assertEqual(len(lines), 2)
                else:
                    folder_name = stem + b"-files"
                    expected = {text_name[0]: 0o600, folder_name: 0o700}
                    expected.update({folder_name + b"/" + name: 0o600 for name in files})
                    self.assertEqual(saved, expected)
                    for name, data in files.items():
                        with open(os.path.join(work, "texts", (folder_name + b"/" + name).decode()), "rb") as f:
                            self.assertEqual(f.read(), data)
                    self.assertRegex(lines[0], r": written .*, 4 bytes and 1 file, saved as texts/\S+\.txt$")
                    self.assertTrue(lines[1].endswith(", saved as texts/" + (folder_name + b"/" + next(
                        iter(files))).decode()), lines[1])
                    self.assertNotIn("\n", lines[1])
                if MEMORY_BOUNDED:
                    self.assertLess(peak, BASE_KIB + os.path.getsize(message) // 1024, label)

    def test_a_name_with_a_line_feed_is_reported_on_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            message = encrypt(SCRIVLET, KEYS, folder, named(b"two\nlines\x1b[2J.txt"))
            result = subprocess.run([SCRIVLET_OPEN, "-k" + KEY, message], capture_output=True)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stdout, b"text")
            self.assertEqual(result.stderr.decode(),
                             f"{SCRIPT_NAME}: file 1: 'two\\x0alines\\x1b[2J.txt', application/octet-stream, "
                             "5 bytes, not saved (--to FOLDER saves it)\n")


SCRIPT_NAME = SCRIVLET_OPEN

if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    for label, size, peak in PEAKS:
        print(f"peak RSS {peak} KiB for a message of {size // 1024} KiB: {label}")
    sys.exit(0 if result.wasSuccessful() else 1)
