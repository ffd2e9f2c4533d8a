#!/usr/bin/env bash
# The shipped lighttpd configuration ends a program whose client has gone or
# that runs past the time limit (30 s without an answer). A stand-in for the
# program reads the form and then hangs; it notes its pid and uid in a file
# named after the query string, so each case finds its own.
#   cgi_limits_test.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../web/lighttpd.sh
source "$here/../web/lighttpd.sh"

work="$(mktemp -d)"
chmod 711 "$work"
mkdir -p "$work/bin" "$work/runs" "$work/server"
chmod 1777 "$work/runs"
cat >"$work/bin/hang" <<EOF
#!/bin/sh
echo "\$\$ \$(id -u)" >"$work/runs/\$QUERY_STRING"
cat >/dev/null
exec sleep 120
EOF
chmod 755 "$work/bin/hang"

cleanup() {
  stop_lighttpd
  local run
  for run in "$work"/runs/*; do
    if [[ -f $run ]]; then kill "$(cut -d' ' -f1 "$run")" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
start_lighttpd "$work/bin/hang" "$work/server"
port="${BASE_URL##*:}"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pid_of() { cut -d' ' -f1 "$work/runs/$1"; }

# wait_until_gone CASE SECONDS: whether the stand-in of CASE ran and ended
# in time.
wait_until_gone() {
  local pid deadline=$((SECONDS + $2))
  [[ -s $work/runs/$1 ]] || return 1
  pid="$(pid_of "$1")"
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

head -c 200000 /dev/zero | tr '\0' 'a' >"$work/form"
printf 'key=k&data=d' >"$work/small.form"

# A client that leaves while its form is still arriving: the program ends
# at once.
/usr/bin/python3 "$here/slow_request.py" leave "$port" "/cgi-bin/scrivlet?midway" "$work/form" 100000 "$work/runs/midway"
wait_until_gone midway 3 || fail "the program ran on after its client left midway through the form"

# Two at once, both bounded by the time limit: a client that waits for the
# answer gets 504, and one that sent its whole form and left never keeps the
# program beyond the limit.
start=$SECONDS
curl -sS -o /dev/null -w '%{http_code}' --max-time 60 --data-binary "@$work/small.form" \
  "$BASE_URL/cgi-bin/scrivlet?waits" >"$work/waits.status" &
waiter=$!
/usr/bin/python3 "$here/slow_request.py" leave "$port" "/cgi-bin/scrivlet?left" "$work/small.form" 99 "$work/runs/left"
wait_until_gone left 40 || fail "the program ran on for 40 s after its client left"
wait "$waiter" || true
took=$((SECONDS - start))
[[ "$(cat "$work/waits.status")" == 504 ]] || fail "a program past the limit: status $(cat "$work/waits.status"), not 504"
((took >= 29 && took <= 40)) || fail "a program past the limit was ended after $took s, not about 30 s"
wait_until_gone waits 2 || fail "a program past the limit is still running"
grep -q "read timeout on CGI" "$LIGHTTPD_LOG" || fail "the error log does not record the time limit"

# The stand-in ran as www-data, as the program does.
if ((EUID == 0)); then
  for run in midway left waits; do
    [[ -s $work/runs/$run ]] || continue
    uid="$(cut -d' ' -f2 "$work/runs/$run")"
    [[ $uid == "$(id -u www-data)" ]] || fail "$run: the stand-in ran with uid $uid"
  done
fi

echo "client gone midway, client gone after sending, time limit: $failures failures (limit hit after $took s)"
((failures == 0))
