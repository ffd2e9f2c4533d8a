#!/usr/bin/env python3
"""A message with a 64 MiB file: written as a container by the programs'
writer, encrypted by scrivlet, opened by scrivlet-open --to. The file comes
out byte for byte, and the opener holds the message once: its peak
memory (GNU time's) is the message's size and a few MiB, alone and with
--to: nothing per file.

    large_file_test.py MIME_TOOL SCRIVLET SCRIVLET_OPEN KEYS
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

from opener_runs import BASE_KIB, MEMORY_BOUNDED, encrypt, run_measured

MIME_TOOL, SCRIVLET, SCRIVLET_OPEN, KEYS = sys.argv[1:5]
KEY = os.path.join(KEYS, "rsa2048.pem")
FILE_SIZE = 64 << 20


def digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


class LargeFile(unittest.TestCase):
    def test_a_64_mib_file_opens_with_bounded_memory(self):
        with tempfile.TemporaryDirectory() as folder:
            data = os.path.join(folder, "large.bin")
            with open(data, "wb") as out:
                for _ in range(FILE_SIZE >> 20):
                    out.write(os.urandom(1 << 20))
            text = os.path.join(folder, "text")
            with open(text, "wb") as out:
                out.write(b"The file you asked for.\r\n")
            container = subprocess.run([MIME_TOOL, "write", "-", text, "large.bin", "application/zip", data],
                                       capture_output=True, check=True).stdout
            message = encrypt(SCRIVLET, KEYS, folder, container)
            del container
            size_kib = os.path.getsize(message) // 1024

            status, out, err, single_peak = run_measured([SCRIVLET_OPEN, "-k" + KEY, message], folder)
            self.assertEqual((status, out), (0, b"The file you asked for.\r\n"), err)
            status, out, err, to_peak = run_measured([SCRIVLET_OPEN, "-k" + KEY, "--to", "texts", message], folder)
            self.assertEqual(status, 0, err)
            texts = os.path.join(folder, "texts")
            saved_folder = [name for name in os.listdir(texts) if name.endswith("-files")]
            self.assertEqual(len(saved_folder), 1)
            saved = os.path.join(texts, saved_folder[0], "large.bin")
            self.assertEqual(digest(saved), digest(data))
            print(f"message {size_kib} KiB; peak RSS {single_peak} KiB opened alone, {to_peak} KiB with --to")
            if MEMORY_BOUNDED:
                self.assertLess(single_peak, BASE_KIB + size_kib)
                self.assertLess(to_peak, BASE_KIB + size_kib)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
