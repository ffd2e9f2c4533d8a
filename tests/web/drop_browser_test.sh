#!/usr/bin/env bash
# The drop page in a real browser, served end to end by scripts/serve
# --maildir: the page deploy/write-page --drop writes, lighttpd with the
# shipped configuration, scrivlet-drop (beside PROGRAM) delivering to a
# maildir. The server runs as www-data, so the test runs as root. axe-core
# checks the page's accessibility (installed into NODE_DIR as for
# browser_test.sh). The test fills the drop's counter (in scripts/serve's logs
# folder) for a full hour.
#   drop_browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: the server starts as root and runs as www-data"
  exit 77
fi
# shellcheck source=../support/browser_env.sh
source "$(dirname "$0")/../support/browser_env.sh"
browser_test_init "$@"

key_id="Tips desk"
contact="Write to tips@example.com & say \"drop\""
printf 'Key:%s:%s\n' "$key_id" "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
start_serve --key "$work/desk.key" --title "Write to the desk" --contact "$contact" --maildir "$work/maildir" \
  --logs "$work/serve"

run_browser_cases "$(dirname "$0")/drop_browser_test.py" "$SERVE_URL" "$work/maildir" \
  "$key_id" "$keys" "$open_message" "$scrivlet_open" "$output" "$host" "$contact" "$axe" "$work/serve/drop-state"
