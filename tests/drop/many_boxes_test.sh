#!/usr/bin/env bash
# scrivlet-drop keeping many conversations at once, run as a web server runs
# a CGI program, 50 requests at a time: COUNT conversations started, each
# read back by its own worker as the others start theirs, then all read back
# again. None is lost and none is mixed with another: each read answers its
# own wrapped key and one acknowledgement, which opens with its own reply
# key (four keys, taken in turn, so that boxes made side by side have
# different ones), is no other box's and is the same when read again; every message is delivered once;
# the boxes' folder holds the boxes and nothing else.
#   many_boxes_test.sh DROP SCRIVLET SCRIVLET_OPEN KEYS_DIR SANITIZED COUNT
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
drop="$(realpath "$1")" scrivlet_open="$(realpath "$3")" sanitized="$5" count="$6"
# shellcheck source=../support/drop_env.sh
source "$here/../support/drop_env.sh"
drop_env_init "$2" "$4"
trap 'rm -rf "$WORK"' EXIT
state="$WORK/state"
mkdir -m 700 "$state"
settings="$WORK/drop.conf"
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $WORK/mail" "state = $state" "work = off" \
  "per-hour = 100000"

SECONDS=0
python3 - "$drop" "$settings" "$SCRIVLET" "$scrivlet_open" "$DROP_KEYS" "$WORK" "$count" "$sanitized" <<'PY' || FAILURES=1
import base64, concurrent.futures, hashlib, json, os, re, secrets, subprocess, sys, time, urllib.parse

drop, settings, scrivlet, scrivlet_open, keys, work, count, sanitized = sys.argv[1:]
count = int(count)
reply_keys = ["rsa2048", "rsa2048-second", "rsa3072", "rsa4096"]
reply_lines = {name: "Key:reply:" + open(f"{keys}/{name}.hex").read().strip() for name in reply_keys}
drop_key = open(f"{work}/drop-key.txt").read().strip()
limits = [] if sanitized == "ON" else ["prlimit", "--as=268435456", "--cpu=10", "--"]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, file=sys.stderr)


def sha256_hex(text):
    return hashlib.sha256(text.encode()).hexdigest()


def post(fields):
    body = urllib.parse.urlencode(fields).encode()
    env = {"REQUEST_METHOD": "POST", "CONTENT_LENGTH": str(len(body)), "SCRIVLET_DROP_CONFIG": settings,
           "HTTP_ACCEPT": "application/json"}
    done = subprocess.run(limits + [drop], input=body, env=env, capture_output=True)
    head, _, answer = done.stdout.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode(), answer.decode(), done.stderr.decode()


class Conversation:
    def __init__(self, number):
        self.number = number
        self.box = secrets.token_hex(16)
        self.read = secrets.token_hex(32)
        self.token = secrets.token_hex(32)
        self.key_name = reply_keys[number % len(reply_keys)]
        # A wrapped key of the drop's form, each box's its own.
        lines = base64.b64encode(secrets.token_bytes(96)).decode()
        self.wrapped = ("-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + lines[:64] + "\n" + lines[64:] +
                        "\n-----END ENCRYPTED PRIVATE KEY-----\n")
        self.text = f"tip number {number} of {count}"
        self.message = subprocess.run([scrivlet, "-k", f"{work}/drop-key.txt"], input=self.text.encode(),
                                      capture_output=True, check=True).stdout.decode()

    def start(self):
        return post([("message", self.message), ("box", self.box), ("box-read", sha256_hex(self.read)),
                     ("box-token", sha256_hex(self.token)), ("box-key", self.wrapped),
                     ("box-public", reply_lines[self.key_name])])

    # The acknowledgement read back, or None after saying what was wrong;
    # opened with the box's reply key when `opens`.
    def read_back(self, when, opens=True):
        status, answer, err = post([("box", self.box), ("read", self.read)])
        if status != "Status: 200 OK":
            return fail(f"{when} {self.number}: {status} {answer} {err}")
        got = json.loads(answer)
        if got["key"] != self.wrapped:
            return fail(f"{when} {self.number}: another box's key")
        if len(got["replies"]) != 1:
            return fail(f"{when} {self.number}: {len(got['replies'])} replies")
        acknowledgement = got["replies"][0]["message"]
        if not opens:
            return acknowledgement
        opened = subprocess.run([scrivlet_open, "-k", f"{keys}/{self.key_name}.pem"],
                                input=acknowledgement.encode(), capture_output=True)
        if opened.returncode != 0 or not re.fullmatch(
                rb"Received on \d{4}-\d\d-\d\d at \d\d:\d\d UTC\.", opened.stdout):
            return fail(f"{when} {self.number}: the acknowledgement does not open with its key: "
                        f"{opened.stdout!r} {opened.stderr!r}")
        return acknowledgement

    def start_and_read(self):
        status, answer, err = self.start()
        if (status, answer) != ("Status: 200 OK", '{"sent":true,"text":"Sent."}\n'):
            return fail(f"start {self.number}: {status} {answer} {err}")
        return self.read_back("read by its worker")


with concurrent.futures.ThreadPoolExecutor(50) as pool:
    conversations = list(pool.map(Conversation, range(count)))
    begun = time.monotonic()
    first = list(pool.map(Conversation.start_and_read, conversations))
    print(f"started and read by their workers: {time.monotonic() - begun:.1f} s")
    again = list(pool.map(lambda c: c.read_back("read again", opens=False), conversations))
    print(f"read again: {time.monotonic() - begun:.1f} s")

if first != again:
    fail("an acknowledgement read again is not the one its worker read")
if len(set(first)) != count:
    fail(f"{count - len(set(first))} acknowledgements are another box's too")
boxes = sorted(os.listdir(f"{work}/state/boxes"))
if boxes != sorted(c.box for c in conversations):
    fail(f"the boxes' folder holds {len(boxes)} entries: "
         f"{sorted(set(boxes) - set(c.box for c in conversations))[:5]}")
delivered = sorted(open(f"{work}/mail/new/{name}").read() for name in os.listdir(f"{work}/mail/new"))
if delivered != sorted(c.message for c in conversations):
    fail(f"{len(delivered)} messages delivered, not each of the {count} once")
print(f"{count} conversations started and read back twice, 50 at a time: {len(failures)} failures")
sys.exit(1 if failures else 0)
PY
echo "took $SECONDS s"
echo "$FAILURES failures"
((FAILURES == 0))
