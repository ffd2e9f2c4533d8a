#!/usr/bin/env bash
# scrivlet-reply against a drop behind the real lighttpd with the shipped
# configuration: a conversation started as the visitor's page starts it
# (the reply key wrapped with the receipt by OpenSSL's command line), its
# message opened with scrivlet-open --to, then answered from the shell; the
# stored replies opened by scrivlet-open (with the private key, and with the
# wrapped key and the receipt) and by OpenSSL's command line to the exact
# reply texts, and the texts kept beside the opened text. The visitor then
# writes back; the follow-up, opened into the same folder, is answered as
# the first message was, and the visitor reads that answer back. Then every
# failure with its exact text and status, and what it leaves: no reply
# stored, no copy kept, nothing posted to a drop the recipient did not name.
# Runs in a mount namespace of its own, for a read-only folder.
#   reply_test.sh REPLY DROP SCRIVLET SCRIVLET_OPEN OPEN_MESSAGE KEYS_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../support/drop_server.sh
source "$here/../support/drop_server.sh"
in_own_mount_namespace "the server starts as root and runs as www-data; the read-only folder is a mount" "$@"
scrivlet_open="$(realpath "$4")" open_message="$(realpath "$5")"
drop_server_init "$2" "$3" "$6"
trap 'stop_lighttpd; umount "$WORK/read-only" 2>/dev/null || true; rm -rf "$WORK"' EXIT
trap 'exit 1' INT TERM
cp "$1" "$WORK/bin/scrivlet-reply"
export PATH="$WORK/bin:$PATH"
# The drop is reached directly, whatever proxy the environment names.
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY

maildir="$WORK/mail"
mkdir -p "$maildir"
chown www-data "$maildir"
write_settings "$SCRIVLET_DROP_CONFIG" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $WORK/state" \
  "work = off"
# The pages, and two answers no drop gives: a large one and a page.
mkdir "$WORK/www"
cp -r "$web_tests_root/deploy/www/." "$WORK/www/"
head -c 100000 /dev/zero | tr '\0' '{' >"$WORK/www/large-answer.json"
printf '{"sent":false,"text":"\xc2\x9b2J\x7f cleared"}\n' >"$WORK/www/escapes.json"
chmod -R a+rX "$WORK/www"
start_lighttpd "$WORK/bin/scrivlet" "$WORK/server" "$WORK/www"
drop_url="$BASE_URL/cgi-bin/scrivlet-drop"

echo "== a conversation, started as the visitor's page starts it"
receipt="04HM-ASW9-NF6Y-Y49K-ANVS"
printf '%s\n' "$receipt" >"$WORK/receipt"
reply_pem="$DROP_KEYS/rsa2048.pem"
openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 100000 -passout "file:$WORK/receipt" \
  -in "$reply_pem" -out "$WORK/wrapped.pem"
hex_of() { printf '%s' "$1" | sha256sum | cut -c1-64; }
box="$(openssl rand -hex 16)" read_secret="$(openssl rand -hex 32)" token="$(openssl rand -hex 32)"
# block TOKEN DROP: the reply block as the page appends it.
block() {
  printf 'Reply-Box: %s\nReply-Token: %s\nKey:reply:%s\nReply-Drop: %s\n' "$box" "$1" "$HEX2048" "$2"
}
question=$'Who signed the contract?\nI can tell you more.'
{ printf '%s\n\n' "$question"; block "$token" "$drop_url"; } >"$WORK/sent.txt"
"$SCRIVLET" -k "$KEY_FILE" <"$WORK/sent.txt" >"$WORK/sent.msg"
form message=@"$WORK/sent.msg" box="$box" box-read="$(hex_of "$read_secret")" box-token="$(hex_of "$token")" \
  box-key=@"$WORK/wrapped.pem" box-public="Key:reply:$HEX2048" >"$WORK/start.form"
