#!/usr/bin/env bash
# scrivlet-drop starting conversations, run as a web server runs a CGI
# program: each refusal of the box fields with its status and exact text,
# the box as stored, a box ID that is taken, a message the hour does not
# take, and a full state folder; the acknowledgement in the box opened by
# scrivlet-open and by OpenSSL's command line. Run by root, it runs in a
# mount namespace of its own, for the full state folder on a small tmpfs.
#   box_test.sh DROP SCRIVLET SCRIVLET_OPEN OPEN_MESSAGE KEYS_DIR SANITIZED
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
state="$WORK/state"
mkdir -m 700 "$state"
settings="$WORK/drop.conf"
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "work = off" \
  "per-hour = 1000"

delivered() { find "$maildir/new" -type f 2>/dev/null | wc -l; }
# What the boxes' folder holds, boxes and pending folders alike.
boxes_held() { find "$1/boxes" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }

# expect NAME STATUS_LINE TEXT: the answer, and nothing delivered or kept.
expect_refusal() {
  local name="$1" status="$2" text="$3"
  [[ "$(status_of "$name")" == "$status" ]] || fail "$name: status '$(status_of "$name")', not '$status'"
  [[ "$(body_of "$name")" == "$(json_answer false "$text")" ]] || fail "$name: answer $(body_of "$name")"
  grep -q '^Cache-Control: no-store' "$WORK/$name.out" || fail "$name: no Cache-Control: no-store"
  [[ "$(delivered)" == 0 ]] || fail "$name: something was delivered"
  [[ "$(boxes_held "$state")" == 0 ]] || fail "$name: a box was kept: $(ls -a "$state/boxes")"
}

# expect_refusal_kept NAME STATUS_LINE TEXT: the answer, the one box kept.
expect_refusal_kept() {
  local name="$1" status="$2" text="$3"
  [[ "$(status_of "$name")" == "$status" ]] || fail "$name: status '$(status_of "$name")', not '$status'"
  [[ "$(body_of "$name")" == "$(json_answer false "$text")" ]] || fail "$name: answer $(body_of "$name")"
  grep -q '^Cache-Control: no-store' "$WORK/$name.out" || fail "$name: no Cache-Control: no-store"
  [[ "$(boxes_held "$state")" == 1 ]] || fail "$name: boxes $(ls -a "$state/boxes")"
}

hex_of() { printf '%s' "$1" | sha256sum | cut -c1-64; }
box_id=0123456789abcdef0123456789abcdef
read_hash="$(hex_of read-secret)"
token_hash="$(hex_of reply-token)"
openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 100000 -passout pass:RECEIPT \
  -in "$DROP_KEYS/rsa2048.pem" -out "$WORK/wrapped.pem"
wrapped="$(cat "$WORK/wrapped.pem")"
reply_line="Key:reply:$HEX2048"
message_for "Key:alice:$HEX1024" "a tip with a receipt" >"$WORK/good.msg"
message_for "Key:alice:$HEX2048" "for another key" >"$WORK/wrong-key.msg"

# conversation_forms < LINES: per line "NAME<TAB>FIELD=VALUE..." (tab
# separated), the form WORK/NAME.form of the message and the five box
# fields, each replaced or (with FIELD=-) left out as given; @PATH as a
# value reads the file. One interpreter for every form, for its start is slow.
conversation_forms() {
  python3 -c '
import sys, urllib.parse
work, defaults = sys.argv[1], dict(arg.split("=", 1) for arg in sys.argv[2:])
for line in sys.stdin.read().splitlines():
    name, *changes = line.split("\t")
    fields = dict(defaults, **dict(change.split("=", 1) for change in changes))
    pairs = []
    for field in ["message", "box", "box-read", "box-token", "box-key", "box-public"]:
        value = fields[field]
        if value == "-":
            continue
        pairs.append((field, open(value[1:], "rb").read() if value.startswith("@") else value))
    open(f"{work}/{name}.form", "w").write(urllib.parse.urlencode(pairs))
' "$WORK" message="@$WORK/good.msg" box="$box_id" box-read="$read_hash" box-token="$token_hash" \
    box-key="@$WORK/wrapped.pem" box-public="$reply_line"
}

