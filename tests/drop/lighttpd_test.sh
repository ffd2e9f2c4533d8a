#!/usr/bin/env bash
# The drop behind the real lighttpd with the shipped configuration
# (deploy/write-lighttpd-conf): the form posted without the page's script
# (data) and the page's script's post (message) delivered to a maildir and
# opened again, refusals with their statuses and texts, a full filesystem,
# the per-hour limit under 50 concurrent posts, and 200 concurrent posts of
# real messages; and afterwards no log line for the drop's URL, and nothing
# the server or the drop wrote, holds the client's address or browser. Runs
# in a mount namespace of its own, for the small tmpfs.
#   lighttpd_test.sh DROP SCRIVLET SCRIVLET_OPEN OPEN_MESSAGE KEYS_DIR
set -euo pipefail
# shellcheck source=../support/drop_server.sh
source "$(dirname "$0")/../support/drop_server.sh"
in_own_mount_namespace \
  "the server starts as root and runs as www-data; the full filesystem is a tmpfs mount" "$@"
scrivlet_open="$(realpath "$3")" open_message="$(realpath "$4")"
drop_server_init "$1" "$2" "$5"
trap 'stop_lighttpd; umount "$WORK/full" 2>/dev/null || true; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM

mkdir -p "$WORK/forms"
maildir="$WORK/mail"

# drop_settings DELIVER [MORE...]: the settings the server's drop reads.
drop_settings() {
  write_settings "$SCRIVLET_DROP_CONFIG" "key = $KEY_FILE" "deliver = $1" "state = $WORK/state" "${@:2}" "work = off"
}
fresh_maildir() {
  rm -rf "$maildir" "$WORK/state/"*
  mkdir -p "$maildir"
  chown www-data "$maildir"
}
delivered() { find "$maildir/new" -type f 2>/dev/null | wc -l; }

drop_settings "maildir $maildir"
fresh_maildir
start_lighttpd "$WORK/bin/scrivlet" "$WORK/server"

echo "== delivered: the form without the page's script, then the script's message"
text="Meet me at the usual place, at nine."
form "data=$text" >"$WORK/data.form"
post data "$WORK/data.form"
[[ "$(status_of data)" == 200 ]] || fail "data: status $(status_of data)"
[[ "$(header_of data Cache-Control)" == no-store ]] || fail "data: Cache-Control $(header_of data Cache-Control)"
[[ "$(header_of data Content-Type)" == "text/html; charset=utf-8" ]] || fail "data: $(header_of data Content-Type)"
grep -qxF '<h1>Your message was sent</h1>' "$WORK/data.body" || fail "data: not sent"
file="$(find "$maildir/new" -type f)"
[[ "$("$scrivlet_open" -k"$PEM" "$file")" == "$(padded "$text")" ]] || fail "data: scrivlet-open: not the text"
[[ "$("$open_message" "$PEM" <"$file")" == "$(padded "$text")" ]] || fail "data: open_message: not the text"
[[ "$(stat -c '%a %U' "$file")" == "640 www-data" ]] || fail "data: file $(stat -c '%a %U' "$file")"
! grep -qF "$text" "$CGI_STDERR_LOG" "$ACCESS_LOG" "$LIGHTTPD_LOG" || fail "data: the text reached a log"
rm -f "$file"

message_for "Key:alice:$HEX1024" "Written in the browser." >"$WORK/good.msg"
form message=@"$WORK/good.msg" >"$WORK/message.form"
post message "$WORK/message.form" "${json[@]}"
[[ "$(status_of message)" == 200 ]] || fail "message: status $(status_of message)"
[[ "$(cat "$WORK/message.body")" == '{"sent":true,"text":"Sent."}' ]] || fail "message: $(cat "$WORK/message.body")"
[[ "$(header_of message Content-Type)" == application/json ]] || fail "message: $(header_of message Content-Type)"
file="$(find "$maildir/new" -type f)"
cmp -s "$file" "$WORK/good.msg" || fail "message: not delivered byte for byte"
[[ "$("$scrivlet_open" -k"$PEM" "$file")" == "$(padded "Written in the browser.")" ]] || fail "message: scrivlet-open"
[[ "$("$open_message" "$PEM" <"$file")" == "$(padded "Written in the browser.")" ]] || fail "message: open_message"
rm -f "$file"

