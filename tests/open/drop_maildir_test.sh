#!/usr/bin/env bash
# What a recipient on the drop's server does: ten messages reach the drop
# (five written in the browser and posted as "message", five posted as text
# for the drop to encrypt) and one arrives damaged; a single scrivlet-open
# --maildir --to, typed on a terminal, asks for the protected key's
# passphrase once, writes ten files of exactly the texts sent, mode 0600,
# moves those ten messages to cur/ and leaves the damaged one in new/ with
# its reason. The command is the recipient's guide's, for "A shell user on
# the server", with the test's maildir for the guide's. Run by root, the
# drop shares the maildir with a group ("group" in its settings) and the recipient is an
# ordinary account in it. Then the guide's command for "A mail user" opens
# the same messages as saved mails, as written.
#   drop_maildir_test.sh DROP SCRIVLET SCRIVLET_OPEN KEYS_DIR GUIDE
set -euo pipefail
drop="$(realpath "$1")" scrivlet="$(realpath "$2")" opener="$(realpath "$3")" keys="$(realpath "$4")"
guide="$(realpath "$5")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 711 "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

passphrase="correct horse battery"
mkdir "$work/desk"
openssl pkey -in "$keys/rsa2048.pem" -aes256 -passout pass:"$passphrase" -out "$work/desk/tips.pem"
printf 'Key:desk:%s\n' "$(tr -d '\r\n' <"$keys/rsa2048.hex")" >"$work/desk.key"
chmod 644 "$work/desk.key"
maildir="$work/drop/maildir"
settings=("key = $work/desk.key" "deliver = maildir $maildir" "state = $work/state" "per-hour = 1000")
recipient=()
if ((EUID == 0)); then
  # A group and an account that exist only as numbers: nothing is added to
  # the system's lists.
  settings+=("group = 4242")
  recipient=(setpriv --reuid=4243 --regid=4243 --groups=4242 --)
  chown 4243:4243 "$work/desk" "$work/desk/tips.pem"
fi
printf '%s\n' "${settings[@]}" >"$work/drop.conf"
mkdir -m 700 "$work/state"

post() {
  local body="$1" length
  length="$(stat -c %s "$body")"
  env -i REQUEST_METHOD=POST CONTENT_LENGTH="$length" SCRIVLET_DROP_CONFIG="$work/drop.conf" \
    HTTP_ACCEPT=application/json "$drop" <"$body"
}

# Odd ones written as the page's script writes them, even ones as text.
mkdir "$work/sent"
for i in $(seq 1 10); do
  printf 'Tip %s of ten: the ledger is in the blue binder, page %s.\nÉtienne knows — ask him before Friday.\n' \
    "$i" "$((i * 7))" >"$work/sent/$i.txt"
  ((i % 2 == 0)) || "$scrivlet" -k "$work/desk.key" <"$work/sent/$i.txt" >"$work/sent/$i.msg"
done
python3 - "$work/sent" <<'PY'
import os, sys, urllib.parse
for i in range(1, 11):
    path = os.path.join(sys.argv[1], str(i))
    field, source = ("message", path + ".msg") if i % 2 else ("data", path + ".txt")
    with open(path + ".form", "w") as form:
        form.write(urllib.parse.urlencode([(field, open(source, "rb").read())]))
PY
for i in $(seq 1 10); do
  answer="$(post "$work/sent/$i.form" | sed '1,/^\r$/d')"
  [[ "$answer" == '{"sent":true,"text":"Sent."}' ]] || fail "message $i: the drop answered $answer"