echo "== refusals"
printf '%s\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n%s\n' "$(head -n1 "$WORK/wrapped.pem")" "$wrapped" >"$WORK/two-blocks.pem"
sed 's/ENCRYPTED PRIVATE KEY/PRIVATE KEY/' "$WORK/wrapped.pem" >"$WORK/plain.pem"
sed '2s/^./!/' "$WORK/wrapped.pem" >"$WORK/not-base64.pem"
{ head -n1 "$WORK/wrapped.pem"; head -c 8200 /dev/zero | tr '\0' 'A' | fold -w 64; echo; tail -n1 "$WORK/wrapped.pem"; } >"$WORK/large.pem"
missing="A conversation needs \"message\", \"box\", \"box-read\", \"box-token\", \"box-key\" and \"box-public\"."
id_form="The form's \"box\" is not 32 lower-case hexadecimal digits."
read_form="The form's \"box-read\" is not 64 lower-case hexadecimal digits."
token_form="The form's \"box-token\" is not 64 lower-case hexadecimal digits."
key_form="The form's \"box-key\" is not one PEM \"ENCRYPTED PRIVATE KEY\" block of at most 8,192 bytes."
public_form="The form's \"box-public\" is not a key line \"Key:reply:...\" of an RSA key of 2048 to 4096 bits."
refusals=(
  "no_message|message=-|$missing"
  "no_box|box=-|$missing"
  "no_read|box-read=-|$missing"
  "no_token|box-token=-|$missing"
  "no_key|box-key=-|$missing"
  "no_public|box-public=-|$missing"
  "id_short|box=0123456789abcdef0123456789abcde|$id_form"
  "id_long|box=0123456789abcdef0123456789abcdef0|$id_form"
  "id_upper|box=0123456789ABCDEF0123456789abcdef|$id_form"
  "id_path|box=../../../../../../../../etc/passwd|$id_form"
  "read_short|box-read=${read_hash:1}|$read_form"
  "read_upper|box-read=${read_hash^^}|$read_form"
  "token_long|box-token=${token_hash}0|$token_form"
  "token_letter|box-token=g${token_hash:1}|$token_form"
  "key_plain|box-key=@$WORK/plain.pem|$key_form"
  "key_two|box-key=@$WORK/two-blocks.pem|$key_form"
  "key_not_base64|box-key=@$WORK/not-base64.pem|$key_form"
  "key_large|box-key=@$WORK/large.pem|$key_form"
  "key_empty|box-key=|$key_form"
  "public_other_id|box-public=Key:visitor:$HEX2048|$public_form"
  "public_no_id|box-public=$HEX2048|$public_form"
  "public_1024|box-public=Key:reply:$HEX1024|$public_form"
  "public_16384|box-public=Key:reply:$(tr -d '\r\n' <"$DROP_KEYS/rsa16384-e64.hex")|$public_form"
  "public_not_key|box-public=Key:reply:0123456789abcdef|$public_form"
  "message_other_key|message=@$WORK/wrong-key.msg|not a message for this drop's key: its key block is 256 bytes, this drop's key's modulus 128 bytes"
)
message_for "Key:alice:$HEX1024" "a second tip" >"$WORK/second.msg"
{
  for row in "${refusals[@]}"; do
    IFS='|' read -r name change _ <<<"$row"
    printf '%s\t%s\n' "$name" "$change"
  done
  printf 'good\n'
  printf 'taken\tmessage=@%s\tbox-read=%s\n' "$WORK/second.msg" "$(hex_of other)"
} | conversation_forms
for row in "${refusals[@]}"; do
  IFS='|' read -r name change text <<<"$row"
  run "$name" "$WORK/$name.form"
  expect_refusal "$name" "Status: 400 Bad Request" "$text"
done
# A text in "data" never starts a conversation.
form data=hello box="$box_id" >"$WORK/data_box.form"
run data_box "$WORK/data_box.form"
expect_refusal data_box "Status: 400 Bad Request" "$missing"
# A message the hour does not take leaves no box.
mkdir -m 700 "$WORK/hour-state"
printf '%s\n' "$(date +%s)" >"$WORK/hour-state/deliveries"
write_settings "$WORK/hour.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/hour-state" "work = off" \
  "per-hour = 1"
run hour_full "$WORK/good.form" SCRIVLET_DROP_CONFIG="$WORK/hour.conf"
expect_refusal hour_full "Status: 429 Too Many Requests" "Too many messages have been sent here in the last hour."
[[ "$(boxes_held "$WORK/hour-state")" == 0 ]] || fail "hour_full: a box was kept: $(ls -a "$WORK/hour-state/boxes")"

echo "== a new conversation"
before=$(date +%s)
run started "$WORK/good.form"
after=$(date +%s)
[[ "$(status_of started)" == "Status: 200 OK" ]] || fail "started: $(status_of started) $(body_of started) $(cat "$WORK/started.err")"
[[ "$(body_of started)" == '{"sent":true,"text":"Sent."}' ]] || fail "started: $(body_of started)"
[[ "$(delivered)" == 1 ]] || fail "started: $(delivered) messages delivered"
[[ "$(cat "$(find "$maildir/new" -type f)")" == "$(cat "$WORK/good.msg")" ]] || fail "started: not the message"
box="$state/boxes/$box_id"
[[ "$(ls "$state/boxes")" == "$box_id" ]] || fail "boxes: $(ls -a "$state/boxes")"
[[ "$(cd "$box" && ls)" == $'key\npublic\nread\nreply-1\ntoken' ]] || fail "box: $(ls -a "$box")"
[[ "$(stat -c %a "$state/boxes" "$box")" == $'750\n750' ]] || fail "box folders: $(stat -c %a "$state/boxes" "$box")"
[[ "$(stat -c %a "$box"/* | sort -u)" == 640 ]] || fail "box files: $(stat -c '%n %a' "$box"/*)"
[[ "$(cat "$box/read")" == "$read_hash" ]] || fail "read: $(cat "$box/read")"
[[ "$(cat "$box/token")" == "$token_hash" ]] || fail "token: $(cat "$box/token")"
[[ "$(cat "$box/public")" == "$reply_line" ]] || fail "public: $(cat "$box/public")"
cmp -s "$box/key" "$WORK/wrapped.pem" || fail "key: not the wrapped key"
# The acknowledgement: the minute the message arrived, in UTC.
acknowledged="$("$scrivlet_open" -k"$DROP_KEYS/rsa2048.pem" "$box/reply-1")"
by_openssl="$("$open_message" "$DROP_KEYS/rsa2048.pem" <"$box/reply-1")"
[[ "$by_openssl" == "$acknowledged" ]] || fail "acknowledgement: scrivlet-open '$acknowledged', OpenSSL '$by_openssl'"
expected_at() { date -u -d "@$1" '+Received on %Y-%m-%d at %H:%M UTC.'; }
[[ "$acknowledged" == "$(expected_at "$before")" || "$acknowledged" == "$(expected_at "$after")" ]] ||
  fail "acknowledgement: '$acknowledged'"
