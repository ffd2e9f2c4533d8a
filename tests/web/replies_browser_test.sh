#!/usr/bin/env bash
# The page that reads replies, in a real browser against the real drop:
# scripts/serve --maildir (lighttpd with the shipped configuration,
# scrivlet-drop as CGI, the page deploy/write-page --replies writes). The
# conversation is made here, as a visitor's browser makes one, with
# OpenSSL's command line: a receipt, the box ID and read secret HKDF-SHA-256
# derives from it, a 3072-bit reply key wrapped with the receipt as its
# passphrase, a reply token; the first message, with its reply block, is
# posted to the drop with the box's fields, and two replies written by
# scrivlet for the reply key are stored through the drop with the token.
# Then Chromium reads them and writes back (replies_browser_test.py). The
# server runs as www-data, so the test runs as root.
#   replies_browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: the server starts as root and runs as www-data"
  exit 77
fi
# shellcheck source=../support/browser_env.sh
source "$(dirname "$0")/../support/browser_env.sh"
browser_test_init "$@"

key_id="Tips desk"
printf 'Key:%s:%s\n' "$key_id" "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
start_serve --key "$work/desk.key" --title "Write to the desk" --maildir "$work/maildir" --logs "$work/serve"
drop_url="$SERVE_URL/cgi-bin/scrivlet-drop"

receipt="$(/usr/bin/python3 -c '
import secrets
characters = "".join(secrets.choice("0123456789ABCDEFGHJKMNPQRSTVWXYZ") for _ in range(20))
print("-".join(characters[at:at + 4] for at in range(0, 20, 4)))')"
printf '%s\n' "$receipt" >"$work/receipt"
derived() {
  openssl kdf -keylen "$1" -kdfopt digest:SHA256 -kdfopt "key:$receipt" -kdfopt "info:$2" HKDF | tr -d ':' |
    tr 'A-F' 'a-f'
}
box="$(derived 16 "scrivlet box id")"
read_secret="$(derived 32 "scrivlet read secret")"
token="$(openssl rand -hex 32)"
hash_of() { printf '%s' "$1" | sha256sum | cut -c1-64; }
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 2>/dev/null |
  openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 100000 -passout "file:$work/receipt" \
    -out "$work/reply-key.pem"
reply_hex="$(openssl pkey -in "$work/reply-key.pem" -passin "file:$work/receipt" -pubout -outform DER |
  od -An -v -tx1 | tr -d ' \n')"
printf 'Key:reply:%s\n' "$reply_hex" >"$work/reply.key"

# post NAME FIELD=VALUE...: the drop's answer to the form, as JSON; NAME.status
# holds its status. FIELD@FILE reads the value from FILE.
post() {
  local name="$1" fields=()
  shift
  for field in "$@"; do fields+=(--data-urlencode "$field"); done
  curl -sS -o "$work/$name.answer" -w '%{http_code}' -H 'Accept: application/json' "${fields[@]}" "$drop_url" \
    >"$work/$name.status"
}
expect_answer() {
  [[ "$(cat "$work/$1.status")" == "$2" && "$(cat "$work/$1.answer")" == "$3" ]] || {
    echo "FAIL: $1: $(cat "$work/$1.status") $(cat "$work/$1.answer")" >&2
    exit 1
  }
}

printf 'Where is the meeting?\n\nReply-Box: %s\nReply-Token: %s\nKey:reply:%s\nReply-Drop: %s\n' \
  "$box" "$token" "$reply_hex" "$drop_url" | "$program" -k "$work/desk.key" >"$work/first.msg"
post first "message@$work/first.msg" "box=$box" "box-read=$(hash_of "$read_secret")" \
  "box-token=$(hash_of "$token")" "box-key@$work/reply-key.pem" "box-public=Key:reply:$reply_hex"
expect_answer first 200 '{"sent":true,"text":"Sent."}'
# The replies: the recipient's answer, a text of any characters, and a
# second one a moment later.
printf 'Thank you for writing.\nThe meeting is in room 4.\n\tGrüße, Ελλάδα 😀\n' >"$work/reply-1.txt"
printf 'One more thing: bring the minutes.' >"$work/reply-2.txt"
for number in 1 2; do
  "$program" -k "$work/reply.key" "$work/reply-$number.txt" >"$work/reply-$number.msg"
  post "reply-$number" "box=$box" "token=$token" "message@$work/reply-$number.msg"
  expect_answer "reply-$number" 200 '{"sent":true,"text":"The reply was stored."}'
done

run_browser_cases "$(dirname "$0")/replies_browser_test.py" "$SERVE_URL" "$work" "$receipt" "$box" \
  "$read_secret" "$keys" "$open_message" "$scrivlet_open" "$output" "$axe"
