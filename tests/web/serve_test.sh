#!/usr/bin/env bash
# scripts/serve as a visitor runs it, with a program already built: it says
# "Serving" only once the page answers, lighttpd stops with it however it is
# stopped (kill or Ctrl-C), its logs stay, and a port in use is refused
# before anything starts.
# With --maildir it serves a drop: the drop page, scrivlet-drop behind it
# delivering to the maildir, and it says where messages arrive and how to
# open them.
#   serve_test.sh PROGRAM KEYS_DIR OPEN_MESSAGE
set -euo pipefail
program="$(realpath "$1")"
keys="$(realpath "$2")"
open_message="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/../support/lighttpd.sh"

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

passed=0
fail() {
  echo "FAIL: $*" >&2
  echo "$passed passed, 1 failed"
  exit 1
}

# start_serve NAME ARGS...: runs scripts/serve in the background with the
# default signal handling a terminal gives it; waits until it says
# "Serving" or ends. Sets serve_pid.
start_serve() {
  local name="$1"
  shift
  env --default-signal=INT,TERM "$root/scripts/serve" --program "$program" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  serve_pid=$!
  pids+=("$serve_pid")
  for _ in $(seq 100); do
    grep -q '^Serving ' "$work/$name.out" && return 0
    kill -0 "$serve_pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# stop_with NAME SIGNAL STATUS: stops the running scripts/serve with the
# signal; it must end with the status, take lighttpd with it and keep its
# logs.
stop_with() {
  local name="$1" signal="$2" expected="$3" port="$4" lighttpd_pid status=0 _
  lighttpd_pid="$(cat "$work/$name/lighttpd.pid")"
  kill -0 "$lighttpd_pid" || fail "$name: lighttpd is not running"
  kill "-$signal" "$serve_pid"
  wait "$serve_pid" || status=$?
  [[ "$status" == "$expected" ]] || fail "$name: scripts/serve ended with status $status, not $expected"
  for _ in $(seq 50); do
    kill -0 "$lighttpd_pid" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$lighttpd_pid" 2>/dev/null || fail "$name: lighttpd ($lighttpd_pid) outlived scripts/serve"
  ! port_answers "$port" || fail "$name: port $port still answers"
  [[ -f "$work/$name/error.log" && -f "$work/$name/cgi-stderr.log" ]] || fail "$name: the logs are gone"
  [[ "$(tail -n1 "$work/$name.out")" == "Stopped. The logs stay in $work/$name" ]] ||
    fail "$name: last line: $(tail -n1 "$work/$name.out")"
}

# Serves the page and the program; stops on kill.
port="$(free_port)"
start_serve term --port "$port" --logs "$work/term"
[[ "$(head -n1 "$work/term.out")" == "Serving http://127.0.0.1:$port/  (Ctrl-C stops)" ]] ||
  fail "term: $(cat "$work/term.out" "$work/term.err")"
grep -qxF "Logs (kept after the stop): $work/term; the program's reports go to $work/term/cgi-stderr.log" \
  "$work/term.out" || fail "term: the logs folder is not named: $(cat "$work/term.out")"
# The page as deploy/write-page writes it for the program: with its host.
curl -fsS "http://127.0.0.1:$port/" | cmp - <("$root/deploy/write-page" --program "$program") ||
  fail "term: not the form page for the program"
printf 'key=%s&data=served' "$(cat "$keys/rsa1024.hex")" |
  curl -fsS --data-binary @- "http://127.0.0.1:$port/cgi-bin/scrivlet" >"$work/term.answer"
[[ "$(tail -n1 "$work/term.answer")" == "__OK__" ]] || fail "term: the program answered $(cat "$work/term.answer")"
stop_with term TERM 143 "$port"
passed=$((passed + 1))

# Ctrl-C stops it the same way; a preset page is served.
port="$(free_port)"
printf 'Key:desk:%s\n' "$(cat "$keys/rsa2048.hex")" >"$work/desk.key"
start_serve int --port "$port" --logs "$work/int" --key "$work/desk.key" --title "Write to the desk" \
  --contact "Mail the file to the desk"
grep -q '^Serving ' "$work/int.out" || fail "int: $(cat "$work/int.out" "$work/int.err")"
curl -fsS "http://127.0.0.1:$port/" >"$work/int.page"
grep -qF '<h1>Write to the desk</h1>' "$work/int.page" || fail "int: not the preset page"
cmp "$work/int.page" <("$root/deploy/write-page" --program "$program" --contact "Mail the file to the desk" \
  "$work/desk.key" "Write to the desk") || fail "int: not the page deploy/write-page writes"
! grep -qF 'id="recipient"' "$root/deploy/www/index.html" || fail "int: the preset page landed in deploy/www"
stop_with int INT 130 "$port"
passed=$((passed + 1))

# A drop delivering to a maildir, end to end; it says where messages arrive
# and how to open them. The server runs as www-data when started as root.
# The opener is named by its path: the build's is not on the PATH.
opener="$(printf '%q' "$(dirname "$(realpath "$program")")/scrivlet-open")"
if ((EUID == 0)); then
  port="$(free_port)"
  maildir="$work/drop mail"
  start_serve drop --port "$port" --logs "$work/drop" --key "$work/desk.key" --title "Write to the desk" \
    --maildir "$maildir"
  cat >"$work/drop.expected" <<EXPECTED
Serving http://127.0.0.1:$port/  (Ctrl-C stops)
Logs (kept after the stop): $work/drop; the program's reports go to $work/drop/cgi-stderr.log
Messages arrive in $maildir/new; open them all with the private key, each text to its own file in opened-texts, each message then filed in cur/:
  $opener -k PRIVATE_KEY.pem --maildir ${maildir// /\\ } --to opened-texts
EXPECTED
  diff "$work/drop.expected" "$work/drop.out" >&2 || fail "drop: what scripts/serve printed"
  curl -fsS "http://127.0.0.1:$port/" | cmp - <("$root/deploy/write-page" --program "$program" \
    --drop /cgi-bin/scrivlet-drop "$work/desk.key" "Write to the desk") || fail "drop: not the drop page"
  answer="$(curl -sS -H 'Accept: application/json' --data-binary 'data=to+the+desk' \
    "http://127.0.0.1:$port/cgi-bin/scrivlet-drop")"
  [[ "$answer" == '{"sent":true,"text":"Sent."}' ]] || fail "drop: the drop answered $answer"
  delivered=("$maildir"/new/*)
  ((${#delivered[@]} == 1)) || fail "drop: ${#delivered[@]} files in $maildir/new"
  [[ "$("$open_message" "$keys/rsa2048.pem" <"${delivered[0]}")" == "to the desk      " ]] ||
    fail "drop: the delivered message does not open to the text"
  # The printed command opens it, as typed, with the key's place filled in.
  command="$(tail -n1 "$work/drop.out" | sed "s|PRIVATE_KEY.pem|$keys/rsa2048.pem|")"
  (cd "$work" && bash -c "$command" 2>/dev/null) || fail "drop: the printed command failed"
  opened=("$work"/opened-texts/*)
  [[ ${#opened[@]} == 1 && "$(cat "${opened[0]}")" == "to the desk      " ]] ||
    fail "drop: the printed command did not open it"
  [[ -z "$(ls -A "$maildir/new")" && -n "$(ls -A "$maildir/cur")" ]] || fail "drop: the message was not filed in cur/"
  stop_with drop TERM 143 "$port"
  passed=$((passed + 1))

  # By mail: the drop's settings name the address and the sender (the drop's
  # own tests deliver through a real postfix), and for its own pages the
  # page's title, contact line and address.
  port="$(free_port)"
  start_serve mail --port "$port" --logs "$work/mail" --key "$work/desk.key" --mail desk@example.org \
    --sender drop@example.org --title "Write to the desk" --contact "Call the desk"
  [[ "$(tail -n2 "$work/mail.out")" == "Messages go by mail to desk@example.org from drop@example.org; open them all in the mailbox file they land in with the private key, each text to its own file in opened-texts:
  $opener -k PRIVATE_KEY.pem --to opened-texts MAILBOX_FILE" ]] || fail "mail: $(cat "$work/mail.out" "$work/mail.err")"
  [[ "$(cat "$work/mail/drop.conf")" == "key = $work/mail/drop.key
deliver = mail desk@example.org
sender = drop@example.org
state = $work/mail/drop-state
title = Write to the desk
contact = Call the desk
form = /" ]] || fail "mail: settings $(cat "$work/mail/drop.conf")"
  curl -fsS "http://127.0.0.1:$port/" >"$work/mail.page" || fail "mail: no page"
  grep -qF '<button type="submit" id="encrypt">Send</button>' "$work/mail.page" || fail "mail: not the drop page"
  stop_with mail TERM 143 "$port"
  passed=$((passed + 1))
fi

# A drop's options go together, and want a recipient.
for wrong in "--maildir $work/m --mail desk@example.org --sender drop@example.org:--maildir and --mail are two ways to deliver: choose one" \
  "--key $work/desk.key --mail desk@example.org:--mail and --sender go together" \
  "--key $work/desk.key --sender drop@example.org:--mail and --sender go together" \
  "--maildir $work/m:a drop delivers to one recipient: give their key with --key"; do
  status=0
  # shellcheck disable=SC2086 # the options are split at the spaces
  "$root/scripts/serve" --program "$program" ${wrong%%:*} >/dev/null 2>"$work/wrong.err" || status=$?
  [[ "$status" == 1 && "$(cat "$work/wrong.err")" == "serve: ${wrong#*:}" ]] ||
    fail "${wrong%%:*}: status $status, $(cat "$work/wrong.err")"
done
[[ ! -e "$work/m" ]] || fail "wrong drop options: a maildir was made"
passed=$((passed + 1))

# A port in use is refused before "Serving", and nothing is started.
port="$(free_port)"
/usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$port" &
pids+=("$!")
for _ in $(seq 50); do
  if port_answers "$port"; then break; fi
  sleep 0.1
done
status=0
"$root/scripts/serve" --program "$program" --port "$port" --logs "$work/taken" >"$work/taken.out" 2>"$work/taken.err" ||
  status=$?
[[ "$status" == 1 ]] || fail "taken: status $status"
[[ ! -s "$work/taken.out" ]] || fail "taken: printed $(cat "$work/taken.out")"
[[ "$(cat "$work/taken.err")" == "serve: port $port on 127.0.0.1 is in use; choose another with --port" ]] ||
  fail "taken: $(cat "$work/taken.err")"
[[ ! -e "$work/taken" ]] || fail "taken: a logs folder was made"
passed=$((passed + 1))

# Wrong options.
status=0
"$root/scripts/serve" --program "$program" --port 80x >/dev/null 2>"$work/badport.err" || status=$?
[[ "$status" == 1 && "$(cat "$work/badport.err")" == "serve: '80x' is not a port number" ]] ||
  fail "bad port: status $status, $(cat "$work/badport.err")"
status=0
"$root/scripts/serve" --colour >/dev/null 2>"$work/usage.err" || status=$?
if [[ "$status" != 2 ]] || ! head -n1 "$work/usage.err" | grep -q '^scripts/serve \[--port PORT\]'; then
  fail "unknown option: status $status, $(cat "$work/usage.err")"
fi
passed=$((passed + 1))

echo "$passed passed, 0 failed"