[[ "$(sed -n 3p "$box/reply-1")" == "ID:reply" ]] || fail "acknowledgement: $(sed -n 3p "$box/reply-1")"
# The same box ID again: refused, nothing delivered, the box as it was.
find "$maildir/new" -type f -delete
cp -a "$box" "$WORK/box-before"
run taken "$WORK/taken.form"
[[ "$(status_of taken)" == "Status: 409 Conflict" ]] || fail "taken: $(status_of taken)"
[[ "$(body_of taken)" == "$(json_answer false "This receipt is taken already. Reload the page and send again.")" ]] ||
  fail "taken: $(body_of taken)"
[[ "$(delivered)" == 0 ]] || fail "taken: something was delivered"
diff -r "$WORK/box-before" "$box" >/dev/null || fail "taken: the box changed"
[[ "$(boxes_held "$state")" == 1 ]] || fail "taken: $(ls -a "$state/boxes")"
# The page's answer for a browser without scripts is the form's page.
run started_html "$WORK/taken.form" HTTP_ACCEPT=
grep -qF '<p class="report">This receipt is taken already. Reload the page and send again.</p>' \
  "$WORK/started_html.out" || fail "taken page: $(cat "$WORK/started_html.out")"

echo "== reading a conversation back"
printf 'box=%s&read=read-secret' "$box_id" >"$WORK/read.form"
printf 'box=%s&read=read-secreT' "$box_id" >"$WORK/wrong_read.form"
printf 'box=%s&read=read-secret' fedcba9876543210fedcba9876543210 >"$WORK/unknown_box.form"
printf 'box=%s&read=read-secret' ../boxes >"$WORK/not_box_id.form"
run read "$WORK/read.form"
[[ "$(status_of read)" == "Status: 200 OK" ]] || fail "read: $(status_of read) $(cat "$WORK/read.err")"
grep -q '^Cache-Control: no-store' "$WORK/read.out" || fail "read: no Cache-Control: no-store"
expected="$(python3 -c '
import json, os, sys
box = sys.argv[1]
reply = open(box + "/reply-1").read()
print(json.dumps({"key": open(box + "/key").read(),
                  "replies": [{"stored": int(os.stat(box + "/reply-1").st_mtime), "message": reply,
                               "from": "recipient"}]},
                 separators=(",", ":")))' "$box")"
[[ "$(body_of read)" == "$expected" ]] || fail "read: $(body_of read)"
body_of read | python3 -c 'import json, sys; sys.stdout.write(json.load(sys.stdin)["replies"][0]["message"])' >"$WORK/read-reply-1"
[[ "$("$scrivlet_open" -k"$DROP_KEYS/rsa2048.pem" "$WORK/read-reply-1")" == "$acknowledged" ]] ||
  fail "read: the reply read back does not open to the acknowledgement"
# The key read back, unwrapped with the receipt, opens it too.
printf 'RECEIPT\n' >"$WORK/receipt"
body_of read | python3 -c 'import json, sys; sys.stdout.write(json.load(sys.stdin)["key"])' >"$WORK/read-key.pem"
[[ "$("$scrivlet_open" -k"$WORK/read-key.pem" --passphrase-file "$WORK/receipt" "$WORK/read-reply-1")" == "$acknowledged" ]] ||
  fail "read: the wrapped key read back does not open the acknowledgement with the receipt"
# An unknown box, a wrong read secret and a box ID that is none: one answer.
for name in wrong_read unknown_box not_box_id; do
  run "$name" "$WORK/$name.form"
  expect_refusal_kept "$name" "Status: 404 Not Found" "No conversation has this receipt."
  cmp -s "$WORK/wrong_read.out" "$WORK/$name.out" || fail "$name: not the answer to a wrong read secret"
done
run unknown_box_html "$WORK/unknown_box.form" HTTP_ACCEPT=
[[ "$(status_of unknown_box_html)" == "Status: 404 Not Found" ]] || fail "unknown box page: $(status_of unknown_box_html)"
grep -qxF '<h1>No conversation found</h1>' "$WORK/unknown_box_html.out" || fail "unknown box page: $(cat "$WORK/unknown_box_html.out")"
grep -qxF '<p class="report">No conversation has this receipt.</p>' "$WORK/unknown_box_html.out" ||
  fail "unknown box page: $(cat "$WORK/unknown_box_html.out")"
run read_html "$WORK/read.form" HTTP_ACCEPT=
[[ "$(status_of read_html)" == "Status: 200 OK" ]] || fail "read page: $(status_of read_html)"
grep -q '^Cache-Control: no-store' "$WORK/read_html.out" || fail "read page: no Cache-Control: no-store"
grep -qxF "<pre>$(head -n1 "$box/reply-1")" "$WORK/read_html.out" || fail "read page: no acknowledgement"
grep -qxF "<p>$(date -u -d "@$(stat -c %Y "$box/reply-1")" '+Stored on %Y-%m-%d at %H:%M:%S UTC.')</p>" \
  "$WORK/read_html.out" || fail "read page: no time stored"

