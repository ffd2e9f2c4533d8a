#!/usr/bin/env bash
# The shipped lighttpd configuration ends a program whose client has gone or
# that runs past the time limit, and notes it in the error log without
# naming the client. A stand-in for the program reads the form and then
# hangs (or, for the query "quick", answers after 2 s); it notes its pid and
# uid in a file named after the query string, so each case finds its own.
#   cgi_limits_test.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../support/lighttpd.sh
source "$here/../support/lighttpd.sh"
# shellcheck source=../support/no_trace.sh
source "$here/../support/no_trace.sh"

work="$(mktemp -d)"
chmod 711 "$work"
mkdir -p "$work/bin" "$work/runs" "$work/server"
chmod 1777 "$work/runs"
cat >"$work/bin/hang" <<STANDIN
#!/bin/sh
echo "\$\$ \$(id -u)" >"$work/runs/\$QUERY_STRING"
cat >/dev/null
if [ "\$QUERY_STRING" = quick ]; then
  sleep 2
  printf 'Content-Type: text/plain\r\n\r\ndone\n'
  exit 0
fi
exec sleep 120
STANDIN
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
wait_for_run() {
  for _ in $(seq 50); do
    [[ -s $work/runs/$1 ]] && return 0
    sleep 0.1
  done
  return 1
}
# request_in_background CASE: a client that waits for the answer; its status
# lands in $work/CASE.status.
request_in_background() {
  curl -sS -A "$VISITOR_AGENT" -o /dev/null -w '%{http_code}' --max-time 60 --data-binary "@$work/small.form" \
    "$BASE_URL/cgi-bin/scrivlet?$1" >"$work/$1.status" &
  clients+=($!)
  wait_for_run "$1" || fail "the program did not start for '$1'"
}

head -c 200000 /dev/zero | tr '\0' 'a' >"$work/form"
printf 'key=k&data=d' >"$work/small.form"

# A client that leaves while its form is still arriving: the program ends
# at once.
/usr/bin/python3 "$here/slow_request.py" leave "$port" "/cgi-bin/scrivlet?midway" "$work/form" 100000 "$work/runs/midway"
wait_until_gone midway 3 || fail "the program ran on after its client left midway through the form"

# Four at once. lighttpd 1.4.69 keeps its timers in a list that loses every
# program started after one that ends while older ones still run: "alone"
# starts first and keeps lighttpd's 30 s limit (504); "quick" ends after
# 2 s, so "waits" and "left", started after it, are ended by the runner's
# 35 s limit (500). A client that waits gets its answer; the program of one
# that sent its whole form and left runs no longer than the limits either.
start=$SECONDS
clients=()
request_in_background alone
request_in_background quick
request_in_background waits
/usr/bin/python3 "$here/slow_request.py" leave "$port" "/cgi-bin/scrivlet?left" "$work/small.form" 99 "$work/runs/left"
wait_until_gone left 45 || fail "the program ran on for 45 s after its client left"
wait "${clients[@]}" || true
took=$((SECONDS - start))
for case_status in alone:504 quick:200 waits:500; do
  case="${case_status%:*}"
  [[ "$(cat "$work/$case.status")" == "${case_status#*:}" ]] ||
    fail "$case: status $(cat "$work/$case.status"), not ${case_status#*:}"
  wait_until_gone "$case" 2 || fail "$case: the program is still running"
done
((took >= 29 && took <= 45)) || fail "the programs past the limits were ended after $took s"
grep -q "read timeout on CGI" "$LIGHTTPD_LOG" || fail "the error log does not record lighttpd's limit"
[[ -z "$(traces_in "$LIGHTTPD_LOG")" ]] || fail "the error log names the client: $(traces_in "$LIGHTTPD_LOG")"

# The stand-in ran as www-data, as the program does.
if ((EUID == 0)); then
  for run in midway alone quick waits left; do
    [[ -s $work/runs/$run ]] || continue
    uid="$(cut -d' ' -f2 "$work/runs/$run")"
    [[ $uid == "$(id -u www-data)" ]] || fail "$run: the stand-in ran with uid $uid"
  done
fi

echo "client gone midway, client gone after sending, time limits: $failures failures (all ended after $took s)"
((failures == 0))