post start "$WORK/start.form" "${json[@]}"
[[ "$(cat "$WORK/start.body")" == '{"sent":true,"text":"Sent."}' ]] || fail "start: $(cat "$WORK/start.body")"
mkdir "$WORK/desk"
"$scrivlet_open" -k"$PEM" --maildir "$maildir" --to "$WORK/desk" 2>/dev/null
opened="$(find "$WORK/desk" -type f -name '*.txt')"
cmp -s "$opened" "$WORK/sent.txt" || fail "the opened text is not the text sent"
stored_box="$WORK/state/boxes/$box"
replies_held() { find "$stored_box" -name 'reply-*' | wc -l; }
[[ "$(replies_held)" == 1 ]] || fail "the box holds $(replies_held) replies, not the acknowledgement alone"

echo "== replies from the shell"
# Line breaks, UTF-8, a long line and a text shorter than the smallest the
# message pads: each opens to exactly these bytes (the short one padded).
printf 'Thank you.\r\nPlease send the pages — all of them.\n%s\n' "$(head -c 3000 /dev/zero | tr '\0' 'x')" \
  >"$WORK/reply1.txt"
printf 'Short.' >"$WORK/reply2.txt"
expected_stdout() {
  printf 'The reply was stored.\nSent to %s; the reply'"'"'s text is kept in %s.\n' "$drop_url" "$1"
}
scrivlet-reply --drop "$drop_url" "$opened" "$WORK/reply1.txt" >"$WORK/reply1.out" 2>"$WORK/reply1.err" || fail "reply1: status $?"
[[ "$(cat "$WORK/reply1.out")" == "$(expected_stdout "$opened.reply-1.txt")" ]] || fail "reply1: $(cat "$WORK/reply1.out")"
[[ ! -s "$WORK/reply1.err" ]] || fail "reply1: $(cat "$WORK/reply1.err")"
scrivlet-reply "$opened" --drop="$drop_url" <"$WORK/reply2.txt" >"$WORK/reply2.out" 2>&1 || fail "reply2: status $?"
[[ "$(cat "$WORK/reply2.out")" == "$(expected_stdout "$opened.reply-2.txt")" ]] || fail "reply2: $(cat "$WORK/reply2.out")"
padded "Short." >"$WORK/reply2.padded"
for at in 1 2; do
  stored="$stored_box/reply-$((at + 1))"
  [[ "$(sed -n 3p "$stored")" == "ID:reply" ]] || fail "reply$at: ID line $(sed -n 3p "$stored")"
  expected="$WORK/reply$at.txt"
  [[ $at == 2 ]] && expected="$WORK/reply2.padded"
  "$scrivlet_open" -k"$reply_pem" "$stored" | cmp -s - "$expected" || fail "reply$at: scrivlet-open: not the text"
  "$scrivlet_open" -k"$WORK/wrapped.pem" --passphrase-file "$WORK/receipt" "$stored" | cmp -s - "$expected" ||
    fail "reply$at: scrivlet-open with the receipt: not the text"
  "$open_message" "$reply_pem" <"$stored" | cmp -s - "$expected" || fail "reply$at: OpenSSL: not the text"
  cmp -s "$opened.reply-$at.txt" "$WORK/reply$at.txt" || fail "reply$at: the kept copy is not the reply text"
  [[ "$(stat -c %a "$opened.reply-$at.txt")" == 600 ]] || fail "reply$at: copy mode $(stat -c %a "$opened.reply-$at.txt")"
done
[[ "$(replies_held)" == 3 ]] || fail "the box holds $(replies_held) replies, not 3"
# A copy's name that is taken is never replaced: the next number is used.
printf 'mine\n' >"$opened.reply-3.txt"
scrivlet-reply --drop "$drop_url" "$opened" "$WORK/reply2.txt" >"$WORK/reply3.out" 2>&1 || fail "reply3: status $?"
[[ "$(cat "$WORK/reply3.out")" == "$(expected_stdout "$opened.reply-4.txt")" ]] || fail "reply3: $(cat "$WORK/reply3.out")"
[[ "$(cat "$opened.reply-3.txt")" == mine ]] || fail "reply3: a taken name was replaced"
rm "$opened.reply-3.txt" "$opened.reply-4.txt"
[[ "$(replies_held)" == 4 ]] || fail "the box holds $(replies_held) replies, not 4"
[[ "$(stat -c %a "$WORK/desk/.conversations")" == 600 ]] || fail "conversations: mode $(stat -c %a "$WORK/desk/.conversations")"
[[ "$(cat "$WORK/desk/.conversations")" == "$box $token $HEX2048 $drop_url" ]] ||
  fail "conversations: $(cat "$WORK/desk/.conversations")"

