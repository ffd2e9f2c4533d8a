#!/usr/bin/env bash
# The page's copy of what it shares with the programs is what the programs'
# headers say, byte for byte; and the form page caps its body as they do.
#   contract_test.sh PRINT_CONTRACT
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
contract="$root/deploy/www/contract.js"

if ! diff -u "$contract" <("$1") >&2; then
  echo "FAIL: deploy/www/contract.js differs from the programs' headers; run scripts/update-contract" >&2
  exit 1
fi
limit="$(sed -n 's/^export const LARGEST_TEXT_FORM = \([0-9]*\);$/\1/p' "$contract")"
grep -qF " data-body-limit=\"$limit\"" "$root/deploy/www/index.html" || {
  echo "FAIL: deploy/www/index.html's form has no data-body-limit=\"$limit\" (LARGEST_TEXT_FORM)" >&2
  exit 1
}
echo "deploy/www/contract.js is the programs' contract"
