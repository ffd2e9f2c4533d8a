#!/usr/bin/env bash
# The page that opens messages loads one classic script, so that a saved
# copy opened as a file runs too: it must be what scripts/bundle-page makes
# of the page's modules now, and run.
#   page_bundle_test.sh NODE
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bundle="$root/deploy/www/open-page.bundle.js"
if ! diff -u "$bundle" <("$1" "$root/scripts/bundle-page" "$root/deploy/www/open.js") >&2; then
  echo "FAIL: deploy/www/open-page.bundle.js is not the page's modules; run scripts/bundle-page deploy/www/open.js > deploy/www/open-page.bundle.js" >&2
  exit 1
fi
"$1" --check "$bundle"
grep -qF '<script src="open-page.bundle.js" defer></script>' "$root/deploy/www/open.html" || {
  echo "FAIL: deploy/www/open.html does not load open-page.bundle.js" >&2
  exit 1
}
echo "deploy/www/open-page.bundle.js is the page's modules"