echo "== refused"
message_for "Key:alice:$HEX2048" "for another key" >"$WORK/wrong-key.msg"
message_for "Key:bob:$HEX1024" "for bob" >"$WORK/other-id.msg"
sed '5s/^\*..../*!!!!/' "$WORK/good.msg" >"$WORK/damaged.msg"
{ echo "Dear drop,"; cat "$WORK/good.msg"; } >"$WORK/before.msg"
{ cat "$WORK/good.msg"; echo "Thanks"; } >"$WORK/after.msg"
for name in wrong-key other-id damaged before after; do form message=@"$WORK/$name.msg" >"$WORK/$name.form"; done
form message=@"$WORK/good.msg" data=hello >"$WORK/both.form"
form other=1 >"$WORK/neither.form"
not_for="not a message for this drop's key: "
refusals=(
  "wrong-key|400|${not_for}its key block is 256 bytes, this drop's key's modulus 128 bytes"
  "other-id|400|${not_for}it was written for key ID \"bob\", this drop's key has key ID \"alice\""
  "damaged|400|${not_for}the message is damaged at line 5: the key block is not valid base64"
  "before|400|${not_for}there is text before the message (its first line must read \"Scrivlet Encoder/Decoder Version: 1.6\")"
  "after|400|${not_for}there is text after the message's closing \"*\" line"
  "both|400|The form holds both \"message\" and \"data\": send one of them."
  "neither|400|The form holds neither \"message\" nor \"data\"."
)
for row in "${refusals[@]}"; do
  IFS='|' read -r name status text <<<"$row"
  post "$name" "$WORK/$name.form" "${json[@]}"
  [[ "$(status_of "$name")" == "$status" ]] || fail "$name: status $(status_of "$name"), not $status"
  [[ "$(cat "$WORK/$name.body")" == "$(json_answer false "$text")" ]] || fail "$name: $(cat "$WORK/$name.body")"
  [[ "$(header_of "$name" Cache-Control)" == no-store ]] || fail "$name: no Cache-Control: no-store"
done
curl -sS -A "$VISITOR_AGENT" -o "$WORK/get.body" -D "$WORK/get.head" "$BASE_URL/cgi-bin/scrivlet-drop"
[[ "$(status_of get)" == 405 ]] || fail "GET: status $(status_of get)"
[[ "$(header_of get Allow)" == POST ]] || fail "GET: Allow $(header_of get Allow)"
[[ "$(delivered)" == 0 ]] || fail "a refused request delivered"

# The settings and the maildir the server finds: each request reads them.
drop_settings "maildir $maildir" "colour = blue"
post unknown_name "$WORK/data.form" "${json[@]}"
[[ "$(status_of unknown_name)" == 500 ]] || fail "unknown name: status $(status_of unknown_name)"
[[ "$(cat "$WORK/unknown_name.body")" == "$(json_answer false "This drop cannot take messages at the moment.")" ]] ||
  fail "unknown name: $(cat "$WORK/unknown_name.body")"
grep -qF "settings file '$SCRIVLET_DROP_CONFIG': line 4: unknown name \"colour\"" "$CGI_STDERR_LOG" ||
  fail "unknown name: no reason in the log"

mkdir -p "$WORK/closed"
chmod 755 "$WORK/closed"
drop_settings "maildir $WORK/closed"
post closed "$WORK/data.form" "${json[@]}"
[[ "$(status_of closed)" == 500 ]] || fail "unwritable maildir: status $(status_of closed)"
[[ "$(cat "$WORK/closed.body")" == "$(json_answer false "The message could not be stored.")" ]] ||
  fail "unwritable maildir: $(cat "$WORK/closed.body")"
grep -qF "cannot make the folder '$WORK/closed/tmp': Permission denied" "$CGI_STDERR_LOG" ||
  fail "unwritable maildir: no reason in the log"

# A filesystem with room for the folders but not for the message.
mkdir -p "$WORK/full"
mount -t tmpfs -o size=64k,mode=0755 tmpfs "$WORK/full"
mkdir -p "$WORK/full/mail"
chown www-data "$WORK/full/mail"
drop_settings "maildir $WORK/full/mail"
head -c 200000 /dev/zero | tr '\0' 'x' >"$WORK/large.txt"
form data=@"$WORK/large.txt" >"$WORK/large.form"
post full "$WORK/large.form" "${json[@]}"
[[ "$(status_of full)" == 507 ]] || fail "full filesystem: status $(status_of full)"
[[ "$(cat "$WORK/full.body")" == "$(json_answer false "There is no room for the message on this server; try again later.")" ]] ||
  fail "full filesystem: $(cat "$WORK/full.body")"
[[ -z "$(find "$WORK/full/mail" -type f)" ]] || fail "full filesystem: a file was left: $(find "$WORK/full/mail" -type f)"
grep -qF "No space left on device" "$CGI_STDERR_LOG" || fail "full filesystem: no reason in the log"

