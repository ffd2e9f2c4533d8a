# shellcheck shell=bash disable=SC2034
# Sourced by the web, load, deployment and drop tests: runs lighttpd with the
# configuration from deploy/ on a free port of 127.0.0.1. Started as root,
# the server runs as www-data, as a deployment does.
#
#   start_lighttpd PROGRAM STATE_DIR [WWW_DIR]
#                          the shipped configuration, serving WWW_DIR
#                          (default deploy/www) and the program; sets
#                          BASE_URL, LIGHTTPD_PID, LIGHTTPD_CONF, LIGHTTPD_LOG,
#                          CGI_STDERR_LOG, ACCESS_LOG
#   start_lighttpd_logging_program PROGRAM STATE_DIR [WWW_DIR]
#                          the same, but the access log also records the
#                          requests to the program, which the shipped
#                          configuration keeps out of it: for tests that
#                          count them
#   start_lighttpd_with WRITE_CONF STATE_DIR
#                          the same with another configuration: the command
#                          WRITE_CONF PORT writes it to standard output
#   stop_lighttpd          stops it; safe to call more than once
#   serve_in_temp_dir PROGRAM [WWW_DIR]
#                          makes a temporary folder WORK (open to www-data),
#                          starts lighttpd with its state in WORK/server, and
#                          stops it and removes WORK on exit
#
# The server goes away also when a test fails or is stopped: the EXIT trap
# stops it, and INT and TERM are turned into an exit.

web_tests_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
LIGHTTPD_PID=""

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_lighttpd_with() {
  local write_conf="$1" state="$2" port
  LIGHTTPD_CONF="$state/lighttpd.conf"
  LIGHTTPD_LOG="$state/error.log"
  CGI_STDERR_LOG="$state/cgi-stderr.log"
  ACCESS_LOG="$state/access.log"
  for _ in 1 2 3 4 5; do
    port="$(free_port)"
    "$write_conf" "$port" >"$LIGHTTPD_CONF"
    lighttpd -D -f "$LIGHTTPD_CONF" >>"$state/lighttpd.out" 2>&1 &
    LIGHTTPD_PID=$!
    BASE_URL="http://127.0.0.1:$port"
    for _ in $(seq 50); do
      if ! kill -0 "$LIGHTTPD_PID" 2>/dev/null; then break; fi
      if curl -fsS -o /dev/null "$BASE_URL/" 2>/dev/null; then return 0; fi
      sleep 0.2
    done
    stop_lighttpd
  done
  echo "lighttpd did not start; its output and log:" >&2
  cat "$state/lighttpd.out" "$LIGHTTPD_LOG" >&2
  return 1
}

start_lighttpd() {
  shipped_program="$1" shipped_state="$2" shipped_www="${3:-$web_tests_root/deploy/www}"
  start_lighttpd_with write_shipped_conf "$2"
}

write_shipped_conf() {
  "$web_tests_root/deploy/write-lighttpd-conf" "$1" "$shipped_program" "$shipped_state" "$shipped_www"
}

start_lighttpd_logging_program() {
  shipped_program="$1" shipped_state="$2" shipped_www="${3:-$web_tests_root/deploy/www}"
  start_lighttpd_with write_program_logging_conf "$2"
}

# The condition comes after the shipped one, so it wins.
write_program_logging_conf() {
  write_shipped_conf "$1"
  # shellcheck disable=SC2016 # lighttpd's $HTTP, not the shell's
  printf '$HTTP["url"] == "/cgi-bin/scrivlet" {\n    accesslog.filename = "%s/access.log"\n}\n' "$shipped_state"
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
  # The server's user reaches its logs, and what a test puts here, through it.
  chmod 711 "$work"
  mkdir -p "$work/server"
  start_lighttpd "$1" "$work/server" "${2:-}"
}
