#!/usr/bin/env bash
# The page that opens messages, as a recipient uses it, end to end: ten
# messages sent through a drop's page (scripts on and off) into a maildir,
# ten more through a drop that delivers by mail through Debian's postfix
# (tests/support/postfix.sh) into a mailbox file; then the page, served by
# lighttpd with the shipped configuration and as a saved copy opened from
# a file, opens all of them with a passphrase-protected key typed once.
# Headless Chromium, axe-core (installed into NODE_DIR as for
# browser_test.sh); screenshots in OUTPUT_DIR. Runs as root in a mount
# namespace of its own: postfix and the server start as root.
#   open_browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../support/drop_server.sh
source "$here/../support/drop_server.sh"
in_own_mount_namespace "postfix and the web server start as root" "$@"
# shellcheck source=../support/browser_env.sh
source "$here/../support/browser_env.sh"
# shellcheck source=../support/postfix.sh
source "$here/../support/postfix.sh"
browser_test_init "$@"
trap 'stop_postfix; stop_browser_test' EXIT

key_id="Tips desk"
passphrase="correct horse battery staple"
printf 'Key:%s:%s\n' "$key_id" "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
openssl pkey -in "$keys/rsa2048.pem" -aes256 -passout "pass:$passphrase" -out "$work/tips.pem"
mailbox="$work/mail/dropbox.mbox"
start_postfix "$work/postfix" dropbox "$mailbox"

cases() {
  run_browser_cases "$here/open_browser_test.py" "$1" "$SERVE_URL" "$work" "$key_id" "$keys" "$open_message" \
    "$scrivlet_open" "$output" "$host" "$axe" "$passphrase"
}

start_serve --key "$work/desk.key" --title "Write to the desk" --maildir "$work/maildir" --logs "$work/serve-maildir"
cases send-to-maildir
kill "$serve_pid"
wait "$serve_pid" 2>/dev/null || true
start_serve --key "$work/desk.key" --title "Write to the desk" --mail dropbox@localhost \
  --sender drop@drop-test.localdomain --logs "$work/serve-mail"
cases send-by-mail
for _ in $(seq 150); do
  (($(grep -c '^From drop@drop-test.localdomain ' "$mailbox" || true) >= 10)) && break
  sleep 0.2
done
(($(grep -c '^From drop@drop-test.localdomain ' "$mailbox" || true) == 10)) || {
  echo "FAIL: the mailbox does not hold ten mails; postfix's log:" >&2
  postfix_log >&2
  exit 1
}
cases read
