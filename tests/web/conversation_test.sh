#!/usr/bin/env bash
# A whole conversation, end to end, through what a deployment runs:
# scripts/serve --maildir (lighttpd with the shipped configuration,
# scrivlet-drop beside PROGRAM, the drop page and the page that reads
# replies as deploy/write-page writes them, the desk page beside them),
# headless Chromium in a profile of its own for each of the visitor, the
# recipient and the visitor again, and the recipient's scrivlet-open and
# scrivlet-reply (conversation_test.py). The server starts as root and runs
# as www-data, so the test runs as root.
#   conversation_test.sh REPLY PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: the server starts as root and runs as www-data"
  exit 77
fi
# shellcheck source=../support/browser_env.sh
source "$(dirname "$0")/../support/browser_env.sh"
reply="$(realpath "$1")"
shift
browser_test_init "$@"
# The browsers and scrivlet-reply reach the server directly, whatever proxy
# the environment names.
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY

key_id="Tips desk"
printf 'Key:%s:%s\n' "$key_id" "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
start_serve --key "$work/desk.key" --title "Write to the desk" --maildir "$work/maildir" --logs "$work/serve"

run_browser_cases "$(dirname "$0")/conversation_test.py" "$SERVE_URL" "$work" "$key_id" "$keys" "$open_message" \
  "$scrivlet_open" "$reply" "$output" "$host" "$axe"
