#!/usr/bin/env python3
"""Passphrases typed on a terminal: scrivlet-keygen -p asks twice and
scrivlet-open asks once, on the controlling terminal, without echo; the
terminal's settings come back afterwards, also when Ctrl-C ends the program
at the prompt. After making a key, standard error on a terminal carries the
hints and the fingerprint while standard output carries the key line alone.

Usage: terminal_test.py SCRIVLET_KEYGEN SCRIVLET_OPEN SCRIVLET
"""
import fcntl
import hashlib
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

KEYGEN, OPENER, WRITER = sys.argv[1:4]
PASSPHRASE = b"correct horse battery"
DEADLINE = 20


class Terminal:
    """A program run with a pseudo-terminal as its controlling terminal and
    standard error; standard output goes to a pipe, or with
    stdout_on_terminal to the terminal too."""

    def __init__(self, argv, cwd, stdout_on_terminal=False):
        self.master, self.slave = os.openpty()
        self.seen = b""
        self.process = subprocess.Popen(
            argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=self.slave if stdout_on_terminal else subprocess.PIPE,
            stderr=self.slave,
            start_new_session=True, preexec_fn=self._take_terminal, env={"PATH": "/usr/bin:/bin"})

    @staticmethod
    def _take_terminal():
        fcntl.ioctl(2, termios.TIOCSCTTY, 0)

    def read_until(self, text):
        end = time.monotonic() + DEADLINE
        while text not in self.seen:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError("waited for %r, saw %r" % (text, self.seen))
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("terminal closed before %r, saw %r" % (text, self.seen))
            self.seen += chunk

    def type(self, text):
        os.write(self.master, text)

    def finish(self):
        out = b""
        if self.process.stdout:
            out = self.process.stdout.read()
            self.process.stdout.close()
        status = self.process.wait(DEADLINE)
        while select.select([self.master], [], [], 0.2)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.seen += chunk
        return status, out

    def echoes(self):
        return bool(termios.tcgetattr(self.slave)[3] & termios.ECHO)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def openssl(*args, data=None):
    return subprocess.run(("openssl",) + args, input=data, check=True, capture_output=True).stdout


def fingerprint(der):
    """As deploy/write-page shows it: openssl dgst -sha256 -c of the DER."""
    line = openssl("dgst", "-sha256", "-c", data=der).decode().strip()
    return line.split("= ", 1)[1]


