#!/usr/bin/env bash
# The README's demo block runs as written and opens to examples/sample.txt,
# and its commands are the ones scripts/demo shows.
#   readme_demo_test.sh SCRIVLET SCRIVLET_KEYGEN SCRIVLET_OPEN
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bin="$work/bin"
mkdir "$bin"
ln -s "$(realpath "$1")" "$bin/scrivlet"
ln -s "$(realpath "$2")" "$bin/scrivlet-keygen"
ln -s "$(realpath "$3")" "$bin/scrivlet-open"

awk '/^The demo works in a temporary folder/ {want = 1}
     want && /^```/ { if (block) exit; block = 1; next } block' "$root/README.md" >"$work/demo.sh"
[[ "$(wc -l <"$work/demo.sh")" == 3 ]] || { echo "FAIL: the README's demo block is not 3 commands" >&2; exit 1; }

while IFS= read -r line; do
  command="${line%%#*}"
  command="${command%"${command##*[! ]}"}"
  grep -qF "run '$command'" "$root/scripts/demo" || { echo "FAIL: scripts/demo does not run: $command" >&2; exit 1; }
done <"$work/demo.sh"

cp "$root/examples/sample.txt" "$work/"
(cd "$work" && PATH="$bin:$PATH" bash -euo pipefail demo.sh >opened.txt)
cmp "$work/opened.txt" "$root/examples/sample.txt"
echo "the README's demo runs as written"
