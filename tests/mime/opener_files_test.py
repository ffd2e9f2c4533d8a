#!/usr/bin/env python3
"""scrivlet-open with a message with files: without --to the text is
written and the files named on standard error; -i names them too; --to
saves the text part alone and the files beside it, kept together or not
at all (a maildir's message moves to cur/ only then); --eml writes the MIME document whole, which Python's email package
reads to the files.

    opener_files_test.py MIME_TOOL SCRIVLET SCRIVLET_OPEN KEYS
"""
import email
import email.policy
import os
import re
import subprocess
import sys
import tempfile
import unittest

from opener_runs import encrypt

MIME_TOOL, SCRIVLET, SCRIVLET_OPEN, KEYS = sys.argv[1:5]
KEY = os.path.join(KEYS, "rsa2048.pem")
# The page's text with the reply block after it, as reply-block.js appends it.
TEXT = (b"Here they are.\r\nSee the files.\n\nReply-Box: 0123456789abcdef0123456789abcdef\n"
        b"Reply-Token: " + b"ab" * 32 + b"\nKey:reply:00ff\nReply-Drop: https://drop.example/drop\n")
FILES = [("minutes.pdf", "application/pdf", b"%PDF-1.4 minutes"), ("minutes.pdf", "application/pdf", b"again"),
         ("\u00e9t\u00e9.jpg", "image/jpeg", b"\xff\xd8\xff")]


class OpenerWithFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        with open(os.path.join(self.folder, "text"), "wb") as out:
            out.write(TEXT)
        args = [MIME_TOOL, "write", "-", os.path.join(self.folder, "text")]
        for i, (name, kind, data) in enumerate(FILES):
            path = os.path.join(self.folder, f"in-{i}")
            with open(path, "wb") as out:
                out.write(data)
            args += [name, kind, path]
        self.container = subprocess.run(args, capture_output=True, check=True).stdout
        self.message = encrypt(SCRIVLET, KEYS, self.folder, self.container)

    def tearDown(self):
        self.dir.cleanup()

    def open(self, *args):
        return subprocess.run([SCRIVLET_OPEN, "-k" + KEY, *args], capture_output=True, cwd=self.folder)

    def test_alone_the_text_is_written_and_the_files_named(self):
        result = self.open(self.message)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, TEXT)
        self.assertEqual(result.stderr.decode(), "".join(
            f"{SCRIVLET_OPEN}: file {i}: '{name}', {kind}, {size} bytes, not saved (--to FOLDER saves it)\n"
            for i, name, kind, size in [(1, "minutes.pdf", "application/pdf", 16),
                                        (2, "minutes.pdf", "application/pdf", 5),
                                        (3, "\u00e9t\u00e9.jpg", "image/jpeg", 3)]))

    def test_details_name_the_files(self):
        result = self.open("-i", self.message)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout.decode(), re.compile(
            r"\AKey ID: alice\nWritten: \S+Z\nFile: minutes.pdf \(application/pdf, 16 bytes\)\n"
            r"File: minutes.pdf \(application/pdf, 5 bytes\)\nFile: \u00e9t\u00e9.jpg \(image/jpeg, 3 bytes\)\n\Z"))
        self.assertEqual(result.stderr, b"")

    def test_to_saves_the_text_and_the_files_beside_it(self):
        result = self.open("--to", "texts", self.message)
        self.assertEqual(result.returncode, 0, result.stderr)
        texts = os.path.join(self.folder, "texts")
        (text_name,) = [name for name in os.listdir(texts) if name.endswith(".txt")]
        files_folder = os.path.join(texts, text_name[:-4] + "-files")
        with open(os.path.join(texts, text_name), "rb") as text:
            self.assertEqual(text.read(), TEXT)
        saved = {}
        for name in os.listdir(files_folder):
            with open(os.path.join(files_folder, name), "rb") as f:
                saved[name] = f.read()
        self.assertEqual(saved, {"minutes.pdf": b"%PDF-1.4 minutes", "minutes-2.pdf": b"again",
                                 "\u00e9t\u00e9.jpg": b"\xff\xd8\xff"})
        with open(os.path.join(texts, ".conversations")) as conversations:
            self.assertEqual(conversations.read().split(" ")[0], "0123456789abcdef0123456789abcdef")
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 4)
        self.assertTrue(lines[0].endswith(f", {len(TEXT)} bytes and 3 files, saved as texts/{text_name}"), lines[0])
        self.assertTrue(lines[2].endswith(
            f": file 2: 'minutes.pdf', application/pdf, 5 bytes, saved as texts/{text_name[:-4]}-files/minutes-2.pdf"))

    def test_files_that_cannot_be_saved_take_their_text_with_them(self):
        stamp = re.search(rb"Written: (\S+)", self.open("-i", self.message).stdout).group(1).decode()
        taken = os.path.join(self.folder, "texts", stamp.replace("-", "").replace(":", "") + "-0001-files")
        os.makedirs(taken)
        result = self.open("--to", "texts", self.message)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         f"{SCRIVLET_OPEN}: {self.message} #1: failed to write the text in 'texts': File exists\n")
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "texts"))),
                         [".conversations", os.path.basename(taken)])
        self.assertEqual(os.listdir(taken), [])

    def test_a_maildir_message_moves_to_cur_only_with_its_files_saved(self):
        maildir = os.path.join(self.folder, "maildir")
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(maildir, sub))
        os.rename(self.message, os.path.join(maildir, "new", "1.host"))
        stamp = re.search(rb"Written: (\S+)", self.open("-i", os.path.join(maildir, "new", "1.host")).stdout)
        taken = os.path.join(self.folder, "texts", stamp.group(1).decode().replace("-", "").replace(":", "") +
                             "-0001-files")
        os.makedirs(taken)
        result = self.open("--maildir", "maildir", "--to", "texts")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(os.listdir(os.path.join(maildir, "new")), ["1.host"])
        os.rmdir(taken)
        result = self.open("--maildir", "maildir", "--to", "texts")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(os.path.join(maildir, "cur")), ["1.host:2,S"])
        self.assertEqual(sorted(os.listdir(taken)), ["minutes-2.pdf", "minutes.pdf", "\u00e9t\u00e9.jpg"])

    def test_eml_writes_the_document_whole(self):
        result = self.open("--eml", self.message)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, self.container, b""))
        result = self.open("--eml", "--to", "texts", self.message)
        self.assertEqual(result.returncode, 0, result.stderr)
        (name,) = os.listdir(os.path.join(self.folder, "texts"))
        self.assertTrue(name.endswith("-0001.eml"), name)
        with open(os.path.join(self.folder, "texts", name), "rb") as saved:
            message = email.message_from_bytes(saved.read(), policy=email.policy.default)
        parts = list(message.iter_parts())
        self.assertEqual(parts[0].get_payload(decode=True), TEXT)
        self.assertEqual([(p.get_filename(), p.get_content_type(), p.get_payload(decode=True)) for p in parts[1:]],
                         FILES)

    def test_a_text_without_files_is_as_it_was(self):
        message = encrypt(SCRIVLET, KEYS, self.folder, b"MIME-Version is a phrase, not a header\n")
        result = self.open("--to", "texts", message)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr.decode(), r"\A\S+: \S+ #1: written \S+, 39 bytes, saved as texts/\S+\.txt\n\Z")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
