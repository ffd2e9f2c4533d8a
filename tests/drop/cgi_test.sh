#!/usr/bin/env bash
# scrivlet-drop run as a web server runs a CGI program: its settings file,
# each refusal with its status and exact text in both answer forms, the
# checks of a posted message, and hostile bodies under a memory and time
# limit, the counter's file and folder. Deliveries go to a maildir. Run by
# root, it runs in a mount namespace of its own, for a full state folder on a
# small tmpfs.
#   cgi_test.sh DROP SCRIVLET SCRIVLET_OPEN OPEN_MESSAGE KEYS_DIR SANITIZED
set -euo pipefail
if ((EUID == 0)) && [[ -z ${DROP_TEST_NAMESPACE:-} ]] && unshare -m --propagation private true 2>/dev/null; then
  exec env DROP_TEST_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
fi
here="$(cd "$(dirname "$0")" && pwd)"
drop="$(realpath "$1")" scrivlet_open="$(realpath "$3")" open_message="$(realpath "$4")" sanitized="$6"
# shellcheck source=../support/drop_env.sh
source "$here/../support/drop_env.sh"
drop_env_init "$2" "$5"
trap 'umount "$WORK/full-state" 2>/dev/null || true; rm -rf "$WORK"' EXIT
maildir="$WORK/mail"
settings="$WORK/drop.conf"
write_settings "$settings" "# the test's drop" "key = $KEY_FILE" "deliver = maildir $maildir" \
  "state = $WORK" "work = off" "per-hour = 1000"

delivered() { find "$maildir/new" -type f 2>/dev/null | wc -l; }

# expect NAME STATUS_LINE JSON_TEXT [STDERR]: the answer, nothing delivered.
expect_refusal() {
  local name="$1" status="$2" text="$3" err="${4-}"
  [[ "$(status_of "$name")" == "$status" ]] || fail "$name: status '$(status_of "$name")', not '$status'"
  [[ "$(body_of "$name")" == "$(json_answer false "$text")" ]] || fail "$name: answer $(body_of "$name")"
  grep -q '^Cache-Control: no-store' "$WORK/$name.out" || fail "$name: no Cache-Control: no-store"
  [[ "$(cat "$WORK/$name.err")" == "$err" ]] || fail "$name: standard error '$(cat "$WORK/$name.err")', not '$err'"
  [[ "$(delivered)" == 0 ]] || fail "$name: something was delivered"
}

form data=hello >"$WORK/data.form"
message_for "Key:alice:$HEX1024" "a message for alice" >"$WORK/good.msg"

echo "== the settings file"
not_set_up="This drop cannot take messages at the moment."
p="$drop: settings file '$WORK/bad.conf': "
settings_cases=(
  "missing|-|$drop: settings file '$WORK/bad.conf': No such file or directory"
  "unknown|key = $KEY_FILE;colour = blue|${p}line 2: unknown name \"colour\""
  "no_equals|key $KEY_FILE|${p}line 1: expected \"name = value\""
  "twice|key = $KEY_FILE;key = $KEY_FILE|${p}line 2: \"key\" is set again (first at line 1)"
  "relative|key = drop-key.txt|${p}line 1: key must be the absolute path of the key file"
  "deliver|deliver = pigeon $WORK|${p}line 1: deliver must be \"maildir /absolute/folder\" or \"mail local@domain\""
  "address|deliver = mail -oi@localhost|${p}line 1: deliver must be \"maildir /absolute/folder\" or \"mail local@domain\""
  "sender|sender = Eve <eve@localhost>|${p}line 1: sender must be a plain address, local@domain"
  "per_hour|per-hour = 0|${p}line 1: per-hour must be a whole number from 1 to 100000"
  "no_state|key = $KEY_FILE;deliver = maildir $maildir|${p}no \"state\" is set"
  "no_sender|key = $KEY_FILE;deliver = mail drop@localhost;state = $WORK|${p}\"deliver = mail\" needs a \"sender\""
  "comment|key = $KEY_FILE # the tips key|${p}line 1: a \"#\" at the start of a value or after a space in it reads as a comment: put comments on lines of their own"
)
for row in "${settings_cases[@]}"; do
  IFS='|' read -r name lines err <<<"$row"
  rm -f "$WORK/bad.conf"
  if [[ $lines != - ]]; then IFS=';' read -r -a content <<<"$lines" && write_settings "$WORK/bad.conf" "${content[@]}"; fi
  run "settings_$name" "$WORK/data.form" SCRIVLET_DROP_CONFIG="$WORK/bad.conf"
  expect_refusal "settings_$name" "Status: 500 Internal Server Error" "$not_set_up" "$err"
