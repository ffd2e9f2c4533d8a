"""What the tests of messages with files share: a message written by
scrivlet for the test key, and a program run with its peak memory."""
import os
import subprocess
import tempfile

# What the opener may hold beyond the message: its code, its libraries and
# the private key's work, in KiB.
BASE_KIB = 8 * 1024
# Under the sanitizers a program's memory is its shadow's too: its peak is
# measured and shown, but holds no bound.
MEMORY_BOUNDED = os.environ.get("SCRIVLET_SANITIZED") != "1"


def encrypt(scrivlet, keys, folder, text):
    """The message scrivlet writes of `text` (bytes) for the key rsa2048,
    as the file FOLDER/message."""
    key_line = os.path.join(folder, "key.txt")
    with open(os.path.join(keys, "rsa2048.hex")) as hex_file, open(key_line, "w") as out:
        out.write("Key:alice:" + hex_file.read().strip() + "\n")
    message = os.path.join(folder, "message")
    with open(message, "wb") as out:
        subprocess.run([scrivlet, "-k" + key_line], input=text, stdout=out, check=True)
    return message


def run_measured(args, cwd):
    """Runs `args` with no input; returns (status, stdout, stderr, peak RSS
    in KiB). GNU time measures it: a child of this process would count the
    pages it shares with it before its exec."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as peak:
        status = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] + args, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode
        out.seek(0)
        err.seek(0)
        return status, out.read(), err.read(), int(peak.read())
