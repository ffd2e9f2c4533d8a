#!/usr/bin/env bash
# One command-line run on a real message under valgrind's memcheck: no memory
# error and no definitely lost byte, and the message opens to the text.
#   valgrind-cli.sh SCRIVLET OPEN_MESSAGE KEYS_DIR
set -euo pipefail
scrivlet=$1 open_message=$2 keys=$3
# shellcheck source=../support/memcheck.sh
source "$(dirname "$0")/../support/memcheck.sh"
memcheck_init "$keys"

memcheck 0 "$scrivlet" -k"$work/key.txt" "$work/in.txt" "$work/out.txt"
"$open_message" "$keys/rsa2048.pem" <"$work/out.txt" >"$work/opened.txt"
cmp "$work/in.txt" "$work/opened.txt"
echo "memcheck clean; the message opens to its text"
