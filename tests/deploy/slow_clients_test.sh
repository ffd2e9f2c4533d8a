#!/usr/bin/env bash
# Slow clients cannot shut others out of the shipped lighttpd configuration:
# while 1,500 connections from 127.0.0.1 trickle one byte of a request head
# every 10 s (more than lighttpd 1.4's default room for connections), the
# form page and a form posted from 127.0.0.2 are still answered, and the
# server closes every slow connection after at most a few seconds of silence.
# The run is bounded: 1,500 connections for 20 s.
#   slow_clients_test.sh PROGRAM KEYS_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
keys="$2"
# shellcheck source=../support/lighttpd.sh
source "$here/../support/lighttpd.sh"
serve_in_temp_dir "$1"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

printf 'key=Key%%3Aalice%%3A%s&data=hello' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$work/good.form"

/usr/bin/python3 "$here/slow_clients.py" 127.0.0.1 "${BASE_URL##*:}" 1500 20 10 >"$work/slow.out" &
slow=$!
sleep 6

# normal NAME CURL_ARGS...: a request from another address; its status and
# time in $work/NAME.
normal() {
  local name="$1"
  shift
  curl -sS -o "$work/$name.body" -w '%{http_code} %{time_total}' --max-time 6 --interface 127.0.0.2 "$@" >"$work/$name" || true
}
normal page "$BASE_URL/"
normal form -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$work/good.form" "$BASE_URL/cgi-bin/scrivlet"
wait "$slow"

[[ "$(cut -d' ' -f1 "$work/page")" == 200 ]] || fail "the page during the slow run: $(cat "$work/page")"
[[ "$(cut -d' ' -f1 "$work/form")" == 200 && "$(tail -n1 "$work/form.body")" == __OK__ ]] ||
  fail "a form during the slow run: $(cat "$work/form")"

# opened N closed_by_server N longest_silence_before_close S
read -r _ opened _ closed _ longest <"$work/slow.out"
((opened == 1500)) || fail "only $opened slow connections opened"
((closed == opened)) || fail "the server closed $closed of $opened slow connections"
awk -v s="$longest" 'BEGIN { exit !(s <= 9) }' || fail "a silent connection stayed open for $longest s"

echo "during 1,500 slow connections: page $(cat "$work/page") s, form $(cat "$work/form") s; $(cat "$work/slow.out"); $failures failures"
((failures == 0))