done
delivered=("$maildir"/new/*)
((${#delivered[@]} == 10)) || fail "${#delivered[@]} messages in new/, not 10"
if ((EUID == 0)); then
  for file in "${delivered[@]}"; do
    [[ "$(stat -c '%a %g' "$file")" == "640 4242" ]] || fail "$file: $(stat -c '%a %g' "$file"), not 640 with the group"
  done
  [[ "$(stat -c '%a %g' "$maildir/new" "$maildir/cur")" == $'2770 4242\n2770 4242' ]] ||
    fail "new/ and cur/: $(stat -c '%a %g' "$maildir/new" "$maildir/cur")"
fi
# A message damaged on the way, arriving last.
damaged="$maildir/new/9999999999.Rdamaged.desk"
python3 - "${delivered[0]}" "$damaged" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\n")
at = lines.index(b"**") + 1
letter = next(i for i, c in enumerate(lines[at]) if chr(c).isalpha())
lines[at] = lines[at][:letter] + bytes([lines[at][letter] ^ 0x20]) + lines[at][letter + 1:]
open(sys.argv[2], "wb").write(b"\n".join(lines))
PY
chmod 640 "$damaged"
((EUID != 0)) || chgrp 4242 "$damaged"

# The recipient's one command, on a terminal: the passphrase is asked once.
command="$(grep -m1 '^scrivlet-open -k ~/tips.pem --maildir ' "$guide")" ||
  { echo "FAIL: no shell user's command in the recipient's guide" >&2; exit 1; }
command="${command//\/var\/lib\/scrivlet\/maildir/$maildir}"
python3 - "$work/desk" "$passphrase" "${recipient[@]}" bash -c "PATH=$(dirname "$opener"):\$PATH; $command" \
  >"$work/terminal.out" <<'PY'
import fcntl, os, select, subprocess, sys, termios, time
home, passphrase, argv = sys.argv[1], sys.argv[2].encode(), sys.argv[3:]
master, slave = os.openpty()
def take_terminal():
    fcntl.ioctl(2, termios.TIOCSCTTY, 0)
process = subprocess.Popen(argv, cwd=home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave,
                           start_new_session=True, preexec_fn=take_terminal,
                           env={"PATH": "/usr/bin:/bin", "HOME": home})
os.close(slave)
seen, typed, end = b"", False, time.monotonic() + 60
while time.monotonic() < end:
    if not typed and b"': " in seen:
        os.write(master, passphrase + b"\n")
        typed = True
    if not select.select([master], [], [], 1)[0]:
        if process.poll() is not None:
            break
        continue
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
print(process.wait(timeout=30))
sys.stdout.write(seen.decode().replace("\r\n", "\n"))
PY
status="$(head -n1 "$work/terminal.out")"
[[ $status == 1 ]] || fail "the opener's status was $status, not 1 (one message was damaged)"
prompts="$(grep -o "Passphrase for '$work/desk/tips.pem': " "$work/terminal.out" | wc -l)"
[[ $prompts == 1 ]] || fail "the passphrase was asked $prompts times: $(cat "$work/terminal.out")"
grep -qxF "scrivlet-open: $damaged #1: the fingerprint does not match the text: the message was altered or damaged" \
  "$work/terminal.out" || fail "no reason for the damaged message: $(cat "$work/terminal.out")"
[[ "$(grep -c ", saved as $work/desk/tips/" "$work/terminal.out")" == 10 ]] || fail "not ten saved: $(cat "$work/terminal.out")"

# Ten files, private, each exactly one of the texts sent.
texts=("$work/desk/tips"/*)
((${#texts[@]} == 10)) || fail "${#texts[@]} files under --to, not 10"
for file in "${texts[@]}"; do
  [[ "$(stat -c %a "$file")" == 600 ]] || fail "$file: mode $(stat -c %a "$file")"
done
[[ "$(sha256sum "${texts[@]}" | cut -d' ' -f1 | sort)" == "$(sha256sum "$work/sent"/*.txt | cut -d' ' -f1 | sort)" ]] ||
  fail "the files under --to are not the texts sent"
# The ten in cur/, seen; the damaged one still new.
[[ "$(ls "$maildir/new")" == "$(basename "$damaged")" ]] || fail "new/ holds $(ls "$maildir/new")"
seen_count="$(find "$maildir/cur" -name '*:2,S' | wc -l)"
[[ $seen_count == 10 ]] || fail "$seen_count messages in cur/ marked seen, not 10"

# A mail user saved the same messages from a mail program: two as .eml
# files, one of them forwarded in quoted-printable, and the rest in one
# mailbox; the guide's command opens them all, as written.
mail_home="$work/mail-user"
mkdir -p "$mail_home/Downloads"
cp "$keys/rsa2048.pem" "$mail_home/tips.pem"
python3 - "$mail_home/Downloads" "$maildir/cur" <<'PY'
import os, quopri, sys
downloads, cur = sys.argv[1], sys.argv[2]
messages = [open(os.path.join(cur, name), "rb").read() for name in sorted(os.listdir(cur))]
head = b"From: drop@example.org\nTo: tips@example.org\nSubject: Encrypted message\n"
open(os.path.join(downloads, "first.eml"), "wb").write(head + b"\n" + messages[0])
forwarded = quopri.encodestring(b"---------- Forwarded message ---------\n" + messages[1])
open(os.path.join(downloads, "forwarded.eml"), "wb").write(
    head + b"MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
    b"Content-Transfer-Encoding: quoted-printable\n\n" + forwarded)
with open(os.path.join(downloads, "tips.mbox"), "wb") as box:
    for message in messages[2:]:
        box.write(b"From drop@example.org Thu Dec 17 22:00:00 2026\n" + head + b"\n" + message + b"\n")
PY
command="$(grep -m1 '^scrivlet-open -k ~/tips.pem --to ~/tips ' "$guide")" ||
  { echo "FAIL: no mail user's command in the recipient's guide" >&2; exit 1; }
(cd "$mail_home" && HOME="$mail_home" PATH="$(dirname "$opener"):$PATH" bash -c "$command") 2>"$work/mail-user.err" ||
  fail "the mail user's command: $(cat "$work/mail-user.err")"
[[ "$(grep -c ", saved as $mail_home/tips/" "$work/mail-user.err")" == 10 ]] ||
  fail "the mail user's command did not save ten: $(cat "$work/mail-user.err")"
[[ "$(sha256sum "$mail_home/tips"/* | cut -d' ' -f1 | sort)" == "$(sha256sum "$work/sent"/*.txt | cut -d' ' -f1 | sort)" ]] ||
  fail "the mail user's files are not the texts sent"

((failures == 0)) || exit 1
echo "all passed"