echo "== replies"
# forms < LINES: per line "NAME<TAB>FIELD=VALUE..." (tab separated), the
# form WORK/NAME.form; @PATH as a value reads the file.
forms() {
  python3 -c '
import sys, urllib.parse
for line in sys.stdin.read().splitlines():
    name, *fields = line.split("\t")
    pairs = [field.split("=", 1) for field in fields]
    pairs = [(k, open(v[1:], "rb").read() if v.startswith("@") else v) for k, v in pairs]
    open(sys.argv[1] + "/" + name + ".form", "w").write(urllib.parse.urlencode(pairs))
' "$WORK"
}
message_for "Key:reply:$HEX2048" "the first answer" >"$WORK/answer1.msg"
message_for "Key:reply:$HEX2048" "the second answer" >"$WORK/answer2.msg"
message_for "Key:alice:$HEX2048" "for the drop's ID" >"$WORK/other-id.msg"
message_for "Key:reply:$HEX1024" "for a smaller key" >"$WORK/other-modulus.msg"
message_for "Key:alice:$HEX1024" "a follow-up" >"$WORK/follow-up.msg"
forms <<LINES
reply1	box=$box_id	token=reply-token	message=@$WORK/answer1.msg
reply2	box=$box_id	token=reply-token	message=@$WORK/answer2.msg
reply_wrong_token	box=$box_id	token=reply-tokeN	message=@$WORK/answer1.msg
reply_unknown_box	box=fedcba9876543210fedcba9876543210	token=reply-token	message=@$WORK/answer1.msg
reply_not_box_id	box=..	token=reply-token	message=@$WORK/answer1.msg
reply_other_id	box=$box_id	token=reply-token	message=@$WORK/other-id.msg
reply_other_modulus	box=$box_id	token=reply-token	message=@$WORK/other-modulus.msg
write_back	box=$box_id	read=read-secret	message=@$WORK/follow-up.msg
write_back_wrong	box=$box_id	read=read-secreT	message=@$WORK/follow-up.msg
write_back_for_reply	box=$box_id	read=read-secret	message=@$WORK/answer1.msg
LINES
replies_held() { find "$box" -name 'reply-*' | wc -l; }
# expect_reply_answer NAME STATUS_LINE SENT TEXT REPLIES: the answer, for a
# page of any origin, and the replies the box then holds.
expect_reply_answer() {
  local name="$1" status="$2" sent="$3" text="$4" replies="$5"
  [[ "$(status_of "$name")" == "$status" ]] || fail "$name: status '$(status_of "$name")', not '$status' $(cat "$WORK/$name.err")"
  [[ "$(body_of "$name")" == "$(json_answer "$sent" "$text")" ]] || fail "$name: answer $(body_of "$name")"
  grep -qx $'Access-Control-Allow-Origin: \\*\r' "$WORK/$name.out" || fail "$name: no Access-Control-Allow-Origin: *"
  grep -q '^Cache-Control: no-store' "$WORK/$name.out" || fail "$name: no Cache-Control: no-store"
  [[ "$(replies_held)" == "$replies" ]] || fail "$name: $(replies_held) replies held, not $replies"
  [[ -z "$(find "$box" -mindepth 1 -newer "$WORK/box-before" ! -name 'reply-*')" ]] || fail "$name: $(ls -a "$box")"
}
not_this="This reply's token is not the conversation's."
for name in reply_wrong_token reply_unknown_box reply_not_box_id; do
  run "$name" "$WORK/$name.form"
  expect_reply_answer "$name" "Status: 403 Forbidden" false "$not_this" 1
  cmp -s "$WORK/reply_wrong_token.out" "$WORK/$name.out" || fail "$name: not the answer to a wrong token"
done
for row in "other_id|it was written for key ID \"alice\", this drop's key has key ID \"reply\"" \
  "other_modulus|its key block is 128 bytes, this drop's key's modulus 256 bytes"; do
  IFS='|' read -r name reason <<<"$row"
  run "reply_$name" "$WORK/reply_$name.form"
  expect_reply_answer "reply_$name" "Status: 400 Bad Request" false \
    "not a message for this conversation's reply key: $reason" 1
done
for number in 1 2; do
  run "reply$number" "$WORK/reply$number.form"
  expect_reply_answer "reply$number" "Status: 200 OK" true "The reply was stored." $((number + 1))
  cmp -s "$WORK/answer$number.msg" "$box/reply-$((number + 1))" || fail "reply$number: not stored as reply-$((number + 1))"
  [[ "$(stat -c %a "$box/reply-$((number + 1))")" == 640 ]] || fail "reply$number: mode $(stat -c %a "$box/reply-$((number + 1))")"
done
# Read back oldest first: the acknowledgement, then the two answers.
run read_replies "$WORK/read.form"
body_of read_replies | python3 -c '
import json, sys
for at, reply in enumerate(json.load(sys.stdin)["replies"]):
    open(f"{sys.argv[1]}/read-{at + 1}", "w").write(reply["message"])' "$WORK"
opened=()
for at in 1 2 3; do opened+=("$("$scrivlet_open" -k"$DROP_KEYS/rsa2048.pem" "$WORK/read-$at" 2>&1)"); done
[[ "${opened[*]}" == "$acknowledged $(padded "the first answer") $(padded "the second answer")" ]] ||
  fail "read_replies: ${opened[*]}"
