# shellcheck shell=bash disable=SC2034
# Sourced by the drop's server tests (behind lighttpd, through postfix): the
# work folder of drop_env.sh, the drop beside the writer in a folder the
# server's user reads, lighttpd's helpers (lighttpd.sh), the visitor's traces (no_trace.sh), and requests to the
# drop with curl.
#
#   in_own_mount_namespace REASON ARG...
#                  skips the test (status 77, saying REASON) unless it runs
#                  as root; else runs the test again, with its ARGs, in a
#                  mount namespace of its own, so that what it mounts is
#                  gone when it ends
#   drop_server_init DROP SCRIVLET KEYS_DIR
#                  drop_env_init, and WORK/bin holding scrivlet-drop and
#                  scrivlet, WORK/server for lighttpd, WORK/state for the
#                  drop (the server's user's); exports SCRIVLET_DROP_CONFIG
#                  (WORK/drop.conf)
#   post NAME FORM [CURL_ARG...]
#                  posts the URL-encoded FORM file to the drop as the
#                  visitor of no_trace.sh; the answer's head in
#                  WORK/NAME.head, its body in WORK/NAME.body
#   status_of NAME, header_of NAME HEADER
#                  the answer's status, the value of one of its headers
#   json           curl's arguments that ask for the JSON answer

drop_support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=drop_env.sh
source "$drop_support/drop_env.sh"
# shellcheck source=lighttpd.sh
source "$drop_support/lighttpd.sh"
# shellcheck source=no_trace.sh
source "$drop_support/no_trace.sh"
json=(-H 'Accept: application/json')

in_own_mount_namespace() {
  local reason="$1"
  shift
  if ((EUID != 0)); then
    echo "skipped: $reason"
    exit 77
  fi
  if [[ -z ${DROP_TEST_NAMESPACE:-} ]]; then
    exec env DROP_TEST_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
  fi
}

drop_server_init() {
  drop_env_init "$2" "$3"
  mkdir -p "$WORK/bin" "$WORK/server" "$WORK/state"
  cp "$1" "$WORK/bin/scrivlet-drop"
  cp "$SCRIVLET" "$WORK/bin/scrivlet"
  chmod -R a+rX "$WORK/bin"
  chown www-data "$WORK/state"
  export SCRIVLET_DROP_CONFIG="$WORK/drop.conf"
}

post() {
  local name="$1" body="$2"
  shift 2
  curl -sS -A "$VISITOR_AGENT" -o "$WORK/$name.body" -D "$WORK/$name.head" -H 'Content-Type: application/x-www-form-urlencoded' \
    --data-binary "@$body" "$@" "$BASE_URL/cgi-bin/scrivlet-drop"
}
status_of() { head -n1 "$WORK/$1.head" | cut -d' ' -f2; }
header_of() { grep -i "^$2:" "$WORK/$1.head" | cut -d' ' -f2- | tr -d '\r' || true; }
