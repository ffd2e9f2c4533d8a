#!/usr/bin/env bash
# The program behind a real web server: lighttpd runs it as CGI with the
# configuration from deploy/, curl posts forms to it.
#   lighttpd_test.sh PROGRAM OPEN_MESSAGE KEYS_DIR
set -euo pipefail
program="$(realpath "$1")"
open_message="$2"
keys="$3"

source "$(dirname "$0")/../support/lighttpd.sh"
serve_in_temp_dir "$program"

passed=0
fail() {
  echo "FAIL: $*" >&2
  echo "--- server logs ---" >&2
  cat "$LIGHTTPD_LOG" "$CGI_STDERR_LOG" >&2 || true
  echo "$passed passed, 1 failed"
  exit 1
}

# post NAME BODY_FILE: posts the file as a URL-encoded form; leaves the
# response head in $work/NAME.head and the body in $work/NAME.body.
post() {
  curl -sS -o "$work/$1.body" -D "$work/$1.head" \
    -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$2" \
    "$BASE_URL/cgi-bin/scrivlet"
}

# check_head NAME: a 200 plain-text answer whose Content-Length is the body's size.
check_head() {
  local head="$work/$1.head" size
  size="$(stat -c %s "$work/$1.body")"
  head -n1 "$head" | grep -q '^HTTP/1.1 200 OK' || fail "$1: status line $(head -n1 "$head")"
  grep -qi '^Content-type: text/plain' "$head" || fail "$1: no plain-text content type"
  grep -qi "^Content-Length: $size"$'\r'"\$" "$head" || fail "$1: Content-Length is not $size"
}

expect_body() {
  printf '%s' "$2" >"$work/$1.expected"
  cmp "$work/$1.expected" "$work/$1.body" || fail "$1: body was: $(cat -A "$work/$1.body")"
}

# A good form: the page is the message and "__OK__"; the message opens to
# exactly the bytes of the "data" field, decoded.
printf 'key=Key%%3Aalice%%3A%s&data=Line+one%%0D%%0ATab%%09%%26+%%2B+%%3D+%%25+%%C3%%A9%%00%%FF' \
  "$(cat "$keys/rsa1024.hex")" >"$work/good.form"
post good "$work/good.form"
check_head good
[[ "$(tail -n1 "$work/good.body")" == "__OK__" ]] || fail "good: last line is not __OK__"
head -n -1 "$work/good.body" >"$work/good.message"
"$open_message" "$keys/rsa1024.pem" <"$work/good.message" >"$work/good.opened" ||
  fail "good: the message does not open"
printf 'Line one\r\nTab\t& + = %% \xc3\xa9\x00\xff' >"$work/good.data"
cmp "$work/good.data" "$work/good.opened" || fail "good: opened text differs"
passed=$((passed + 1))

# A key text that is rejected: one report line on the page, the details in
# the program's log (its standard error), never on the page.
printf 'key=Key%%3Aalice%%3Axyz&data=secret' >"$work/badkey.form"
post badkey "$work/badkey.form"
check_head badkey
expect_body badkey $'The public key appears to be in an invalid format.\n'
grep -qF "$program: 'key' parameter does not seem to contain a public key" "$CGI_STDERR_LOG" ||
  fail "badkey: the key report is not in the program's log"
passed=$((passed + 1))

# A GET: the one report line, no __OK__.
curl -sS -o "$work/get.body" -D "$work/get.head" "$BASE_URL/cgi-bin/scrivlet"
check_head get
expect_body get $'GET method not yet implemented\n'
passed=$((passed + 1))

# The program never ended abnormally behind the server.
! grep -q 'died with signal' "$LIGHTTPD_LOG" || fail "the program was killed by a signal"

echo "$passed passed, 0 failed"