[[ ! -e "$WORK/read-4" ]] || fail "read_replies: more than three"
# The bounds: beyond them nothing is stored.
held_bytes=$(cat "$box"/reply-* | wc -c)
box_full="This conversation holds as many replies as this drop keeps. Nothing was stored."
for row in "replies|replies-per-box = 3" "bytes|bytes-per-box = $((held_bytes + $(stat -c %s "$WORK/answer1.msg") - 1))"; do
  IFS='|' read -r name bound <<<"$row"
  write_settings "$WORK/bound.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "work = off" "$bound"
  run "bound_$name" "$WORK/reply1.form" SCRIVLET_DROP_CONFIG="$WORK/bound.conf"
  expect_reply_answer "bound_$name" "Status: 507 Insufficient Storage" false "$box_full" 3
done
write_settings "$WORK/bound.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "work = off" \
  "bytes-per-box = $((held_bytes + $(stat -c %s "$WORK/answer1.msg")))"
run bound_exact "$WORK/reply1.form" SCRIVLET_DROP_CONFIG="$WORK/bound.conf"
expect_reply_answer bound_exact "Status: 200 OK" true "The reply was stored." 4
# The pages of a reply, for a form posted without scripts.
for row in "reply_wrong_token|403 Forbidden|Your reply was not stored|This reply&#39;s token is not the conversation&#39;s." \
  "reply2|200 OK|Your reply was stored|The reply was stored."; do
  IFS='|' read -r name status heading text <<<"$row"
  run "${name}_html" "$WORK/$name.form" HTTP_ACCEPT=
  [[ "$(status_of "${name}_html")" == "Status: $status" ]] || fail "${name}_html: $(status_of "${name}_html")"
  grep -qxF "<h1>$heading</h1>" "$WORK/${name}_html.out" || fail "${name}_html: $(cat "$WORK/${name}_html.out")"
  grep -qxF "<p class=\"report\">$text</p>" "$WORK/${name}_html.out" || fail "${name}_html: $(cat "$WORK/${name}_html.out")"
  grep -qx $'Access-Control-Allow-Origin: \\*\r' "$WORK/${name}_html.out" || fail "${name}_html: no Access-Control-Allow-Origin"
done

echo "== writing back"
# Delivered and counted as any message, and the box renewed.
ten_days_ago=$(($(date +%s) - 864000))
touch -d "@$ten_days_ago" "$box"
counted=$(wc -l <"$state/deliveries")
run write_back_wrong "$WORK/write_back_wrong.form"
expect_refusal_kept write_back_wrong "Status: 404 Not Found" "No conversation has this receipt."
cmp -s <(sed 1d "$WORK/wrong_read.out") <(sed 1d "$WORK/write_back_wrong.out") || fail "write_back_wrong: not a wrong read's answer"
run write_back_for_reply "$WORK/write_back_for_reply.form"
expect_refusal_kept write_back_for_reply "Status: 400 Bad Request" \
  "not a message for this drop's key: it was written for key ID \"reply\", this drop's key has key ID \"alice\""
[[ "$(delivered)" == 0 ]] || fail "write back refused: something was delivered"
[[ "$(stat -c %Y "$box")" == "$ten_days_ago" ]] || fail "write back refused: the box was renewed"
before=$(date +%s)
run write_back "$WORK/write_back.form"
[[ "$(status_of write_back)" == "Status: 200 OK" ]] || fail "write_back: $(status_of write_back) $(cat "$WORK/write_back.err")"
[[ "$(body_of write_back)" == '{"sent":true,"text":"Sent."}' ]] || fail "write_back: $(body_of write_back)"
[[ "$(cat "$(find "$maildir/new" -type f)")" == "$(cat "$WORK/follow-up.msg")" ]] || fail "write_back: not the follow-up"
(($(wc -l <"$state/deliveries") == counted + 1)) || fail "write_back: not counted"
(($(stat -c %Y "$box") >= before)) || fail "write_back: the box was not renewed"
find "$maildir/new" -type f -delete

echo "== the visitor's copies"
# The visitor's own messages, encrypted for the reply key, kept in order
# with the replies: the first message's copy at place 0, later ones after
# the last entry, each within the box's bounds.
message_for "Key:reply:$HEX2048" "what I wrote first" >"$WORK/first-copy.msg"
message_for "Key:reply:$HEX2048" "what I wrote back" >"$WORK/copy.msg"
forms <<LINES
first_copy	box=$box_id	read=read-secret	first-copy=@$WORK/first-copy.msg
copy	box=$box_id	read=read-secret	copy=@$WORK/copy.msg
copy_wrong_read	box=$box_id	read=read-secreT	copy=@$WORK/copy.msg
copy_unknown_box	box=fedcba9876543210fedcba9876543210	read=read-secret	copy=@$WORK/copy.msg
copy_for_drop	box=$box_id	read=read-secret	copy=@$WORK/follow-up.msg
copy_both	box=$box_id	read=read-secret	copy=@$WORK/copy.msg	first-copy=@$WORK/first-copy.msg
LINES
copies_held() { find "$box" -name 'sent-*' | wc -l; }
for row in "copy_wrong_read|404 Not Found|No conversation has this receipt." \
  "copy_unknown_box|404 Not Found|No conversation has this receipt." \
  "copy_for_drop|400 Bad Request|not a message for this conversation's reply key: it was written for key ID \"alice\", this drop's key has key ID \"reply\"" \
  "copy_both|400 Bad Request|The form holds both \"copy\" and \"first-copy\": send one of them."; do
  IFS='|' read -r name status text <<<"$row"
  run "$name" "$WORK/$name.form"
  expect_refusal_kept "$name" "Status: $status" "$text"
  [[ "$(copies_held)" == 0 ]] || fail "$name: a copy was kept: $(ls -A "$box")"