done
run settings_unset "$WORK/data.form" SCRIVLET_DROP_CONFIG=
expect_refusal settings_unset "Status: 500 Internal Server Error" "$not_set_up" \
  "$drop: SCRIVLET_DROP_CONFIG names no settings file"
head -c 70000 /dev/zero | tr '\0' '#' >"$WORK/bad.conf"
run settings_large "$WORK/data.form" SCRIVLET_DROP_CONFIG="$WORK/bad.conf"
expect_refusal settings_large "Status: 500 Internal Server Error" "$not_set_up" "${p}larger than 65536 bytes"

# A state folder the drop cannot use: the fault is said in the log, for the
# keeper; the sender reads only that the drop cannot take messages.
mkdir -m 555 "$WORK/read-only-state"
as_other=()
other="$(id -un)"
if ((EUID == 0)); then as_other=(setpriv --reuid nobody --regid nogroup --clear-groups) other=nobody; fi
state_cases=(
  "missing|$WORK/no-state|the state folder '$WORK/no-state' does not exist"
  "file|$KEY_FILE|the state folder '$KEY_FILE' is not a folder"
  "read_only|$WORK/read-only-state|the state folder '$WORK/read-only-state' cannot be written by user $other"
)
for row in "${state_cases[@]}"; do
  IFS='|' read -r name folder err <<<"$row"
  write_settings "$WORK/bad.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $folder" "work = off"
  run "state_$name" "$WORK/data.form" SCRIVLET_DROP_CONFIG="$WORK/bad.conf" "${as_other[@]}"
  expect_refusal "state_$name" "Status: 500 Internal Server Error" "$not_set_up" "$drop: $err"
done

# Keys the writer refuses: no key at all, and hex that holds no public key.
for row in "no_key|Key:alice:zz|$drop: file '$WORK/bad-key.txt' does not seem to contain a public key" \
  "not_der|Key:alice:0123456789abcdef|"; do
  IFS='|' read -r name keytext err <<<"$row"
  printf '%s\n' "$keytext" >"$WORK/bad-key.txt"
  write_settings "$WORK/bad.conf" "key = $WORK/bad-key.txt" "deliver = maildir $maildir" "state = $WORK" "work = off"
  run "key_$name" "$WORK/data.form" SCRIVLET_DROP_CONFIG="$WORK/bad.conf"
  [[ "$(status_of "key_$name")" == "Status: 500 Internal Server Error" ]] || fail "key_$name: $(status_of "key_$name")"
  [[ "$(body_of "key_$name")" == "$(json_answer false "$not_set_up")" ]] || fail "key_$name: $(body_of "key_$name")"
  [[ -z $err ]] || grep -qxF "$err" "$WORK/key_$name.err" || fail "key_$name: standard error $(cat "$WORK/key_$name.err")"
  grep -qF "the writer cannot use its key" "$WORK/key_$name.err" || [[ $name == no_key ]] ||
    fail "key_$name: standard error $(cat "$WORK/key_$name.err")"
done

echo "== requests"
run get "$WORK/data.form" REQUEST_METHOD=GET
expect_refusal get "Status: 405 Method Not Allowed" \
  "This address takes only a form sent with POST. Nothing was delivered."
grep -q '^Allow: POST' "$WORK/get.out" || fail "GET: no Allow: POST"