class KeygenAsks(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def make(self, first, second):
        term = Terminal([KEYGEN, "-b", "2048", "-p", "-i", "alice", "alice.pem"], self.dir)
        try:
            term.read_until(b"Passphrase for the new private key 'alice.pem': ")
            term.type(first + b"\n")
            if second is not None:
                term.read_until(b"The same passphrase again: ")
                term.type(second + b"\n")
            status, out = term.finish()
            return status, out, term.seen.decode(), term.echoes()
        finally:
            term.close()

    def test_protected_key_hints_and_fingerprint(self):
        status, out, seen, echoes = self.make(PASSPHRASE, PASSPHRASE)
        self.assertEqual(status, 0, seen)
        self.assertTrue(echoes)
        self.assertNotIn(PASSPHRASE.decode(), seen)
        key = os.path.join(self.dir, "alice.pem")
        self.assertEqual(os.stat(key).st_mode & 0o7777, 0o600)
        der = openssl("pkey", "-in", key, "-passin", "pass:" + PASSPHRASE.decode(), "-pubout", "-outform", "DER")
        self.assertEqual(out.decode(), "Key:alice:" + der.hex() + "\n")
        # The key line went to a file: how to save it is not said.
        hints = seen.split("again: \r\n", 1)[1].replace("\r\n", "\n")
        self.assertEqual(
            hints,
            "The private key is in 'alice.pem'. Keep it secret: it alone opens the messages written for this key.\n"
            "SHA-256 fingerprint of the key: " + fingerprint(der) + "\n")
        self.assertEqual(fingerprint(der), ":".join("%02x" % b for b in hashlib.sha256(der).digest()))
        with open(key) as pem:
            self.assertEqual(pem.readline(), "-----BEGIN ENCRYPTED PRIVATE KEY-----\n")

    def test_key_line_on_the_terminal_hints_how_to_save_it(self):
        term = Terminal([KEYGEN, "-b", "2048", "-i", "alice", "alice.pem"], self.dir, stdout_on_terminal=True)
        try:
            status, out = term.finish()
            seen = term.seen.decode().replace("\r\n", "\n")
        finally:
            term.close()
        self.assertEqual(status, 0, seen)
        self.assertEqual(out, b"")
        der = openssl("pkey", "-in", os.path.join(self.dir, "alice.pem"), "-pubout", "-outform", "DER")
        self.assertEqual(
            seen,
            "Key:alice:" + der.hex() + "\n"
            "The private key is in 'alice.pem'. Keep it secret: it alone opens the messages written for this key.\n"
            "Senders need the key line as a key file. To save it as one:\n"
            "    scrivlet-keygen -y 'alice.pem' -i 'alice' > 'alice.key'\n"
            "SHA-256 fingerprint of the key: " + fingerprint(der) + "\n")

    def test_passphrases_that_differ_make_no_key(self):
        status, out, seen, echoes = self.make(PASSPHRASE, PASSPHRASE + b"!")
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        self.assertTrue(echoes)
        self.assertTrue(seen.endswith(": the two passphrases differ; the key was not made\r\n"), seen)
        self.assertEqual(os.listdir(self.dir), [])

    def test_empty_passphrase_makes_no_key(self):
        status, out, seen, _ = self.make(b"", None)
        self.assertEqual(status, 1)
        self.assertTrue(seen.endswith(": the passphrase is empty; the key was not made\r\n"), seen)
        self.assertEqual(os.listdir(self.dir), [])


class OpenerAsks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = cls.folder.name
        cls.key = os.path.join(cls.dir, "key.pem")
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-aes-256-cbc",
                "-pass", "pass:" + PASSPHRASE.decode(), "-out", cls.key)
        der = openssl("pkey", "-in", cls.key, "-passin", "pass:" + PASSPHRASE.decode(), "-pubout", "-outform", "DER")
        with open(os.path.join(cls.dir, "key.txt"), "w") as key_file:
            key_file.write(der.hex() + "\n")
        message = subprocess.run([WRITER, "-k" + os.path.join(cls.dir, "key.txt")], input=b"Meet me at noon.",
                                 capture_output=True, check=True).stdout
        cls.message = os.path.join(cls.dir, "message")
        with open(cls.message, "wb") as message_file:
            message_file.write(message)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def open_with(self, typed):
        term = Terminal([OPENER, "-k" + self.key, self.message], self.dir)
        try:
            term.read_until(("Passphrase for '%s': " % self.key).encode())
            term.type(typed + b"\n")
            status, out = term.finish()
            return status, out, term.seen.decode(), term.echoes()
        finally:
            term.close()

    def test_right_passphrase_opens(self):
        status, out, seen, echoes = self.open_with(PASSPHRASE)
        self.assertEqual(status, 0, seen)
        self.assertEqual(out, b"Meet me at noon. ")
        self.assertEqual(seen, "Passphrase for '%s': \r\n" % self.key)
        self.assertTrue(echoes)

    def test_wrong_passphrase_is_one_line(self):
        status, out, seen, echoes = self.open_with(b"wrong")
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        self.assertNotIn("wrong\r", seen)
        self.assertTrue(seen.endswith(": wrong passphrase for the private key in '%s'\r\n" % self.key), seen)
        self.assertTrue(echoes)

    def test_interrupt_at_the_prompt_brings_echo_back(self):
        term = Terminal([OPENER, "-k" + self.key, self.message], self.dir)
        try:
            term.read_until(b"Passphrase for ")
            time.sleep(0.2)
            self.assertFalse(term.echoes())
            term.type(b"\x03")
            status, out = term.finish()
            self.assertEqual(status, -signal.SIGINT)
            self.assertEqual(out, b"")
            self.assertTrue(term.echoes())
        finally:
            term.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
