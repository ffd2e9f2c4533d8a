#!/usr/bin/env bash
# Reply in the page that opens messages, end to end: conversations started
# at a drop behind lighttpd with the shipped configuration (the reply key
# wrapped with the receipt by OpenSSL's command line), their messages
# opened in headless Chromium from the page lighttpd serves beside the
# drop, answered with Reply; the replies the drop stored opened by
# scrivlet-open (with the private key, and with the wrapped key and the
# receipt) and by OpenSSL's command line to the bytes the browser sent; the
# page's only requests the reply posts (reply_browser_test.py). Runs as root
# in a mount namespace of its own: the server starts as root.
#   reply_browser_test.sh DROP PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../support/drop_server.sh
source "$here/../support/drop_server.sh"
in_own_mount_namespace "the web server starts as root" "$@"
# shellcheck source=../support/browser_env.sh
source "$here/../support/browser_env.sh"
drop="$(realpath "$1")"
shift
browser_test_init "$@"
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY

mkdir -p "$work/bin" "$work/server" "$work/state" "$work/mail" "$work/messages"
cp "$drop" "$work/bin/scrivlet-drop"
cp "$program" "$work/bin/scrivlet"
chmod -R a+rX "$work/bin"
chown www-data "$work/state" "$work/mail"
printf 'Key:desk:%s\n' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$work/desk.key"
export SCRIVLET_DROP_CONFIG="$work/drop.conf"
printf '%s\n' "key = $work/desk.key" "deliver = maildir $work/mail" "state = $work/state" "work = off" \
  >"$SCRIVLET_DROP_CONFIG"
chmod 644 "$work/desk.key" "$SCRIVLET_DROP_CONFIG"
start_lighttpd "$work/bin/scrivlet" "$work/server"
drop_url="$BASE_URL/cgi-bin/scrivlet-drop"

receipt="04HM-ASW9-NF6Y-Y49K-ANVS"
printf '%s\n' "$receipt" >"$work/receipt"
openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 100000 -passout "file:$work/receipt" \
  -in "$keys/rsa2048.pem" -out "$work/wrapped.pem"
reply_hex="$(tr -d '\r\n' <"$keys/rsa2048.hex")"
hex_of() { printf '%s' "$1" | sha256sum | cut -c1-64; }

# message NAME TEXT BOX TOKEN DROP [EOL]: the message of TEXT and its reply
# block (none when BOX is "-"), every line ended by EOL, in messages/NAME.
message() {
  local name="$1" text="$2" box="$3" token="$4" url="$5" eol="${6:-$'\n'}"
  {
    printf '%s' "$text"
    if [[ $box != - ]]; then
      printf '%s%sReply-Box: %s%sReply-Token: %s%sKey:reply:%s%sReply-Drop: %s%s' "$eol" "$eol" "$box" "$eol" \
        "$token" "$eol" "$reply_hex" "$eol" "$url" "$eol"
    fi
  } >"$work/messages/$name.txt"
  "$work/bin/scrivlet" -k "$work/desk.key" <"$work/messages/$name.txt" >"$work/messages/$name.msg"
}
# conversation NAME TEXT [EOL]: a box for the message, started at the drop.
conversation() {
  local box token
  box="$(openssl rand -hex 16)" token="$(openssl rand -hex 32)"
  message "$1" "$2" "$box" "$token" "$drop_url" "${3:-$'\n'}"
  form message=@"$work/messages/$1.msg" box="$box" box-read="$(hex_of "read-$1")" box-token="$(hex_of "$token")" \
    box-key=@"$work/wrapped.pem" box-public="Key:reply:$reply_hex" >"$work/$1.form"
  curl -sS -H 'Accept: application/json' --data-binary "@$work/$1.form" "$drop_url" >"$work/$1.answer"
  [[ "$(cat "$work/$1.answer")" == '{"sent":true,"text":"Sent."}' ]] || {
    echo "FAIL: $1: the drop answered $(cat "$work/$1.answer")" >&2
    exit 1
  }
  printf '%s\n' "$box" >"$work/messages/$1.box"
  printf '%s\n' "$token" >"$work/messages/$1.token"
}
conversation asked $'Who signed the contract?\nI can tell you more.'
# As the visitor's page writes it: every line break CR LF.
conversation asked-crlf $'The invoices were paid twice.\r\nAsk me which ones.' $'\r\n'
message wrong-token "A question again." "$(cat "$work/messages/asked.box")" "$(openssl rand -hex 32)" "$drop_url"
message elsewhere "Reply elsewhere." "$(openssl rand -hex 16)" "$(openssl rand -hex 32)" \
  "http://scrivlet.test:${BASE_URL##*:}/cgi-bin/scrivlet-drop"
# Another address on the drop's own server: the writer's choice, not the drop.
message same-site "Reply to my address." "$(openssl rand -hex 16)" "$(openssl rand -hex 32)" \
  "$BASE_URL/cgi-bin/scrivlet?x=1"
message plain "No replies, please." - - -
# follow_up NAME TEXT BOX: what the visitor writes back in conversation BOX,
# as the replies page writes it (the text's line breaks CR LF, then an empty
# line and the box's line, ended by line feeds), in messages/NAME.
follow_up() {
  printf '%s\n\nReply-Box: %s\n' "${2//$'\n'/$'\r\n'}" "$3" >"$work/messages/$1.txt"
  "$work/bin/scrivlet" -k "$work/desk.key" <"$work/messages/$1.txt" >"$work/messages/$1.msg"
  printf '%s\n' "$3" >"$work/messages/$1.box"
}
follow_up follow-up $'Here are the pages.\nAll of them.' "$(cat "$work/messages/asked.box")"
follow_up orphan "About the other matter." "$(openssl rand -hex 16)"

run_browser_cases "$here/reply_browser_test.py" "$BASE_URL" "$work" "$keys" "$open_message" "$scrivlet_open" \
  "$output" "$host" "$axe"
