#!/usr/bin/env python3
"""scripts/check-layers against a small source tree (tests/testdata/layers):
the tree as it is passes; each case below makes one change to a copy of it,
and the check must name each fault it makes, word for word, and fail.

Usage: layers_test.py CHECK_LAYERS TREE
"""
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK, TREE = sys.argv[1:3]
GUIDE_FAULT = "docs/contributing.md: does not show src/LAYERS as it is (scripts/check-layers --markdown writes the table)"


def append(name, text):
    def change(root):
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        with open(root / name, "a") as file:
            file.write(text)
    return change


def replace(name, old, new):
    def change(root):
        path = root / name
        text = path.read_text()
        if old not in text:
            raise AssertionError(f"{name} holds no {old!r}")
        path.write_text(text.replace(old, new, 1))
    return change


def remove(name):
    return lambda root: shutil.rmtree(root / name)


# (what the change is, the change, the check's output line by line)
CASES = [
    ("a program includes another program's header",
     append("src/alpha/alpha.cpp", '#include "beta/beta.h"\n'),
     ["src/alpha/alpha.cpp:8: alpha includes beta/beta.h: a program includes another program's files"]),
    ("a shared module includes a program's header",
     append("src/util/util.h", '#include "alpha/alpha.h"\n'),
     ["src/util/util.h:6: util includes alpha/alpha.h: a shared module includes a program's files"]),
    ("a shared module includes one its row does not name",
     append("src/base/base.h", '#include "util/util.h"\n'),
     ["src/base/base.h:4: base includes util/util.h: src/LAYERS does not let base include util"]),
    ("a program includes, in angle brackets, a module its row does not name",
     append("src/beta/beta.cpp", "#include <util/util.h>\n"),
     ["src/beta/beta.cpp:6: beta includes util/util.h: src/LAYERS does not let beta include util"]),
    ("includes not written from src/",
     append("src/alpha/alpha.cpp", '#include "alpha.h"\n#include "../beta/beta.h"\n#include "alpha/../beta/beta.h"\n'),
     ['src/alpha/alpha.cpp:8: "alpha.h" is not a path from src/ ("FOLDER/FILE.h")',
      'src/alpha/alpha.cpp:9: "../beta/beta.h" is not a path from src/ ("FOLDER/FILE.h")',
      'src/alpha/alpha.cpp:10: "alpha/../beta/beta.h" is not a path from src/ ("FOLDER/FILE.h")']),
    ("a header in a subfolder is its top folder's",
     append("src/util/util.cpp", '#include "beta/parts/part.h"\n'),
     ["src/util/util.cpp:4: util includes beta/parts/part.h: a shared module includes a program's files"]),
    ("a folder the table does not list",
     append("src/gamma/gamma.h", "#pragma once\n"),
     ["src/gamma: a folder src/LAYERS does not list"]),
    ("a program's library linked into another program's",
     append("src/beta/CMakeLists.txt", "target_link_libraries(beta_core PUBLIC alpha_core)\n"),
     ["src/beta/CMakeLists.txt:4: beta_core links alpha_core, which holds program alpha's code"]),
    ("a program's library linked into a shared one",
     append("src/CMakeLists.txt", "target_link_libraries(fake_shared PRIVATE beta_core)\n"),
     ["src/CMakeLists.txt:9: fake_shared links beta_core, which holds program beta's code"]),
    ("a program built with another program's library",
     replace("src/alpha/CMakeLists.txt", "LIBRARIES alpha_core", "LIBRARIES alpha_core beta_core"),
     ["src/alpha/CMakeLists.txt:3: alpha links beta_core, which holds program beta's code"]),
    ("an allowance no file uses",
     replace("src/beta/beta.cpp", '#include "base/base.h"\n', ""),
     ["src/LAYERS:5: beta may include base, but no file of beta does"]),
    ("a row for a folder that is gone",
     remove("src/beta"),
     ["src/LAYERS:5: beta: no such folder in src/",
      "src/LAYERS:5: beta may include base, but no file of beta does"]),
    ("a shared module allowed a program",
     replace("src/LAYERS", "util    shared   base", "util    shared   base alpha"),
     ["src/LAYERS:3: util may include alpha, a program: only shared modules may be included",
      "src/LAYERS: a circle of includes: util -> alpha -> util",
      "src/LAYERS:3: util may include alpha, but no file of util does",
      GUIDE_FAULT]),
    ("allowances in a circle",
     replace("src/LAYERS", "base    shared", "base    shared   util"),
     ["src/LAYERS: a circle of includes: base -> util -> base",
      "src/LAYERS:2: base may include util, but no file of base does",
      GUIDE_FAULT]),
    ("an allowance of a folder the table does not list",
     replace("src/LAYERS", "beta    program  base", "beta    program  base delta"),
     ["src/LAYERS:5: beta may include delta, which the table does not list",
      "src/LAYERS:5: beta may include delta, but no file of beta does",
      GUIDE_FAULT]),
    ("a line of another shape",
     append("src/LAYERS", "gamma   library\n"),
     ["src/LAYERS:6: not a line of the table (FOLDER shared|program [FOLDER...])"]),
    ("a folder twice",
     append("src/LAYERS", "beta    program  base\n"),
     ["src/LAYERS:6: beta is in the table twice"]),
    ("a guide whose table is not the table",
     replace("docs/contributing.md", "| `src/beta` | program | `base` |", "| `src/beta` | program | `base`, `util` |"),
     [GUIDE_FAULT]),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, str(root)], capture_output=True, text=True, timeout=60)


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = Path(self.folder.name) / "tree"
        shutil.copytree(TREE, self.root)

    def tearDown(self):
        self.folder.cleanup()

    def test_tree_as_it_is_passes(self):
        result = run_check(self.root)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_each_fault_is_named(self):
        for name, change, expected in CASES:
            with self.subTest(name):
                shutil.rmtree(self.root)
                shutil.copytree(TREE, self.root)
                change(self.root)
                result = run_check(self.root)
                self.assertEqual(result.stdout.splitlines(), expected)
                self.assertEqual((result.returncode, result.stderr), (1, ""))

    def test_markdown_is_the_guide_table(self):
        result = subprocess.run([sys.executable, CHECK, "--markdown", str(self.root)],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.splitlines(), [
            "| folder | kind | may include |",
            "|---|---|---|",
            "| `src/base` | shared module | nothing |",
            "| `src/util` | shared module | `base` |",
            "| `src/alpha` | program | `util` |",
            "| `src/beta` | program | `base` |",
        ])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
