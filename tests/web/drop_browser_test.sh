#!/usr/bin/env bash
# The drop page in a real browser, served end to end by scripts/serve
# --maildir: the page deploy/write-page --drop writes, lighttpd with the
# shipped configuration, scrivlet-drop (beside PROGRAM) delivering to a
# maildir. The server runs as www-data, so the test runs as root. axe-core
# checks the page's accessibility (installed into NODE_DIR as for
# browser_test.sh).
#   drop_browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: the server starts as root and runs as www-data"
  exit 0
fi
program="$(realpath "$1")"
open_message="$(realpath "$2")"
scrivlet_open="$(realpath "$3")"
keys="$(realpath "$4")"
output="$5"
node_dir="$6"
host="$7"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/lighttpd.sh"
source "$here/axe.sh"
axe="$(axe_script "$node_dir")"

work="$(mktemp -d)"
chmod 755 "$work"
serve_pid=""
stop_all() {
  if [[ -n "$serve_pid" ]]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

key_id="Tips desk"
contact="Write to tips@example.com & say \"drop\""
printf 'Key:%s:%s\n' "$key_id" "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
port="$(free_port)"
"$root/scripts/serve" --program "$program" --key "$work/desk.key" --title "Write to the desk" \
  --contact "$contact" --maildir "$work/maildir" --port "$port" --logs "$work/serve" >"$work/serve.out" 2>&1 &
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

PYTHONPATH="$here" /usr/bin/python3 "$here/drop_browser_test.py" "http://127.0.0.1:$port" "$work/maildir" \
  "$key_id" "$keys" "$open_message" "$scrivlet_open" "$output" "$host" "$contact" "$axe"
