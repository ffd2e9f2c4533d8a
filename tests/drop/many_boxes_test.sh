#!/usr/bin/env bash
# scrivlet-drop keeping many conversations at once, run as a web server runs
# a CGI program, 50 requests at a time: COUNT conversations started, each
# read back by its own worker while the others start theirs. None is lost
# and none is mixed with another: each read answers its own wrapped key and
# one acknowledgement, which opens with its own reply key (four keys, taken
# in turn, so that boxes made side by side have different ones) and is no
# other box's; once all are made each box still holds what its worker
# read; every message is delivered as often as it was sent; the boxes'
# folder holds the boxes and nothing else.
#   many_boxes_test.sh DROP SCRIVLET SCRIVLET_OPEN KEYS_DIR SANITIZED COUNT
set -euo pipefail
# Run by root, the state folder and the maildir are on a tmpfs of a mount
# namespace of the test's own: on this disk, flushing and then removing
# thousands of files takes longer than the test itself.
if ((EUID == 0)) && [[ -z ${DROP_TEST_NAMESPACE:-} ]] && unshare -m --propagation private true 2>/dev/null; then
  exec env DROP_TEST_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
fi
here="$(cd "$(dirname "$0")" && pwd)"
drop="$(realpath "$1")" scrivlet_open="$(realpath "$3")" sanitized="$5" count="$6"
# shellcheck source=../support/drop_env.sh
source "$here/../support/drop_env.sh"
drop_env_init "$2" "$4"
trap 'umount "$WORK/disk" 2>/dev/null || true; rm -rf "$WORK"' EXIT
mkdir -m 711 "$WORK/disk"
if [[ -n ${DROP_TEST_NAMESPACE:-} ]]; then mount -t tmpfs -o size=256m,mode=0711 tmpfs "$WORK/disk"; fi
state="$WORK/disk/state"
mkdir -m 700 "$state"
settings="$WORK/drop.conf"
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $WORK/disk/mail" "state = $state" "work = off" \
  "per-hour = 100000"

SECONDS=0
python3 - "$drop" "$settings" "$SCRIVLET" "$scrivlet_open" "$DROP_KEYS" "$WORK" "$count" "$sanitized" <<'PY' || FAILURES=1
import base64, collections, concurrent.futures, hashlib, json, os, re, secrets, subprocess, sys, time
import urllib.parse

drop, settings, scrivlet, scrivlet_open, keys, work, count, sanitized = sys.argv[1:]
count = int(count)
reply_keys = ["rsa2048", "rsa2048-second", "rsa3072", "rsa4096"]
reply_lines = {name: "Key:reply:" + open(f"{keys}/{name}.hex").read().strip() for name in reply_keys}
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


# Messages from the real writer, each sent by every 50th conversation.
def written(number):
    return subprocess.run([scrivlet, "-k", f"{work}/drop-key.txt"], input=f"tip {number}".encode(),
                          capture_output=True, check=True).stdout.decode()


class Conversation:
    def __init__(self, number, message):
        self.number = number
        self.box = secrets.token_hex(16)
        self.read = secrets.token_hex(32)
        self.token = secrets.token_hex(32)
        self.key_name = reply_keys[number % len(reply_keys)]
        # A wrapped key of the drop's form, each box's its own.
        lines = base64.b64encode(secrets.token_bytes(96)).decode()
        self.wrapped = ("-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + lines[:64] + "\n" + lines[64:] +
                        "\n-----END ENCRYPTED PRIVATE KEY-----\n")
        self.message = message
        self.acknowledgement = None

    def start_and_read(self):
        status, answer, err = post([("message", self.message), ("box", self.box),
                                    ("box-read", sha256_hex(self.read)), ("box-token", sha256_hex(self.token)),
                                    ("box-key", self.wrapped), ("box-public", reply_lines[self.key_name])])
        if (status, answer) != ("Status: 200 OK", '{"sent":true,"text":"Sent."}\n'):
            return fail(f"start {self.number}: {status} {answer} {err}")
        status, answer, err = post([("box", self.box), ("read", self.read)])
        if status != "Status: 200 OK":
            return fail(f"read {self.number}: {status} {answer} {err}")
        got = json.loads(answer)
        if got["key"] != self.wrapped:
            return fail(f"read {self.number}: another box's key")
        if len(got["replies"]) != 1:
            return fail(f"read {self.number}: {len(got['replies'])} replies")
        self.acknowledgement = got["replies"][0]["message"]


begun = time.monotonic()
with concurrent.futures.ThreadPoolExecutor(50) as pool:
    messages = list(pool.map(written, range(min(count, 50))))
    conversations = [Conversation(number, messages[number % len(messages)]) for number in range(count)]
    list(pool.map(Conversation.start_and_read, conversations))
print(f"started and read back: {time.monotonic() - begun:.1f} s")

# Once all are made, each box holds what its worker read, and nothing else
# is in the boxes' folder.
boxes = f"{work}/disk/state/boxes"
if sorted(os.listdir(boxes)) != sorted(c.box for c in conversations):
    fail(f"the boxes' folder holds {len(os.listdir(boxes))} entries, not the {count} boxes")
for c in conversations:
    held = {name: open(f"{boxes}/{c.box}/{name}").read() for name in ["key", "public", "reply-1"]
            if os.path.exists(f"{boxes}/{c.box}/{name}")}
    if held != {"key": c.wrapped, "public": reply_lines[c.key_name] + "\n", "reply-1": c.acknowledgement}:
        fail(f"box {c.number} holds another box's files, or lost some: {sorted(held)}")
acknowledgements = [c.acknowledgement for c in conversations]
if len(set(acknowledgements)) != count:
    fail(f"{count - len(set(acknowledgements))} acknowledgements are another box's too")

# Each acknowledgement opens with its own box's reply key, one opener a key.
def open_acknowledgements(name):
    folder = f"{work}/acknowledgements/{name}"
    os.makedirs(folder + "/opened")
    inputs = []
    for c in conversations:
        if c.key_name == name and c.acknowledgement is not None:
            inputs.append(f"{folder}/{c.number}")
            open(inputs[-1], "w").write(c.acknowledgement)
    opened = subprocess.run([scrivlet_open, "-k", f"{keys}/{name}.pem", "--all", "--to", folder + "/opened"] +
                            inputs, capture_output=True, text=True)
    saved = dict(re.findall(r"^\S+: (\S+) #1: written \S+, \d+ bytes, saved as (\S+)$", opened.stderr, re.M))
    if opened.returncode != 0 or sorted(saved) != sorted(inputs):
        fail(f"acknowledgements for {name}: {len(inputs) - len(saved)} do not open: {opened.stderr[-500:]}")
    for path in saved.values():
        if not re.fullmatch(r"Received on \d{4}-\d\d-\d\d at \d\d:\d\d UTC\.", open(path).read()):
            fail(f"acknowledgement for {name}: {open(path).read()!r}")


with concurrent.futures.ThreadPoolExecutor(len(reply_keys)) as pool:
    list(pool.map(open_acknowledgements, reply_keys))
print(f"acknowledgements opened: {time.monotonic() - begun:.1f} s")

sent = collections.Counter(c.message for c in conversations)
mail = f"{work}/disk/mail/new"
delivered = collections.Counter(open(f"{mail}/{name}").read() for name in os.listdir(mail))
if delivered != sent:
    fail(f"{sum(delivered.values())} messages delivered, not each as often as it was sent ({count})")
print(f"{count} conversations started and read back, 50 at a time: {len(failures)} failures")
sys.exit(1 if failures else 0)
PY
echo "took $SECONDS s"
echo "$FAILURES failures"
((FAILURES == 0))