done
[[ "$(delivered)" == 0 ]] || fail "copies: something was delivered"
# copy_kept NAME FILE ENTRY: the answer, and FILE kept whole as ENTRY.
copy_kept() {
  [[ "$(status_of "$1")" == "Status: 200 OK" ]] || fail "$1: $(status_of "$1") $(cat "$WORK/$1.err")"
  [[ "$(body_of "$1")" == "$(json_answer true "Your copy was kept.")" ]] || fail "$1: answer $(body_of "$1")"
  cmp -s "$2" "$box/$3" || fail "$1: not kept as $3: $(ls -A "$box")"
  [[ "$(stat -c %a "$box/$3")" == 640 ]] || fail "$1: mode $(stat -c %a "$box/$3")"
}
run first_copy "$WORK/first_copy.form"
copy_kept first_copy "$WORK/first-copy.msg" sent-0
run first_copy_again "$WORK/first_copy.form"
expect_refusal_kept first_copy_again "Status: 409 Conflict" \
  "This conversation holds your first message already. Nothing was stored."
last=$(replies_held)
run copy "$WORK/copy.form"
copy_kept copy "$WORK/copy.msg" "sent-$((last + 1))"
[[ "$(copies_held)" == 2 ]] || fail "copies: $(ls -A "$box")"
# Read back in order, whose each entry is marked, the copies as stored.
run read_copies "$WORK/read.form"
body_of read_copies | python3 -c '
import json, sys
box, last = sys.argv[1], int(sys.argv[2])
entries = json.load(sys.stdin)["replies"]
names = ["sent-0"] + ["reply-%d" % number for number in range(1, last + 1)] + ["sent-%d" % (last + 1)]
assert [entry["from"] for entry in entries] == ["visitor"] + ["recipient"] * last + ["visitor"], entries
assert [entry["message"] for entry in entries] == [open(box + "/" + name).read() for name in names]
' "$box" "$last" || fail "read_copies: $(body_of read_copies | head -c 300)"
"$scrivlet_open" -k"$DROP_KEYS/rsa2048.pem" "$box/sent-0" >"$WORK/sent-0.txt" 2>&1 || fail "sent-0 does not open"
[[ "$(cat "$WORK/sent-0.txt")" == "$(padded "what I wrote first")" ]] || fail "sent-0: $(cat "$WORK/sent-0.txt")"
run read_copies_html "$WORK/read.form" HTTP_ACCEPT=
[[ "$(grep -c '^<h2>Your message</h2>$' "$WORK/read_copies_html.out")" == 2 ]] ||
  fail "read page: $(grep '^<h2>' "$WORK/read_copies_html.out")"
[[ "$(grep -c '^<h2>Message for you</h2>$' "$WORK/read_copies_html.out")" == "$last" ]] ||
  fail "read page: $(grep '^<h2>' "$WORK/read_copies_html.out")"
run copy_wrong_read_html "$WORK/copy_wrong_read.form" HTTP_ACCEPT=
grep -qxF "<h1>Your copy was not kept</h1>" "$WORK/copy_wrong_read_html.out" ||
  fail "copy page: $(cat "$WORK/copy_wrong_read_html.out")"
# The copies count against the box's bounds, as replies do.
held_bytes=$(cat "$box"/reply-* "$box"/sent-* | wc -c)
for row in "replies|replies-per-box = $((last + 2))" "bytes|bytes-per-box = $((held_bytes + $(stat -c %s "$WORK/copy.msg") - 1))"; do
  IFS='|' read -r name bound <<<"$row"
  write_settings "$WORK/bound.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "work = off" "$bound"
  run "copy_bound_$name" "$WORK/copy.form" SCRIVLET_DROP_CONFIG="$WORK/bound.conf"
  expect_refusal_kept "copy_bound_$name" "Status: 507 Insufficient Storage" "$box_full"
  [[ "$(copies_held)" == 2 ]] || fail "copy_bound_$name: $(ls -A "$box")"
done

echo "== expiry"
now=$(date +%s)
day=86400
old_box="$state/boxes/00000000000000000000000000000001"
young_box="$state/boxes/00000000000000000000000000000002"
mkdir "$old_box" "$young_box" "$state/boxes/.pending-stale1" "$state/boxes/.pending-fresh1" "$state/boxes/not-a-box"
touch "$old_box/read" "$state/boxes/.pending-stale1/read"
touch -d "@$((now - 90 * day - 60))" "$old_box" "$state/boxes/not-a-box"
touch -d "@$((now - 89 * day))" "$young_box"
touch -d "@$((now - 7200))" "$state/boxes/.pending-stale1"
env -i SCRIVLET_DROP_CONFIG="$settings" "$drop" --expire >"$WORK/expire.out" 2>&1 || fail "--expire: $(cat "$WORK/expire.out")"
[[ ! -s "$WORK/expire.out" ]] || fail "--expire said $(cat "$WORK/expire.out")"
[[ "$(cd "$state/boxes" && ls -A)" == "$(printf '%s\n' .pending-fresh1 00000000000000000000000000000002 "$box_id" not-a-box)" ]] ||
  fail "--expire left $(ls -A "$state/boxes")"
