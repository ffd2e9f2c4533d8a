#!/usr/bin/env python3
"""The MIME container of a message with files, written and read by the
programs (mime_tool) and by the pages' module (mime_tool.mjs under node):
both writers write the same bytes, each reader reads both to the files
given, and Python's email package, which neither side wrote, reads them to
the same parts.

    container_agreement_test.py MIME_TOOL NODE MIME_TOOL_MJS
"""
import email
import email.policy
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

MIME_TOOL, NODE, MIME_TOOL_MJS = sys.argv[1:4]
BOUNDARY = "boundary-0123456789abcdef0123456789abcdef"

TEXT = "Hello,\r\nhere are the papers: Gr\u00fc\u00dfe, \u20ac.\r\n\r\nReply-Box: 0123\n"
rng = random.Random(28)
FILES = [
    ("memo.txt", "text/plain", b"line 1\r\nline 2\n--not a boundary\r\n"),
    ("Gr\u00fc\u00dfe \u20acuro; \"quoted\" 100%.pdf", "application/pdf",
     bytes(rng.randrange(256) for _ in range(100_000)) + b"\r\n--\r\n\r--\n"),
    ("empty", "", b""),
    ("photo.JPG", "Image/JPEG", b"\xff\xd8\xff\xe0 not really"),
    ("bad type", "text/html; charset=evil\r\nX-Injected: 1", b"<p>"),
    ("two\nlines.txt", "text/plain", b"ends with a line end\r\n"),
]
WRITTEN_TYPES = ["text/plain", "application/pdf", "application/octet-stream", "image/jpeg",
                 "application/octet-stream", "text/plain"]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


class Tools:
    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "text"), "w", encoding="utf-8", newline="") as out:
            out.write(TEXT)
        self.file_args = []
        for i, (name, kind, data) in enumerate(FILES):
            path = os.path.join(folder, f"in-{i}")
            with open(path, "wb") as out:
                out.write(data)
            self.file_args += [name, kind, path]

    def writers(self):
        return {"programs": [MIME_TOOL], "pages": [NODE, MIME_TOOL_MJS]}

    def write(self, writer, boundary, files=None):
        args = self.writers()[writer] + ["write", boundary, os.path.join(self.folder, "text")]
        return run(args + (self.file_args if files is None else files))

    def read(self, reader, data, tag):
        container = os.path.join(self.folder, f"container-{tag}")
        with open(container, "wb") as out:
            out.write(data)
        out_folder = os.path.join(self.folder, f"read-{tag}")
        os.makedirs(out_folder, exist_ok=True)
        result = run(self.writers()[reader] + ["read", container, out_folder])
        return result, out_folder


def read_folder(folder):
    with open(os.path.join(folder, "text"), "rb") as f:
        text = f.read()
    files = []
    with open(os.path.join(folder, "files")) as f:
        for i, line in enumerate(f.read().splitlines()):
            name_hex, kind = line.split(" ")
            with open(os.path.join(folder, f"file-{i + 1}"), "rb") as data:
                files.append((bytes.fromhex(name_hex).decode("utf-8"), kind, data.read()))
    return text, files


def email_parts(container):
    message = email.message_from_bytes(container, policy=email.policy.default)
    parts = list(message.iter_parts())
    defects = [d for part in [message] + parts for d in part.defects]
    text = parts[0].get_payload(decode=True)
    files = [(p.get_filename(), p.get_content_type(), p.get_payload(decode=True)) for p in parts[1:]]
    return message, parts[0], text, files, defects


EXPECTED_FILES = [(name, kind, data) for (name, _, data), kind in zip(FILES, WRITTEN_TYPES)]