echo "== per-hour = 10: 50 concurrent posts"
fresh_maildir
drop_settings "maildir $maildir" "per-hour = 10"
seq 50 | xargs -P 50 -I{} curl -sS -A "$VISITOR_AGENT" -o /dev/null -D "$WORK/forms/hour-{}.head" "${json[@]}" \
  -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$WORK/data.form" "$BASE_URL/cgi-bin/scrivlet-drop"
sent="$(grep -l '^HTTP/1.1 200' "$WORK"/forms/hour-*.head | wc -l)"
limited="$(grep -l '^HTTP/1.1 429' "$WORK"/forms/hour-*.head | wc -l)"
[[ $sent == 10 && $limited == 40 ]] || fail "per-hour: $sent answered 200 and $limited 429, not 10 and 40"
[[ "$(delivered)" == 10 ]] || fail "per-hour: $(delivered) delivered, not 10"
retry="$(grep -h -i '^Retry-After:' "$WORK"/forms/hour-*.head | wc -l)"
[[ $retry == 40 ]] || fail "per-hour: $retry answers with Retry-After, not 40"
post limited "$WORK/data.form" "${json[@]}"
[[ "$(cat "$WORK/limited.body")" == "$(json_answer false "Too many messages have been sent here in the last hour.")" ]] ||
  fail "per-hour: $(cat "$WORK/limited.body")"
after="$(header_of limited Retry-After)"
((after > 3500 && after <= 3600)) || fail "per-hour: Retry-After $after"

echo "== 200 concurrent posts of real messages"
fresh_maildir
drop_settings "maildir $maildir" "per-hour = 1000"
for i in $(seq 200); do
  printf 'Message number %s of the load.' "$i" | "$SCRIVLET" -k "$KEY_FILE" >"$WORK/forms/load-$i.msg"
done
python3 - "$WORK/forms" <<'PY'
import sys, urllib.parse
folder = sys.argv[1]
for i in range(1, 201):
    message = open(f"{folder}/load-{i}.msg").read()
    open(f"{folder}/load-{i}.form", "w").write(urllib.parse.urlencode({"message": message}))
PY
seq 200 | xargs -P 200 -I{} curl -sS -A "$VISITOR_AGENT" -o "$WORK/forms/load-{}.body" "${json[@]}" \
  -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$WORK/forms/load-{}.form" \
  "$BASE_URL/cgi-bin/scrivlet-drop"
ok="$(grep -lxF '{"sent":true,"text":"Sent."}' "$WORK"/forms/load-*.body | wc -l)"
[[ $ok == 200 ]] || fail "load: $ok of 200 answered Sent."
[[ "$(delivered)" == 200 ]] || fail "load: $(delivered) files, not 200"
[[ -z "$(ls -A "$maildir/tmp")" ]] || fail "load: files left in tmp"
# Every message sent is one whole file, none lost or overwritten.
sort_sums() { for f in "$@"; do sha256sum <"$f"; done | sort; }
[[ "$(sort_sums "$WORK"/forms/load-*.msg)" == "$(sort_sums "$maildir"/new/*)" ]] ||
  fail "load: the files are not the 200 messages sent"
for f in "$maildir"/new/*; do
  "$scrivlet_open" -k"$PEM" "$f" >"$f.opened" || true
done
# The independent opener, two at a time.
find "$maildir/new" -type f ! -name '*.opened' -print0 |
  xargs -0 -P 2 -I{} sh -c '"$1" "$2" <"$3" >"$3.other" || true' sh "$open_message" "$PEM" {}
for f in "$maildir"/new/*.opened; do
  [[ "$(cat "$f")" =~ ^Message\ number\ [0-9]+\ of\ the\ load\.$ ]] || fail "load: $f opens to '$(cat "$f")'"
  cmp -s "$f" "${f%.opened}.other" || fail "load: open_message differs on ${f%.opened}"
done

echo "== no trace of who sent: deliveries, refusals, 405, 429, 500, 507 above"
log_complete "$BASE_URL" "$ACCESS_LOG" || fail "the access log is not written"
[[ -z "$(lines_for /cgi-bin/scrivlet-drop "$ACCESS_LOG")" ]] ||
  fail "the access log records the drop's URL: $(lines_for /cgi-bin/scrivlet-drop "$ACCESS_LOG" | head -n3)"
written=("$ACCESS_LOG" "$LIGHTTPD_LOG" "$CGI_STDERR_LOG" "$WORK/state" "$maildir" "$WORK/full/mail" "$WORK/closed")
[[ -z "$(traces_in "${written[@]}")" ]] ||
  fail "the client's address or browser was written: $(traces_in "${written[@]}" | head -n3)"
echo "$FAILURES failures"
((FAILURES == 0))
