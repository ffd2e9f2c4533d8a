# shellcheck shell=bash
# Sourced by the tests that send through Scrivlet's URLs behind lighttpd:
# their requests carry a browser name of their own, and afterwards no log
# line for those URLs, and no file the server or the programs write, may
# hold it or the client's address.
#
#   VISITOR_ADDRESS  the address the tests' requests come from
#   VISITOR_AGENT    the User-Agent every request of the test sends
#                    (curl -A "$VISITOR_AGENT")
#   log_complete BASE_URL ACCESS_LOG
#                    requests a marked page and waits until the access log
#                    shows it: the server writes its log in batches, and the
#                    mark comes after every request before it
#   lines_for PATH ACCESS_LOG
#                    the access log's lines for exactly PATH (any method,
#                    any query string)
#   traces_in FILE_OR_FOLDER...
#                    the lines of those files (folders searched whole) that
#                    hold the visitor's address or browser name
#   fail_handshakes PORT SERVER_NAME
#                    connects to the TLS port PORT of the visitor's address
#                    as clients no server can take (failed_handshakes.py):
#                    a server must log none of them with the address

readonly VISITOR_ADDRESS=127.0.0.1
readonly VISITOR_AGENT="Visitor-Browser/7.3 (trace-$$)"
no_trace_marks=0

log_complete() {
  local mark
  no_trace_marks=$((no_trace_marks + 1))
  mark="/?log-complete-$no_trace_marks"
  curl -sS -o /dev/null "$1$mark"
  for _ in $(seq 50); do
    grep -qF "\"GET $mark " "$2" && return 0
    sleep 0.2
  done
  echo "the access log $2 never showed $mark" >&2
  return 1
}

lines_for() {
  grep -F -e " $1 HTTP/" -e " $1?" "$2" || true
}

traces_in() {
  grep -rHF -e "$VISITOR_ADDRESS" -e "$VISITOR_AGENT" "$@" || true
}

fail_handshakes() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/failed_handshakes.py" "$VISITOR_ADDRESS" "$1" "$2" "$VISITOR_AGENT"
}
