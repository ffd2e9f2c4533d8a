#!/usr/bin/env bash
# The deployed form page in a real browser, served by lighttpd with the
# configuration from deploy/.
#   browser_test.sh PROGRAM OPEN_MESSAGE KEYS_DIR OUTPUT_DIR
set -euo pipefail
program="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/lighttpd.sh"
serve_in_temp_dir "$program"

# Debian's Python carries Debian's Selenium.
/usr/bin/python3 "$here/browser_test.py" "$BASE_URL" "$3" "$(realpath "$2")" "$4"
