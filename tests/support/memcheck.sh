# shellcheck shell=bash
# Sourced by the memcheck tests: a work folder, removed on exit, with a key
# file for the test key rsa2048 and a text of 200 lines, and programs run
# under valgrind's memcheck.
#
#   memcheck_init KEYS_DIR
#                  sets work; writes work/key.txt and work/in.txt
#   memcheck STATUS COMMAND...
#                  runs COMMAND under memcheck; fails the test unless it
#                  ends with STATUS and memcheck reports nothing: no memory
#                  error and no definitely lost byte

memcheck_init() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  printf 'Key:valgrind:%s\n' "$(tr -d '\r\n' <"$1/rsa2048.hex")" >"$work/key.txt"
  for i in $(seq 1 200); do printf 'Line %d of a real message, with some text to fill it.\n' "$i"; done >"$work/in.txt"
}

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