echo "== a follow-up, answered as the first message was"
# Written back as the visitor's page writes it: the text's line breaks CR
# LF, then the conversation's box after an empty line.
printf 'I found more.\r\nThe invoice is dated the 3rd.\n\nReply-Box: %s\n' "$box" >"$WORK/follow-up.txt"
"$SCRIVLET" -k "$KEY_FILE" <"$WORK/follow-up.txt" >"$WORK/follow-up.msg"
form message=@"$WORK/follow-up.msg" box="$box" read="$read_secret" >"$WORK/follow-up.form"
post follow-up "$WORK/follow-up.form" "${json[@]}"
[[ "$(cat "$WORK/follow-up.body")" == '{"sent":true,"text":"Sent."}' ]] || fail "follow-up: $(cat "$WORK/follow-up.body")"
"$scrivlet_open" --maildir "$maildir" -k"$PEM" --to "$WORK/desk" 2>"$WORK/follow-up-open.err"
follow_up="$(sed -n 's/.* saved as //p' "$WORK/follow-up-open.err")"
cmp -s "$follow_up" "$WORK/follow-up.txt" || fail "the opened follow-up is not the text written back"
printf 'Thank you, that helps.\n' >"$WORK/answer.txt"
scrivlet-reply "$follow_up" "$WORK/answer.txt" --drop "$drop_url" >"$WORK/answer.out" 2>&1 || fail "answer: status $?"
[[ "$(cat "$WORK/answer.out")" == "$(expected_stdout "$follow_up.reply-1.txt")" ]] || fail "answer: $(cat "$WORK/answer.out")"
[[ "$(replies_held)" == 5 ]] || fail "the box holds $(replies_held) replies, not 5"
# The visitor reads the conversation back with the receipt, as the replies
# page does, and opens its last message with the wrapped key.
form box="$box" read="$read_secret" >"$WORK/read-back.form"
post read-back "$WORK/read-back.form" "${json[@]}"
python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["replies"][-1]["message"], end="")' \
  "$WORK/read-back.body" >"$WORK/read-back.msg"
"$scrivlet_open" -k"$WORK/wrapped.pem" --passphrase-file "$WORK/receipt" "$WORK/read-back.msg" |
  cmp -s - "$WORK/answer.txt" || fail "the visitor does not read the answer to the follow-up"

echo "== failures"
# opened_with NAME TOKEN DROP: an opened text whose block names them.
opened_with() {
  { printf 'a question\n\n'; block "$2" "$3"; } >"$WORK/desk/$1.txt"
}
closed_port="$(free_port)"
opened_with wrong-token "$(openssl rand -hex 32)" "$drop_url"
opened_with unreachable "$token" "http://127.0.0.1:$closed_port/cgi-bin/scrivlet-drop"
opened_with not-a-drop "$token" "$BASE_URL/cgi-bin/scrivlet-nothing"
opened_with redirected "$token" "$BASE_URL/scrivlet"
opened_with large-answer "$token" "$BASE_URL/scrivlet/large-answer.json"
opened_with a-page "$token" "$BASE_URL/scrivlet/open.html"
opened_with escapes "$token" "$BASE_URL/scrivlet/escapes.json"
opened_with not-http "$token" "$drop_url"
# Blocks that name another place than the recipient's drop, which would
# store the reply if it were posted there.
opened_with other-drop "$token" "$drop_url?x=1"
named_host="http://drop.example.org/cgi-bin/scrivlet-drop"
behind_a_user="http://drop.example.org@${BASE_URL#http://}/cgi-bin/scrivlet-drop"
opened_with behind-a-user "$token" "$behind_a_user"
internal="http://127.0.0.1:$closed_port/internal/admin?action=delete&id=1"
opened_with internal "$token" "$internal"
mkdir "$WORK/elsewhere"
cp "$follow_up" "$WORK/elsewhere/follow-up.txt"
printf 'more\n\nReply-Box: %s\n' "$(openssl rand -hex 16)" >"$WORK/desk/unknown-follow-up.txt"
sed -i 's|^Reply-Drop: http|Reply-Drop: ftp|' "$WORK/desk/not-http.txt"
{ printf 'a question\n\n'; block "$token" "$drop_url" | sed "s/^Key:reply:.*/Key:reply:30820122AB/"; } \
  >"$WORK/desk/not-a-key.txt"
