#!/usr/bin/env bash
# One command-line run on a real message under valgrind's memcheck: no memory
# error and no definitely lost byte, and the message opens to the text.
#   valgrind-cli.sh SCRIVLET OPEN_MESSAGE KEYS_DIR
set -euo pipefail
scrivlet=$1 open_message=$2 keys=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'Key:valgrind:%s\n' "$(tr -d '\r\n' <"$keys/rsa2048.hex")" >"$work/key.txt"
for i in $(seq 1 200); do printf 'Line %d of a real message, with some text to fill it.\n' "$i"; done >"$work/in.txt"

valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --log-file="$work/valgrind.log" \
  "$scrivlet" -k"$work/key.txt" "$work/in.txt" "$work/out.txt" || {
  echo "memcheck run failed with status $?"
  cat "$work/valgrind.log"
  exit 1
}
if [[ -s $work/valgrind.log ]]; then
  echo "memcheck reported:"
  cat "$work/valgrind.log"
  exit 1
fi
"$open_message" "$keys/rsa2048.pem" <"$work/out.txt" >"$work/opened.txt"
cmp "$work/in.txt" "$work/opened.txt"
echo "memcheck clean; the message opens to its text"
