#!/usr/bin/env bash
# scrivlet-open under valgrind's memcheck, on a message that opens and on one
# whose fingerprint does not match: no memory error and no definitely lost
# byte on either path, and the text comes out right.
#   valgrind-open.sh SCRIVLET_OPEN SCRIVLET KEYS_DIR
set -euo pipefail
opener=$1 scrivlet=$2 keys=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'Key:valgrind:%s\n' "$(tr -d '\r\n' <"$keys/rsa2048.hex")" >"$work/key.txt"
for i in $(seq 1 200); do printf 'Line %d of a real message, with some text to fill it.\n' "$i"; done >"$work/in.txt"
"$scrivlet" -k"$work/key.txt" "$work/in.txt" "$work/good.msg"
sed -E 's/^\*[0-9A-F]{32}$/*00000000000000000000000000000000/' "$work/good.msg" >"$work/altered.msg"

memcheck() {
  local expected_status=$1 log=$work/valgrind.log status=0
  shift
  valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --log-file="$log" "$@" || status=$?
  if [[ $status != "$expected_status" || -s $log ]]; then
    echo "memcheck run of $* ended with status $status, expected $expected_status:"
    cat "$log"
    exit 1
  fi
}

memcheck 0 "$opener" -k"$keys/rsa2048.pem" "$work/good.msg" "$work/opened.txt"
cmp "$work/in.txt" "$work/opened.txt"
memcheck 1 "$opener" -k"$keys/rsa2048.pem" "$work/altered.msg" "$work/empty.txt" 2>"$work/err.txt"
grep -qx '.*scrivlet-open: the fingerprint does not match the text: the message was altered or damaged' "$work/err.txt" ||
  { echo "unexpected report:"; cat "$work/err.txt"; exit 1; }
[[ ! -s $work/empty.txt ]]
echo "memcheck clean; the message opens to its text and the altered one is refused"