printf 'a question without a block\n' >"$WORK/desk/no-block.txt"
: >"$WORK/empty.txt"
head -c $((1048576 + 1)) /dev/zero | tr '\0' 'y' >"$WORK/large.txt"
head -c $((64 * 1048576 + 1)) /dev/zero >"$WORK/desk/huge.txt"
mkdir "$WORK/read-only"
mount -t tmpfs -o size=1m tmpfs "$WORK/read-only"
cp "$opened" "$WORK/read-only/opened.txt"
mount -o remount,ro "$WORK/read-only"
d="$WORK/desk"
usage="$(scrivlet-reply --help)"
[[ "$(head -n1 <<<"$usage")" == "usage: scrivlet-reply --drop URL OPENED_TEXT [REPLY_TEXT]" ]] || fail "--help: $usage"
not_drop="not as a drop answers: the reply was not stored"
# NAME|STATUS|STANDARD ERROR|ARGUMENTS (tab separated); the reply text
# reply1.txt on standard input.
failures=(
  "no_block|1|scrivlet-reply: '$d/no-block.txt' does not end with a reply block: its writer asked for no replies, or it is not an opened text|--drop	$drop_url	$d/no-block.txt"
  "not_http|1|scrivlet-reply: '$d/not-http.txt' does not end with a reply block: its writer asked for no replies, or it is not an opened text|--drop	$drop_url	$d/not-http.txt"
  "missing_opened|1|scrivlet-reply: cannot read '$d/none.txt': No such file or directory|--drop	$drop_url	$d/none.txt"
  "opened_folder|1|scrivlet-reply: cannot read '$d': Is a directory|--drop	$drop_url	$d"
  "huge_opened|1|scrivlet-reply: '$d/huge.txt' is larger than 67108864 bytes|--drop	$drop_url	$d/huge.txt"
  "missing_reply|1|scrivlet-reply: cannot read '$WORK/none.txt': No such file or directory|--drop	$drop_url	$opened	$WORK/none.txt"
  "empty_reply|1|scrivlet-reply: the reply text is empty|--drop	$drop_url	$opened	$WORK/empty.txt"
  "large_reply|1|scrivlet-reply: the reply text is larger than 1048576 bytes|--drop	$drop_url	$opened	$WORK/large.txt"
  "not_a_key|1|scrivlet-reply: encryption process failed: BER decode error|--drop	$drop_url	$d/not-a-key.txt"
  "read_only|1|scrivlet-reply: cannot keep the reply's text beside '$WORK/read-only/opened.txt': Read-only file system; nothing was sent|--drop	$drop_url	$WORK/read-only/opened.txt"
  "wrong_token|1|scrivlet-reply: the drop refused the reply (status 403): This reply's token is not the conversation's.|--drop	$drop_url	$d/wrong-token.txt"
  "unreachable|1|scrivlet-reply: no answer from the drop at http://127.0.0.1:$closed_port/cgi-bin/scrivlet-drop: Couldn't connect to server|--drop	http://127.0.0.1:$closed_port/cgi-bin/scrivlet-drop	$d/unreachable.txt"
  "not_a_drop|1|scrivlet-reply: the server at $BASE_URL/cgi-bin/scrivlet-nothing answered with status 404, $not_drop|--drop	$BASE_URL/cgi-bin/scrivlet-nothing	$d/not-a-drop.txt"
  "redirected|1|scrivlet-reply: the server at $BASE_URL/scrivlet answered with status 301, $not_drop|--drop	$BASE_URL/scrivlet	$d/redirected.txt"
  "large_answer|1|scrivlet-reply: no answer from the drop at $BASE_URL/scrivlet/large-answer.json: its answer is larger than 65536 bytes|--drop	$BASE_URL/scrivlet/large-answer.json	$d/large-answer.txt"
  "a_page|1|scrivlet-reply: the server at $BASE_URL/scrivlet/open.html answered with status 200, $not_drop|--drop	$BASE_URL/scrivlet/open.html	$d/a-page.txt"
  "escapes|1|scrivlet-reply: the drop refused the reply (status 200): \xc2\x9b2J\x7f cleared|--drop	$BASE_URL/scrivlet/escapes.json	$d/escapes.txt"
  "no_arguments|2|scrivlet-reply: no opened text given"$'\n'"$usage|"
  "too_many|2|scrivlet-reply: too many arguments"$'\n'"$usage|$opened	a	b"
  "option|2|scrivlet-reply: unknown option '-k'"$'\n'"$usage|-k	$opened"
  "opened_stdin|2|scrivlet-reply: the opened text must be a file, for its reply is kept beside it"$'\n'"$usage|-"
  "other_drop|1|scrivlet-reply: the reply block names the drop at $drop_url?x=1, not yours at $drop_url: nothing was sent|--drop	$drop_url	$d/other-drop.txt"
  "behind_a_user|1|scrivlet-reply: the reply block names the drop at $behind_a_user, not yours at $named_host: nothing was sent|--drop	$named_host	$d/behind-a-user.txt"
  "internal|1|scrivlet-reply: the reply block names the drop at $internal, not yours at $drop_url: nothing was sent|--drop	$drop_url	$d/internal.txt"
  "no_drop|2|scrivlet-reply: no drop named: give your drop's URL with --drop"$'\n'"$usage|$opened"
  "drop_no_url|2|scrivlet-reply: 'drop.example.org' is not an http:// or https:// URL"$'\n'"$usage|--drop	drop.example.org	$opened"
  "drop_no_value|2|scrivlet-reply: '--drop' needs your drop's URL"$'\n'"$usage|$opened	--drop"
  "follow_up_elsewhere|1|scrivlet-reply: '$WORK/elsewhere/follow-up.txt' is a follow-up in a conversation whose first message was not opened into '$WORK/elsewhere' with scrivlet-open --to: open that message into this folder, then reply again|--drop	$drop_url	$WORK/elsewhere/follow-up.txt"
  "follow_up_unknown|1|scrivlet-reply: '$d/unknown-follow-up.txt' is a follow-up in a conversation whose first message was not opened into '$d' with scrivlet-open --to: open that message into this folder, then reply again|--drop	$drop_url	$d/unknown-follow-up.txt"
)
copies_before="$(find "$WORK" -name '*.reply-*' | sort)"
for row in "${failures[@]}"; do
  IFS='|' read -r name status error arguments <<<"${row//$'\n'/$'\x1f'}"
  error="${error//$'\x1f'/$'\n'}"
  IFS=$'\t' read -r -a args <<<"$arguments"
  set +e
  scrivlet-reply "${args[@]}" <"$WORK/reply1.txt" >"$WORK/$name.out" 2>"$WORK/$name.err"
  got=$?
  set -e
  [[ $got == "$status" ]] || fail "$name: status $got, not $status"
  [[ "$(cat "$WORK/$name.err")" == "$error" ]] || fail "$name: '$(cat "$WORK/$name.err")'"
  [[ ! -s "$WORK/$name.out" ]] || fail "$name: wrote $(cat "$WORK/$name.out")"
done
[[ "$(find "$WORK" -name '*.reply-*' | sort)" == "$copies_before" ]] || fail "a failure kept a copy"
[[ "$(replies_held)" == 5 ]] || fail "a failure stored a reply: the box holds $(replies_held)"
[[ "$(ls -A "$WORK/read-only")" == opened.txt ]] || fail "read-only: $(ls -A "$WORK/read-only")"

((FAILURES == 0)) || exit 1
echo "PASS"
