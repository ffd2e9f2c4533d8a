#!/usr/bin/env bash
# scrivlet-open under valgrind's memcheck, on a message that opens and on one
# whose fingerprint does not match: no memory error and no definitely lost
# byte on either path, and the text comes out right.
#   valgrind-open.sh SCRIVLET_OPEN SCRIVLET KEYS_DIR
set -euo pipefail
opener=$1 scrivlet=$2 keys=$3
# shellcheck source=../support/memcheck.sh
source "$(dirname "$0")/../support/memcheck.sh"
memcheck_init "$keys"

"$scrivlet" -k"$work/key.txt" "$work/in.txt" "$work/good.msg"
sed -E 's/^\*[0-9A-F]{32}$/*00000000000000000000000000000000/' "$work/good.msg" >"$work/altered.msg"

memcheck 0 "$opener" -k"$keys/rsa2048.pem" "$work/good.msg" "$work/opened.txt"
cmp "$work/in.txt" "$work/opened.txt"
memcheck 1 "$opener" -k"$keys/rsa2048.pem" "$work/altered.msg" "$work/empty.txt" 2>"$work/err.txt"
grep -qx '.*scrivlet-open: the fingerprint does not match the text: the message was altered or damaged' "$work/err.txt" ||
  { echo "unexpected report:"; cat "$work/err.txt"; exit 1; }
[[ ! -s $work/empty.txt ]]
echo "memcheck clean; the message opens to its text and the altered one is refused"