class Agreement(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tools = Tools(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    def written(self, writer, boundary=BOUNDARY):
        result = self.tools.write(writer, boundary)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_both_writers_write_the_same_bytes(self):
        self.assertEqual(self.written("programs"), self.written("pages"))

    def test_the_bytes_are_the_documented_layout(self):
        empty = os.path.join(self.dir.name, "in-2")
        result = self.tools.write("programs", "=_b", ["a b\u00e9.txt", "text/plain", empty])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, (
            'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="=_b"\r\n\r\n'
            "--=_b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: binary\r\n\r\n"
            + TEXT +
            "\r\n--=_b\r\nContent-Type: text/plain\r\n"
            "Content-Disposition: attachment; filename*=UTF-8''a%20b%C3%A9.txt\r\n"
            "Content-Transfer-Encoding: binary\r\n\r\n"
            "\r\n--=_b--\r\n").encode("utf-8"))

    def test_each_reader_reads_each_writer(self):
        for writer in ("programs", "pages"):
            container = self.written(writer)
            for reader in ("programs", "pages"):
                with self.subTest(writer=writer, reader=reader):
                    result, folder = self.tools.read(reader, container, f"{writer}-{reader}")
                    self.assertEqual(result.returncode, 0, result.stderr)
                    text, files = read_folder(folder)
                    self.assertEqual(text, TEXT.encode("utf-8"))
                    self.assertEqual(files, EXPECTED_FILES)

    def test_python_email_reads_both_to_the_same_parts(self):
        for writer in ("programs", "pages"):
            for boundary in (BOUNDARY, "-"):
                with self.subTest(writer=writer, boundary=boundary):
                    container = self.written(writer, boundary)
                    message, first, text, files, defects = email_parts(container)
                    self.assertEqual(defects, [])
                    self.assertEqual(message["MIME-Version"], "1.0")
                    self.assertEqual(message.get_content_type(), "multipart/mixed")
                    self.assertEqual(first.get_content_type(), "text/plain")
                    self.assertEqual(first.get_content_charset(), "utf-8")
                    self.assertEqual(text, TEXT.encode("utf-8"))
                    self.assertEqual(files, EXPECTED_FILES)
                    for part in message.iter_parts():
                        self.assertEqual(part["Content-Transfer-Encoding"], "binary")
                    if boundary == "-":
                        self.assertRegex(message.get_boundary(), r"^boundary-[0-9a-f]{32}$")

    def test_fresh_boundaries_differ(self):
        boundaries = set()
        for writer in ("programs", "pages"):
            for _ in range(2):
                boundaries.add(re.search(rb'boundary="([^"]+)"', self.written(writer, "-")).group(1))
        self.assertEqual(len(boundaries), 4)

    def test_a_boundary_found_in_a_file_is_refused_by_both(self):
        inside = FILES[1][2][50_000:50_020].hex()
        # The boundary must be text; a file that holds it is made for this.
        path = os.path.join(self.dir.name, "holds-boundary")
        with open(path, "wb") as out:
            out.write(b"before boundary-" + inside.encode() + b" after")
        for writer in ("programs", "pages"):
            with self.subTest(writer=writer):
                result = self.tools.write(writer, "boundary-" + inside, ["x", "text/plain", path])
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, b"the boundary occurs in the text or a file\n")

    def test_a_thousand_files_are_refused_by_both(self):
        empty = os.path.join(self.dir.name, "in-2")
        for writer in ("programs", "pages"):
            with self.subTest(writer=writer):
                self.assertEqual(self.tools.write(writer, BOUNDARY, ["f", "", empty] * 999).returncode, 0)
                result = self.tools.write(writer, BOUNDARY, ["f", "", empty] * 1000)
                self.assertEqual((result.returncode, result.stderr), (2, b"more than 999 files\n"))

    def test_a_name_past_the_header_bound_is_refused_by_both(self):
        empty = os.path.join(self.dir.name, "in-2")
        for writer in ("programs", "pages"):
            with self.subTest(writer=writer):
                result = self.tools.write(writer, BOUNDARY, ["\u00e9" * 3000, "", empty])
                self.assertEqual((result.returncode, result.stderr), (2, b"a file's name is too long\n"))



def document(body, boundary="b"):
    return (f'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="{boundary}"\r\n\r\n'
            ).encode() + body


def part(name, data):
    return (f"--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"{name}\"\r\n\r\n"
            ).encode() + data + b"\r\n"


def nested(depth):
    head = b"".join(f'--b{i}\r\nContent-Type: multipart/mixed; boundary="b{i + 1}"\r\n\r\n'.encode()
                    for i in range(depth))
    tail = b"".join(f"\r\n--b{i}--\r\n".encode() for i in reversed(range(depth)))
    return (b'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b0"\r\n\r\n' + head +
            f"--b{depth}\r\n\r\ntext\r\n--b{depth}--".encode() + tail)


# Containers that do not read: the same reason from both readers.
REFUSED = [
    ("no closing line", document(b"--b\r\n\r\ntext\r\n" + part("a", b"x")),
     'it ends without its closing boundary line "--b--"'),
    ("no boundary line", document(b"text without parts\r\n"), 'its boundary line "--b" never comes'),
    ("long boundary", document(b"--" + b"x" * 71 + b"--\r\n", "x" * 71),
     "its boundary is no boundary MIME allows (1 to 70 letters, digits and punctuation)"),
    ("no multipart", b"MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\ntext", "it is no multipart document"),
    ("too many parts", document(b"--b\r\n\r\ntext\r\n" + part("a", b"x") * 1000 + b"--b--\r\n"),
     "it holds more than 1000 parts"),
    ("nested nine deep", nested(8), "its parts nest deeper than 8 levels"),
    ("long part header", document(b"--b\r\nX-Long: " + b"h" * 16384 + b"\r\n\r\ntext\r\n--b--\r\n"),
     "the header of its part 1 runs past 16384 bytes"),
    ("header line no field", document(b"--b\r\nno field\r\n\r\ntext\r\n--b--\r\n"), "its part 1 has no header"),
]


class Refusals(unittest.TestCase):
    def test_both_readers_refuse_alike(self):
        with tempfile.TemporaryDirectory() as folder:
            tools = Tools(folder)
            for i, (label, container, reason) in enumerate(REFUSED):
                for reader in ("programs", "pages"):
                    with self.subTest(case=label, reader=reader):
                        result, _ = tools.read(reader, container, f"{i}-{reader}")
                        self.assertEqual((result.returncode, result.stderr), (2, reason.encode() + b"\n"))

    def test_nested_and_encoded_parts_read_alike(self):
        seed = os.path.join(os.path.dirname(__file__), "../../fuzz/corpus/mime_container/nested-encoded")
        with open(seed, "rb") as f, tempfile.TemporaryDirectory() as folder:
            container = f.read()
            tools = Tools(folder)
            read = []
            for reader in ("programs", "pages"):
                result, out = tools.read(reader, container, f"seed-{reader}")
                self.assertEqual(result.returncode, 0, result.stderr)
                read.append(read_folder(out))
            self.assertEqual(read[0], (b"text", [("../x.png", "image/png", b"hello"),
                                                 ("q.txt", "text/plain", b"a=bc")]))
            self.assertEqual(read[1], read[0])

    def test_nesting_to_the_bound_reads(self):
        with tempfile.TemporaryDirectory() as folder:
            tools = Tools(folder)
            for reader in ("programs", "pages"):
                result, out = tools.read(reader, nested(7), f"nested-{reader}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read_folder(out), (b"text", []))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