form message=@"$WORK/good.msg" data=hello >"$WORK/both.form"
form other=1 >"$WORK/neither.form"
form data= >"$WORK/empty-data.form"
form "data= "$'\r\n\t\r\n' >"$WORK/blank-data.form"
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' 'a' | sed 's/^a\{5\}/data=/' >"$WORK/big-data.form"
echo -n 'message=' >"$WORK/big.form" && head -c $((2 * 1024 * 1024 - 7)) /dev/zero | tr '\0' 'a' >>"$WORK/big.form"
message_for "Key:alice:$HEX2048" "for another key" >"$WORK/wrong-key.msg"
message_for "Key:bob:$HEX1024" "for bob" >"$WORK/other-id.msg"
sed '5s/^\*..../*!!!!/' "$WORK/good.msg" >"$WORK/damaged.msg"
{ echo "Dear drop,"; cat "$WORK/good.msg"; } >"$WORK/before.msg"
{ cat "$WORK/good.msg"; echo "Thanks"; } >"$WORK/after.msg"
# Hostile messages: a key block of 10^6 bytes, 100,000 lines, a megabyte of
# garbage.
python3 - "$WORK/good.msg" >"$WORK/huge-key.msg" <<'PY'
import base64, sys
lines = open(sys.argv[1]).read().split("\n")
block = base64.b64encode(b"\x01" * 1000000).decode()
chunks = [block[i:i + 72] for i in range(0, len(block), 72)]
head, rest = lines[:4], lines[4:]
iv_at = next(i for i, l in enumerate(rest) if i > 0 and l.startswith("*"))
print("\n".join(head + ["*" + chunks[0]] + chunks[1:] + rest[iv_at:]), end="")
PY
seq 100000 | sed 's/^/*/' >"$WORK/many-lines.msg"
head -c 700000 /dev/urandom >"$WORK/garbage.msg"
# The host line's text is free in the layout: here a bare CR as SMTP
# smuggling uses it, and a terminal escape.
sed '2s/$/\r.\rMAIL FROM:<ceo@example.org>\x1b[2J/' "$WORK/good.msg" >"$WORK/control.msg"
for name in wrong-key other-id damaged before after huge-key many-lines garbage control; do
  form message=@"$WORK/$name.msg" >"$WORK/$name.form"
done
head -c 1500000 /dev/urandom | base64 -w0 | sed 's/^/message=/' | head -c 2097152 >"$WORK/garbage-2mib.form"

not_for="not a message for this drop's key: "
request_cases=(
  "both|400 Bad Request|The form holds both \"message\" and \"data\": send one of them."
  "neither|400 Bad Request|The form holds neither \"message\" nor \"data\"."
  "empty-data|400 Bad Request|There is no text to send. Type your message, then send it."
  "blank-data|400 Bad Request|There is no text to send. Type your message, then send it."
  "big-data|413 Content Too Large|The form is too large: at most 1,048,576 bytes with a text, 2,097,152 bytes with an encrypted message."
  "big|413 Content Too Large|The form is too large: at most 1,048,576 bytes with a text, 2,097,152 bytes with an encrypted message."
  "wrong-key|400 Bad Request|${not_for}its key block is 256 bytes, this drop's key's modulus 128 bytes"
  "other-id|400 Bad Request|${not_for}it was written for key ID \"bob\", this drop's key has key ID \"alice\""
  "damaged|400 Bad Request|${not_for}the message is damaged at line 5: the key block is not valid base64"
  "before|400 Bad Request|${not_for}there is text before the message (its first line must read \"Scrivlet Encoder/Decoder Version: 1.6\")"
  "after|400 Bad Request|${not_for}there is text after the message's closing \"*\" line"
  "huge-key|400 Bad Request|${not_for}its key block is 1000000 bytes, this drop's key's modulus 128 bytes"
  "many-lines|400 Bad Request|${not_for}not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""
  "garbage|400 Bad Request|${not_for}not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""
  "control|400 Bad Request|${not_for}its line 2 holds the byte 0x0d; a message holds only printable ASCII and line feeds"
  "garbage-2mib|400 Bad Request|${not_for}not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""
)
for row in "${request_cases[@]}"; do
  IFS='|' read -r name status text <<<"$row"
  run "$name" "$WORK/$name.form"
  expect_refusal "$name" "Status: $status" "$text"
done
# Announced but never sent: refused before any of the body is read.
run announced_big /dev/null CONTENT_LENGTH=2097153
expect_refusal announced_big "Status: 413 Content Too Large" \
  "The form is too large: at most 1,048,576 bytes with a text, 2,097,152 bytes with an encrypted message."
