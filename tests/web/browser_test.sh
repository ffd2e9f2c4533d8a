#!/usr/bin/env bash
# The form page in a real browser, served by lighttpd with the configuration
# from deploy/ as deploy/write-page writes it for the program; the page with
# a fixed recipient is written by deploy/write-page and served by
# scripts/serve. axe-core, which checks the page's accessibility in the test
# only, is installed from npm into NODE_DIR when it is not there yet.
#   browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
# HOST is the distribution host the build was configured with.
set -euo pipefail
# shellcheck source=../support/browser_env.sh
source "$(dirname "$0")/../support/browser_env.sh"
browser_test_init "$@"

mkdir -p "$work/server"
cp -R "$root/deploy/www" "$work/www"
"$root/deploy/write-page" --program "$program" >"$work/www/index.html"
chmod -R a+rX "$work/www"
# The test counts the page's requests to the program in the access log.
start_lighttpd_logging_program "$program" "$work/server" "$work/www"

# The page's style and scripts load only with their own content types.
for file in scrivlet.css:text/css form.js:text/javascript; do
  type="$(curl -fsS -o /dev/null -w '%{content_type}' "$BASE_URL/${file%%:*}")"
  [[ "$type" == "${file#*:}"* ]] || {
    echo "FAIL: the server sends ${file%%:*} as '$type', not ${file#*:}: the page would run" \
      "without its style and scripts (lighttpd.conf: mimetype.assign)" >&2
    exit 1
  }
done

# A recipient whose ID needs escaping in the page.
preset_key="$work/preset.key"
printf 'Key:Example & Co <desk>:%s\n' "$(cat "$keys/rsa2048.hex")" >"$preset_key"
preset_title='Write to Example & Co "securely"'
preset_contact='Mail the downloaded file to <tips@example.com> & say "hello"'
start_serve --key "$preset_key" --title "$preset_title" --contact "$preset_contact" --logs "$work/preset"

run_browser_cases "$(dirname "$0")/browser_test.py" "$BASE_URL" "$SERVE_URL" "$keys" "$open_message" \
  "$scrivlet_open" "$output" "$work/server" "$preset_key" "$preset_title" "$preset_contact" "$axe" "$host"
