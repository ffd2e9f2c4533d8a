#!/usr/bin/env bash
# A large form uploaded slowly through the shipped lighttpd configuration:
# the text never lands in a file, and the program that receives it runs as
# www-data, not as root, while the form is still arriving. Sent at full
# speed, what the program has not read yet may wait in the upload folder,
# which is in memory: never in a folder on disk.
#   upload_test.sh PROGRAM OPEN_MESSAGE KEYS_DIR
set -euo pipefail
program="$(realpath "$1")"
open_message="$2"
keys="$3"
here="$(cd "$(dirname "$0")" && pwd)"

# shellcheck source=../support/lighttpd.sh
source "$here/../support/lighttpd.sh"
serve_in_temp_dir "$program"

watcher=""
fail() {
  if [[ -n $watcher ]]; then kill "$watcher" 2>/dev/null || true; fi
  echo "FAIL: $*" >&2
  cat "$LIGHTTPD_LOG" >&2 || true
  exit 1
}

# Where lighttpd may keep request bodies: the configured upload folders, and
# the folders it falls back to.
mapfile -t upload_dirs < <(sed -n 's/^server.upload-dirs :\?= (\(.*\))$/\1/p' "$LIGHTTPD_CONF" | tr -d '" ' | tr ',' '\n')
[[ "${upload_dirs[*]}" == /dev/shm ]] || fail "the upload folder is '${upload_dirs[*]}', not /dev/shm"
((${#upload_dirs[@]})) || fail "no server.upload-dirs in the configuration"
upload_dirs+=(/var/tmp /tmp)

# A 900 KiB form whose text carries a word found nowhere else.
marker="plaintext-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf 'key=Key%%3Aupload%%3A%s&data=' "$(tr -d '\r\n' <"$keys/rsa2048.hex")" >"$work/form"
head -c $((921600 - $(stat -c %s "$work/form"))) < <(yes "$marker") >"$work/text"
cat "$work/text" >>"$work/form"

# Files that hold the text: in the upload folders (lighttpd names its files
# lighttpd-upload-*), and files the server holds open, deleted ones included.
files_with_text() {
  local dir fd
  for dir in "${upload_dirs[@]}"; do
    find "$dir" -maxdepth 1 -type f -name 'lighttpd-upload-*' -exec grep -l -F "$marker" {} + 2>/dev/null || true
  done
  for fd in /proc/"$LIGHTTPD_PID"/fd/*; do
    [[ -f $fd ]] && grep -q -F "$marker" "$fd" 2>/dev/null && readlink "$fd"
  done
  return 0
}

# The uids of the processes running the program: the server's children
# (the runner) start it.
program_uids() {
  local runner child
  for runner in $(pgrep -P "$LIGHTTPD_PID" || true); do
    for child in $(pgrep -P "$runner" || true); do
      [[ "$(readlink "/proc/$child/exe" 2>/dev/null)" == "$program" ]] &&
        awk '/^Uid:/ { print $2 }' "/proc/$child/status"
    done
  done
  return 0
}

/usr/bin/python3 "$here/slow_request.py" upload "${BASE_URL##*:}" /cgi-bin/scrivlet "$work/form" 6 "$work/answer" &
client=$!
seen_running=0
while kill -0 "$client" 2>/dev/null; do
  found="$(files_with_text)"
  [[ -z $found ]] || fail "while the form arrives, the text is in: $found"
  uids="$(program_uids)"
  if [[ -n $uids ]]; then
    seen_running=1
    if ((EUID == 0)); then
      for uid in $uids; do
        [[ $uid == "$(id -u www-data)" ]] || fail "the program runs with uid $uid, not www-data's"
      done
    fi
  fi
  sleep 0.2
done
wait "$client" || fail "the upload client failed"
((seen_running)) || fail "the program did not run while the form arrived"
found="$(files_with_text)"
[[ -z $found ]] || fail "after the upload, the text is in: $found"

# The streamed form arrived whole: the answer opens to exactly its text.
head -n1 "$work/answer" | grep -q '^HTTP/1.1 200 OK' || fail "answer: $(head -n1 "$work/answer")"
sed '1,/^\r$/d' "$work/answer" >"$work/page"
[[ "$(tail -n1 "$work/page")" == "__OK__" ]] || fail "the answer has no __OK__ line"
head -n -1 "$work/page" | "$open_message" "$keys/rsa2048.pem" >"$work/opened" || fail "the message does not open"
cmp -s "$work/opened" "$work/text" || fail "the message opens to another text"

# A form without a length would have to be stored whole before the program
# could start: it is refused, and stored nowhere either.
status="$(curl -sS -o /dev/null -w '%{http_code}' -H 'Transfer-Encoding: chunked' \
  --data-binary "@$work/form" "$BASE_URL/cgi-bin/scrivlet")"
[[ $status == 411 ]] || fail "a chunked form got $status, not 411"
found="$(files_with_text)"
[[ -z $found ]] || fail "after the chunked form, the text is in: $found"

# At full speed: lighttpd's fallback folders on disk never see the text.
/usr/bin/python3 "$here/upload_watch.py" "$marker" "$work/watching" /var/tmp /tmp >"$work/watched" &
watcher=$!
for _ in $(seq 100); do [[ -e $work/watching ]] || sleep 0.05; done
[[ -e $work/watching ]] || fail "the upload folder watch did not start"
for post in 1 2 3 4 5; do
  status="$(curl -sS -o "$work/fast.answer" -w '%{http_code}' --data-binary "@$work/form" "$BASE_URL/cgi-bin/scrivlet")"
  [[ $status == 200 && "$(tail -n1 "$work/fast.answer")" == __OK__ ]] || fail "a form at full speed, post $post: $status"
done
kill "$watcher"
wait "$watcher" || fail "the upload folder watch failed"
watcher=""
grep -q '^files [0-9]*, with the text 0, ' "$work/watched" || fail "the text is on disk: $(cat "$work/watched")"

echo "900 KiB over 6 s: no file held the text; the program ran as $( ((EUID == 0)) && echo www-data || echo the test user) while it arrived; chunked form refused; 5 posts at full speed left no text in /tmp or /var/tmp"