run short "$WORK/data.form" CONTENT_LENGTH=100
expect_refusal short "Status: 400 Bad Request" "The form arrived incomplete."
# Key IDs the ID line carries as they are: ones that end in a space or a
# tab (white space that ends a line is not read, so the line reads without
# it), and one beyond ASCII.
for id in "alice " $'alice\t' "José"; do
  printf 'Key:%s:%s\n' "$id" "$HEX1024" >"$WORK/id-key.txt"
  rm -rf "$WORK/id-mail"
  write_settings "$WORK/id.conf" "key = $WORK/id-key.txt" "deliver = maildir $WORK/id-mail" \
    "state = $WORK" "work = off" "per-hour = 1000"
  message_for "Key:$id:$HEX1024" "for $id" >"$WORK/id.msg"
  form message=@"$WORK/id.msg" >"$WORK/id.form"
  run id "$WORK/id.form" SCRIVLET_DROP_CONFIG="$WORK/id.conf"
  [[ "$(status_of id)" == "Status: 200 OK" ]] || fail "ID '$id': $(status_of id) $(body_of id)"
  cmp -s "$WORK/id-mail/new/"* "$WORK/id.msg" || fail "ID '$id': the message is not delivered as posted"
done

echo "== the HTML answers"
# They carry the form page's title, contact line and address from the
# settings, and the reason; a refusal with Retry-After says when to try again.
page_settings="$WORK/page.conf"
write_settings "$page_settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK" "work = off" "per-hour = 1000" \
  "title = Newsroom tips" "contact = Call 555 0100 & ask for Ana" "form = /tips/"
run refused_html "$WORK/neither.form" HTTP_ACCEPT="text/html,application/xhtml+xml" SCRIVLET_DROP_CONFIG="$page_settings"
text="Meet me at the usual place."
form "data=$text" >"$WORK/text.form"
run sent_html "$WORK/text.form" HTTP_ACCEPT= SCRIVLET_DROP_CONFIG="$page_settings"
[[ "$(status_of sent_html)" == "Status: 200 OK" ]] || fail "sent page: $(status_of sent_html)"
mkdir -m 700 "$WORK/full-hour"
printf '%s\n' "$(date +%s)" >"$WORK/full-hour/deliveries"
write_settings "$WORK/full-hour.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/full-hour" "work = off" \
  "per-hour = 1" "title = Newsroom tips" "contact = Call 555 0100 & ask for Ana" "form = /tips/"
run full_html "$WORK/text.form" HTTP_ACCEPT= SCRIVLET_DROP_CONFIG="$WORK/full-hour.conf"
[[ "$(status_of full_html)" == "Status: 429 Too Many Requests" ]] || fail "full page: $(status_of full_html)"
for page in refused_html sent_html full_html; do
  out="$WORK/$page.out"
  grep -q '^Content-Type: text/html; charset=utf-8' "$out" || fail "$page: not HTML"
  grep -q '^Cache-Control: no-store' "$out" || fail "$page: no Cache-Control: no-store"
  grep -qF '<html lang="en">' "$out" || fail "$page: no lang"
  grep -qF '<link rel="stylesheet" href="/scrivlet/scrivlet.css">' "$out" || fail "$page: no style file"
  grep -qF '<a href="/tips/">' "$out" || fail "$page: no link back to the form"
  grep -q '<h1>' "$out" || fail "$page: no heading"
  ! grep -qiE '<script|<style| style=| on[a-z]+=|<textarea' "$out" || fail "$page: inline script or style, or a copy"
done
while IFS='|' read -r page line; do
  grep -qxF -- "$line" "$WORK/$page.out" || fail "$page: no line $line"
done <<'EOF'
refused_html|<title>Your message was not sent – Newsroom tips</title>
refused_html|<p class="report">The form holds neither &quot;message&quot; nor &quot;data&quot;.</p>
refused_html|<p class="hint">Nothing was delivered. You can try again. Your browser’s Back button returns to the form with your text.</p>
refused_html|<p class="if-not-sent">If sending fails: Call 555 0100 &amp; ask for Ana</p>
refused_html|<p class="back"><a href="/tips/">Back to the form</a></p>
refused_html|<p>The server answered with status 400.</p>
full_html|<p class="report">Too many messages have been sent here in the last hour.</p>
full_html|<p class="hint">Nothing was delivered. Try again in 60 minutes. Your browser’s Back button returns to the form with your text.</p>
sent_html|<title>Your message was sent – Newsroom tips</title>
sent_html|<h1>Your message was sent</h1>
sent_html|<p class="sent">Only the recipient can read it. Your text was encrypted on this server as it arrived and was never stored.</p>
sent_html|<p class="next">Nothing more to do. Close this window when you are done.</p>
sent_html|<p class="if-not-sent">To reach the recipient another way: Call 555 0100 &amp; ask for Ana</p>
sent_html|<p class="back"><a href="/tips/">Write another message</a></p>
sent_html|<p>It was encrypted for the key “alice”.</p>
EOF
# Without the page settings: the defaults, and no contact line.
run plain_html "$WORK/neither.form" HTTP_ACCEPT=
grep -qxF '<title>Your message was not sent – Scrivlet</title>' "$WORK/plain_html.out" || fail "plain page: title"
grep -qxF '<p class="back"><a href="/scrivlet/">Back to the form</a></p>' "$WORK/plain_html.out" || fail "plain page: link"
! grep -q 'if-not-sent' "$WORK/plain_html.out" || fail "plain page: a contact line"

