# shellcheck shell=bash disable=SC2034
# Sourced by the web tests: runs lighttpd with the configuration from
# deploy/ on a free port of 127.0.0.1, serving the form page and the program.
#
#   start_lighttpd PROGRAM STATE_DIR   sets BASE_URL, LIGHTTPD_PID, LIGHTTPD_LOG,
#                                      CGI_STDERR_LOG
#   stop_lighttpd                      stops it; safe to call more than once
#   serve_in_temp_dir PROGRAM          makes a temporary folder WORK, starts
#                                      lighttpd with its state there, and
#                                      stops it and removes WORK on exit
#
# The server goes away also when a test fails or is stopped: the EXIT trap
# stops it, and INT and TERM are turned into an exit.

web_tests_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
LIGHTTPD_PID=""

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_lighttpd() {
  local program="$1" state="$2" port
  for _ in 1 2 3 4 5; do
    port="$(free_port)"
    "$web_tests_root/deploy/write-lighttpd-conf" "$port" "$program" "$state" >"$state/lighttpd.conf"
    lighttpd -D -f "$state/lighttpd.conf" >>"$state/lighttpd.out" 2>&1 &
    LIGHTTPD_PID=$!
    BASE_URL="http://127.0.0.1:$port"
    LIGHTTPD_LOG="$state/error.log"
    CGI_STDERR_LOG="$state/cgi-stderr.log"
    for _ in $(seq 50); do
      if ! kill -0 "$LIGHTTPD_PID" 2>/dev/null; then break; fi
      if curl -fsS -o /dev/null "$BASE_URL/" 2>/dev/null; then return 0; fi
      sleep 0.2
    done
    stop_lighttpd
  done
  echo "lighttpd did not start; its output:" >&2
  cat "$state/lighttpd.out" >&2
  return 1
}

stop_lighttpd() {
  if [[ -n "$LIGHTTPD_PID" ]]; then
    kill "$LIGHTTPD_PID" 2>/dev/null || true
    wait "$LIGHTTPD_PID" 2>/dev/null || true
    LIGHTTPD_PID=""
  fi
}

serve_in_temp_dir() {
  work="$(mktemp -d)"
  trap 'stop_lighttpd; rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  mkdir -p "$work/server"
  start_lighttpd "$1" "$work/server"
}