# keep-days from the settings; a request removes at most 4 expired boxes.
expired=()
for number in $(seq 10 49); do expired+=("$state/boxes/000000000000000000000000000000$number"); done
# A box a minute inside keep-days stays, whichever removes the others.
edge_box="$state/boxes/00000000000000000000000000000003"
mkdir "${expired[@]}" "$edge_box"
touch -d "@$((now - 2 * day))" "${expired[@]}" "$young_box"
touch -d "@$((now - 2 * day + 60))" "$edge_box"
write_settings "$WORK/keep.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "work = off" "keep-days = 2"
run expire_by_request "$WORK/read.form" SCRIVLET_DROP_CONFIG="$WORK/keep.conf"
[[ "$(status_of expire_by_request)" == "Status: 200 OK" ]] || fail "expire_by_request: $(status_of expire_by_request)"
(($(boxes_held "$state") == 45 - 4)) || fail "expire_by_request: $(boxes_held "$state") entries left, not 41"
[[ -d $edge_box ]] || fail "expire_by_request: removed a box inside keep-days"
# Requests in turn go round the whole folder: at most 25 more (4 boxes each
# for the 36 left, and the entries read around them) take every expired box.
kept_by_requests="$(printf '%s\n' .pending-fresh1 00000000000000000000000000000003 "$box_id" not-a-box)"
for _ in $(seq 25); do
  [[ "$(cd "$state/boxes" && ls -A)" != "$kept_by_requests" ]] || break
  run expire_by_requests "$WORK/read.form" SCRIVLET_DROP_CONFIG="$WORK/keep.conf"
done
[[ "$(cd "$state/boxes" && ls -A)" == "$kept_by_requests" ]] ||
  fail "25 requests with keep-days = 2 left $(ls -A "$state/boxes")"
env -i SCRIVLET_DROP_CONFIG="$WORK/keep.conf" "$drop" --expire || fail "--expire with keep-days = 2 failed"
[[ "$(cd "$state/boxes" && ls -A)" == "$(printf '%s\n' .pending-fresh1 00000000000000000000000000000003 "$box_id" not-a-box)" ]] ||
  fail "--expire with keep-days = 2 left $(ls -A "$state/boxes")"
rm -r "$edge_box"
write_settings "$WORK/keep.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "keep-days = 0"
status=0
env -i SCRIVLET_DROP_CONFIG="$WORK/keep.conf" "$drop" --expire 2>"$WORK/expire_bad.err" || status=$?
[[ $status == 1 && "$(cat "$WORK/expire_bad.err")" == "$drop: settings file '$WORK/keep.conf': line 4: keep-days must be a whole number from 1 to 3650" ]] ||
  fail "--expire with keep-days = 0: $status $(cat "$WORK/expire_bad.err")"
status=0
env -i "$drop" --expire=now 2>"$WORK/usage.err" || status=$?
[[ $status == 2 && "$(cat "$WORK/usage.err")" == "usage: $drop [--expire]" ]] || fail "usage: $status $(cat "$WORK/usage.err")"
rm -rf "$state/boxes/.pending-fresh1" "$state/boxes/not-a-box"
# A request reads a bounded part of a large boxes' folder, whatever it
# holds: of 10,000 entries one getdents64 (the whole takes some 18, as
# --expire shows), each request on from where the last stopped. The
# entries are files named as boxes, which are made and removed faster than
# folders, and listed alike.
large="$WORK/large-state"
mkdir -m 700 "$large"
python3 -c 'import os, sys
os.mkdir(sys.argv[1] + "/boxes", 0o750)
for number in range(10000): open(sys.argv[1] + "/boxes/%032x" % number, "w").close()' "$large"
write_settings "$WORK/large.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $large" "work = off"
# listings NAME: the getdents64 calls on the boxes' folder in WORK/NAME.trace
# (strace -y names each descriptor's file).
listings() { grep -c "getdents64([0-9]*<$large/boxes>" "$WORK/$1.trace"; }
places=()
# LeakSanitizer stops the program's threads with ptrace, which strace holds.
untraced_leaks=detect_leaks=0
for number in 1 2; do
  env -i REQUEST_METHOD=POST CONTENT_LENGTH="$(stat -c %s "$WORK/unknown_box.form")" HTTP_ACCEPT=application/json \
    SCRIVLET_DROP_CONFIG="$WORK/large.conf" ASAN_OPTIONS="$untraced_leaks" strace -f -y -e trace=getdents64 -o "$WORK/large_$number.trace" \
    "$drop" <"$WORK/unknown_box.form" >"$WORK/large_$number.out" 2>&1 || true
  cmp -s "$WORK/unknown_box.out" "$WORK/large_$number.out" || fail "large_$number: $(cat "$WORK/large_$number.out")"
  (($(listings "large_$number") == 1)) || fail "large_$number: $(listings "large_$number") listings of the folder"
  places+=("$(cat "$large/expiry-place")")
done
[[ ${places[0]} != "${places[1]}" ]] || fail "large: the second request did not go on from the first: ${places[*]}"
env -i SCRIVLET_DROP_CONFIG="$WORK/large.conf" ASAN_OPTIONS="$untraced_leaks" strace -f -y -e trace=getdents64 -o "$WORK/large_expire.trace" \
  "$drop" --expire || fail "--expire on 10,000 entries failed"