echo "== deliveries"
file="$(find "$maildir/new" -type f)"
[[ "$(stat -c %a "$file")" == 640 ]] || fail "delivered file mode $(stat -c %a "$file")"
[[ -z "$(ls -A "$maildir/tmp")" ]] || fail "a file stayed in tmp"
[[ "$("$scrivlet_open" -k"$PEM" "$file")" == "$(padded "$text")" ]] || fail "scrivlet-open: not the text"
[[ "$("$open_message" "$PEM" <"$file")" == "$(padded "$text")" ]] || fail "open_message: not the text"
rm -f "$file"

form message=@"$WORK/good.msg" >"$WORK/message.form"
run sent_json "$WORK/message.form"
[[ "$(status_of sent_json)" == "Status: 200 OK" ]] || fail "message: $(status_of sent_json)"
[[ "$(body_of sent_json)" == '{"sent":true,"text":"Sent."}' ]] || fail "message: $(body_of sent_json)"
file="$(find "$maildir/new" -type f)"
cmp -s "$file" "$WORK/good.msg" || fail "the delivered message is not the one posted"

rm -f "$file"

echo "== deliveries cut short"
# lines_in FILE: its lines, 0 when it is not there.
lines_in() { if [[ -e $1 ]]; then wc -l <"$1"; else echo 0; fi; }
# Killed (SIGKILL, at the link that would deliver it) with the message
# written: nothing stays in tmp, and the counter holds the one delivery that
# was running, no more.
if command -v strace >/dev/null; then
  mkdir -m 700 "$WORK/cut-state"
  write_settings "$WORK/cut.conf" "key = $KEY_FILE" "deliver = maildir $WORK/cut-mail" "state = $WORK/cut-state" "work = off"
  env -i REQUEST_METHOD=POST CONTENT_LENGTH="$(stat -c %s "$WORK/message.form")" \
    SCRIVLET_DROP_CONFIG="$WORK/cut.conf" HTTP_ACCEPT=application/json \
    strace -qq -o /dev/null -e trace=link,linkat -e inject=link,linkat:signal=KILL \
    "$drop" <"$WORK/message.form" >"$WORK/cut.out" 2>"$WORK/cut.err" && fail "cut short: the drop was not killed"
  [[ -d "$WORK/cut-mail/tmp" ]] || fail "cut short: the drop was killed before it wrote the message"
  left="$(find "$WORK/cut-mail/tmp" "$WORK/cut-mail/new" -mindepth 1)"
  [[ -z $left ]] || fail "cut short: left $left"
  [[ "$(lines_in "$WORK/cut-state/deliveries")" == 1 ]] || fail "cut short: counted $(lines_in "$WORK/cut-state/deliveries"), not 1"
else
  echo "skipped the drop killed while it delivers: it needs strace"
fi
# A sendmail that hangs (a stand-in at its path, in this test's mount
# namespace) is killed within the drop's bound, long before a web server's
# limit, and its place under the limit is given back.
if [[ -n ${DROP_TEST_NAMESPACE:-} && -e /usr/sbin/sendmail ]]; then
  printf '#!/bin/sh\necho $$ >%s\nsleep 3600 &\nwait\n' "$WORK/hung.pid" >"$WORK/hung-sendmail"
  chmod 755 "$WORK/hung-sendmail"
  mount --bind "$WORK/hung-sendmail" /usr/sbin/sendmail
  mkdir -m 700 "$WORK/hung-state"
  write_settings "$WORK/hung.conf" "key = $KEY_FILE" "deliver = mail tips@localhost" "sender = drop@localhost" \
    "state = $WORK/hung-state" "work = off" "per-hour = 1"
  run hung "$WORK/message.form" SCRIVLET_DROP_CONFIG="$WORK/hung.conf"
  umount /usr/sbin/sendmail
  expect_refusal hung "Status: 503 Service Unavailable" "The message could not be delivered; try again later." \
    "$drop: /usr/sbin/sendmail: did not finish within 10 s: it was killed"
  [[ "$(lines_in "$WORK/hung-state/deliveries")" == 0 ]] || fail "hung: the failed delivery is still counted"
  # Killed processes that no one reaps yet show as zombies (Z).
  ps -e -o pgid=,stat= | awk -v group="$(cat "$WORK/hung.pid")" '$1 == group && $2 !~ /^Z/ { exit 1 }' ||
    fail "hung: sendmail's process group outlived the drop"
