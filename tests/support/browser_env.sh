# shellcheck shell=bash disable=SC2034
# Sourced by the browser tests: their common arguments, a work folder,
# axe-core, scripts/serve started in the background, and Debian's Python
# (which carries Debian's Selenium) with tests/support on its path. Whatever
# runs is stopped, and the work folder removed, on exit; INT and TERM are
# turned into an exit.
#
#   browser_test_init PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
#                  sets program, open_message, scrivlet_open, keys (absolute
#                  paths), output, host, root (the source tree), axe (the
#                  path of axe.min.js, installed into NODE_DIR when missing)
#                  and work (a fresh folder the server's user can read)
#   start_serve ARG...
#                  scripts/serve ARG... on a free port, its output in
#                  work/serve.out; returns once it serves and sets SERVE_URL
#   run_browser_cases SCRIPT ARG...
#                  the Python test SCRIPT with ARG...

browser_support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=lighttpd.sh
source "$browser_support/lighttpd.sh"
# shellcheck source=axe.sh
source "$browser_support/axe.sh"
serve_pid=""

browser_test_init() {
  program="$(realpath "$1")"
  open_message="$(realpath "$2")"
  scrivlet_open="$(realpath "$3")"
  keys="$(realpath "$4")"
  output="$5"
  host="$7"
  root="$(cd "$browser_support/../.." && pwd)"
  axe="$(axe_script "$6")"
  work="$(mktemp -d)"
  chmod 755 "$work"
  trap stop_browser_test EXIT
  trap 'exit 1' INT TERM
}

stop_browser_test() {
  if [[ -n "$serve_pid" ]]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
  fi
  stop_lighttpd
  rm -rf "$work"
}

start_serve() {
  local port
  port="$(free_port)"
  "$root/scripts/serve" --program "$program" "$@" --port "$port" >"$work/serve.out" 2>&1 &
  serve_pid=$!
  for _ in $(seq 100); do
    grep -q '^Serving ' "$work/serve.out" && break
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^Serving ' "$work/serve.out" || {
    echo "scripts/serve did not start:" >&2
    cat "$work/serve.out" >&2
    exit 1
  }
  SERVE_URL="http://127.0.0.1:$port"
}

run_browser_cases() {
  PYTHONPATH="$browser_support" /usr/bin/python3 "$@"
}
