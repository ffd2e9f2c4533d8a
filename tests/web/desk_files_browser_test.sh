#!/usr/bin/env bash
# The desk page with large texts and messages with files, in headless
# Chromium: served by lighttpd with the shipped configuration (its own
# Content-Security-Policy header) and as a saved copy opened from a file.
# Messages written by PROGRAM; containers by the pages' writer
# (tests/mime/mime_tool.mjs, run by node). Screenshots in OUTPUT_DIR.
#   desk_files_browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../support/browser_env.sh
source "$here/../support/browser_env.sh"
browser_test_init "$@"
node_program="$(command -v node || command -v nodejs)"

printf 'Key:%s:%s\n' "Tips desk" "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
start_serve --key "$work/desk.key" --title "Write to the desk" --maildir "$work/maildir"
run_browser_cases "$here/desk_files_browser_test.py" "$SERVE_URL" "$work" "$keys" "$open_message" \
  "$scrivlet_open" "$output" "$axe" "$program" "$node_program" "$here/../mime/mime_tool.mjs"