else
  echo "skipped the hanging sendmail: it needs root and a mount namespace of its own"
fi

echo "== the counter's file and folder"
# expect_sent NAME: delivered, and the delivery taken out again.
expect_sent() {
  [[ "$(status_of "$1")" == "Status: 200 OK" ]] || fail "$1: $(status_of "$1") $(body_of "$1") $(cat "$WORK/$1.err")"
  [[ "$(body_of "$1")" == '{"sent":true,"text":"Sent."}' ]] || fail "$1: $(body_of "$1")"
  find "$WORK" -path '*/new/*' -type f -delete
}
# A number past the 64-bit range is a damaged line like any other.
printf '99999999999999999999\n' >"$WORK/deliveries"
run past_64_bits "$WORK/message.form"
expect_sent past_64_bits
[[ "$(stat -c %a "$WORK/deliveries")" == 600 ]] || fail "the counter's mode is $(stat -c %a "$WORK/deliveries")"
# A time after now blocks for an hour at most.
mkdir -m 700 "$WORK/one-state"
printf '8202568488\n' >"$WORK/one-state/deliveries"
write_settings "$WORK/one.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/one-state" "work = off" "per-hour = 1"
run future "$WORK/message.form" SCRIVLET_DROP_CONFIG="$WORK/one.conf"
expect_refusal future "Status: 429 Too Many Requests" \
  "Too many messages have been sent here in the last hour."
grep -qx $'Retry-After: 3600\r' "$WORK/future.out" || fail "future: $(grep Retry-After "$WORK/future.out")"
# A state folder others may write is refused.
mkdir -m 777 "$WORK/shared-state"
chmod 777 "$WORK/shared-state"
write_settings "$WORK/shared.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/shared-state" "work = off"
run shared_state "$WORK/message.form" SCRIVLET_DROP_CONFIG="$WORK/shared.conf"
expect_refusal shared_state "Status: 500 Internal Server Error" "$not_set_up" \
  "$drop: state folder: '$WORK/shared-state' may be written by others than its owner (mode 777): only the drop's user may write it"
# Every missing folder above the maildir is made, the drop's user's alone.
write_settings "$WORK/deep.conf" "key = $KEY_FILE" "deliver = maildir $WORK/deep/er/mail" "state = $WORK" "work = off"
run deep "$WORK/message.form" SCRIVLET_DROP_CONFIG="$WORK/deep.conf"
[[ -n "$(find "$WORK/deep/er/mail/new" -type f)" ]] || fail "deep: nothing in $WORK/deep/er/mail/new"
[[ "$(stat -c %a "$WORK/deep" "$WORK/deep/er")" == $'700\n700' ]] || fail "deep: modes $(stat -c %a "$WORK/deep" "$WORK/deep/er")"
expect_sent deep
# A full state folder is a full disk, not a drop that is not set up.
if [[ -n ${DROP_TEST_NAMESPACE:-} ]]; then
  mkdir "$WORK/full-state"
  mount -t tmpfs -o size=4k,mode=0700 tmpfs "$WORK/full-state"
  head -c 4096 /dev/zero >"$WORK/full-state/filler" || true
  write_settings "$WORK/full.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/full-state" "work = off"
  run full_state "$WORK/message.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  expect_refusal full_state "Status: 507 Insufficient Storage" \
    "There is no room for the message on this server; try again later." \
    "$drop: state folder: cannot write '$WORK/full-state/deliveries.new': No space left on device"
  [[ ! -e "$WORK/full-state/deliveries.new" ]] || fail "full state folder: deliveries.new was left"
else
  echo "skipped the full state folder: it needs root and a mount namespace of its own"
fi

echo "$FAILURES failures"
((FAILURES == 0))