(($(listings large_expire) > 10)) || fail "large_expire: $(listings large_expire) listings of the folder"
rm -rf "$large"

echo "== a full state folder"
if [[ -n ${DROP_TEST_NAMESPACE:-} ]]; then
  mkdir "$WORK/full-state"
  mount -t tmpfs -o size=4k,mode=0700 tmpfs "$WORK/full-state"
  mkdir -m 750 "$WORK/full-state/boxes"
  head -c 4096 /dev/zero >"$WORK/full-state/filler" || true
  write_settings "$WORK/full.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/full-state" "work = off"
  run full_state "$WORK/good.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  state="$WORK/full-state" expect_refusal full_state "Status: 507 Insufficient Storage" \
    "There is no room for the message on this server; try again later."
  grep -qE "^$drop: cannot write '$WORK/full-state/boxes/\.pending-.{6}/read': No space left on device\$" \
    "$WORK/full_state.err" || fail "full_state: standard error $(cat "$WORK/full_state.err")"
  # A reply on a disk that fills: nothing partial.
  umount "$WORK/full-state"
  mount -t tmpfs -o size=64k,mode=0700 tmpfs "$WORK/full-state"
  run full_box "$WORK/good.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  [[ "$(status_of full_box)" == "Status: 200 OK" ]] || fail "full_box: $(status_of full_box) $(cat "$WORK/full_box.err")"
  head -c 65536 /dev/zero >"$WORK/full-state/filler" 2>/dev/null || true
  box="$WORK/full-state/boxes/$box_id"
  touch "$WORK/box-before"
  run full_reply "$WORK/reply1.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  expect_reply_answer full_reply "Status: 507 Insufficient Storage" false \
    "There is no room for the message on this server; try again later." 1
  [[ "$(cat "$WORK/full_reply.err")" == "$drop: cannot write '$box/reply-2': No space left on device" ]] ||
    fail "full_reply: standard error $(cat "$WORK/full_reply.err")"
  [[ "$(cd "$box" && ls -A)" == $'key\npublic\nread\nreply-1\ntoken' ]] || fail "full_reply: $(ls -A "$box")"
  # A disk that fills part way: a box with two of its files written, a
  # reply with one of its five pages; neither leaves anything behind.
  umount "$WORK/full-state"
  mount -t tmpfs -o size=64k,mode=0700 tmpfs "$WORK/full-state"
  mkdir -m 750 "$WORK/full-state/boxes"
  # leave_room BYTES: fills the state folder's disk to leave BYTES free.
  leave_room() {
    local free
    free=$(df --output=avail -B1 "$WORK/full-state" | tail -n1)
    head -c $((free - $1)) /dev/zero >>"$WORK/full-state/filler"
  }
  # The place of the requests' expiry is kept first, on a disk with room.
  printf '%020d\n' 0 >"$WORK/full-state/expiry-place"
  leave_room 8192
  find "$maildir/new" -type f -delete
  run part_box "$WORK/good.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  state="$WORK/full-state" expect_refusal part_box "Status: 507 Insufficient Storage" \
    "There is no room for the message on this server; try again later."
  grep -qE "^$drop: cannot write '$WORK/full-state/boxes/\.pending-.{6}/key': No space left on device\$" \
    "$WORK/part_box.err" || fail "part_box: standard error $(cat "$WORK/part_box.err")"
  rm "$WORK/full-state/filler"
  run part_reply_box "$WORK/good.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  [[ "$(status_of part_reply_box)" == "Status: 200 OK" ]] || fail "part_reply_box: $(status_of part_reply_box)"
  find "$maildir/new" -type f -delete
  message_for "Key:reply:$HEX2048" "$(head -c 16000 /dev/zero | tr '\0' 'a')" >"$WORK/long-answer.msg"
  forms <<<"long_reply	box=$box_id	token=reply-token	message=@$WORK/long-answer.msg"
  leave_room 4096
  touch "$WORK/box-before"
  run part_reply "$WORK/long_reply.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  expect_reply_answer part_reply "Status: 507 Insufficient Storage" false \
    "There is no room for the message on this server; try again later." 1
  [[ "$(cat "$WORK/part_reply.err")" == "$drop: cannot write '$box/reply-2': No space left on device" ]] ||
    fail "part_reply: standard error $(cat "$WORK/part_reply.err")"
  [[ "$(cd "$box" && ls -A)" == $'key\npublic\nread\nreply-1\ntoken' ]] || fail "part_reply: $(ls -A "$box")"
  [[ "$(ls -A "$WORK/full-state/boxes")" == "$box_id" ]] || fail "part_reply: $(ls -A "$WORK/full-state/boxes")"
  # Room again: the same reply is stored whole.
  rm "$WORK/full-state/filler"
  run whole_reply "$WORK/long_reply.form" SCRIVLET_DROP_CONFIG="$WORK/full.conf"
  expect_reply_answer whole_reply "Status: 200 OK" true "The reply was stored." 2
  cmp -s "$WORK/long-answer.msg" "$box/reply-2" || fail "whole_reply: not stored whole"
else
  echo "skipped the full state folder: it needs root and a mount namespace of its own"
fi

echo "$FAILURES failures"
((FAILURES == 0))
