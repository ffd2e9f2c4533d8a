#!/usr/bin/env bash
# The form page in a real browser, served by lighttpd with the configuration
# from deploy/ as deploy/write-page writes it for the program; the page with
# a fixed recipient is written by deploy/write-page and served by
# scripts/serve. axe-core, which checks the page's accessibility in the test
# only, is installed from npm into NODE_DIR when it is not there yet.
#   browser_test.sh PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR OUTPUT_DIR NODE_DIR HOST
# HOST is the distribution host the build was configured with.
set -euo pipefail
program="$(realpath "$1")"
open_message="$(realpath "$2")"
scrivlet_open="$(realpath "$3")"
keys="$(realpath "$4")"
output="$5"
node_dir="$6"
host="$7"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/axe.sh"
axe="$(axe_script "$node_dir")"

source "$here/lighttpd.sh"
work="$(mktemp -d)"
chmod 755 "$work"
serve_pid=""
stop_all() {
  if [[ -n "$serve_pid" ]]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
  fi
  stop_lighttpd
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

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
port="$(free_port)"
"$root/scripts/serve" --program "$program" --key "$preset_key" --title "$preset_title" \
  --contact "$preset_contact" --port "$port" --logs "$work/preset" >"$work/serve.out" 2>&1 &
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

# Debian's Python carries Debian's Selenium.
/usr/bin/python3 "$here/browser_test.py" "$BASE_URL" "http://127.0.0.1:$port" "$keys" "$open_message" \
  "$scrivlet_open" "$output" "$work/server" "$preset_key" "$preset_title" "$preset_contact" "$axe" "$host"
