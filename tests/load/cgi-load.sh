#!/usr/bin/env bash
# The program as a CGI program under lighttpd on loopback, with a bounded run
# of concurrent POSTs, some good and some malformed. Every good answer must
# open to exactly its own text and every bad one must be exactly its report
# line: none lost, none mixed up.
#   cgi-load.sh SCRIVLET OPEN_MESSAGE KEYS_DIR [REQUESTS] [PARALLEL]
set -euo pipefail
scrivlet=$1 open_message=$2 keys=$3
requests=${4:-80} parallel=${5:-8}

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www/cgi-bin" "$work/requests" "$work/answers"
ln -s "$scrivlet" "$work/www/cgi-bin/scrivlet"

write_config() {
  cat >"$work/lighttpd.conf" <<CONF
server.modules = ("mod_cgi")
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $1
server.errorlog = "$work/error.log"
server.max-request-size = 1024
\$HTTP["url"] =~ "^/cgi-bin/" { cgi.assign = ("" => "") }
CONF
}

# A free port: lighttpd itself says whether it could bind.
for attempt in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  write_config "$port"
  lighttpd -D -f "$work/lighttpd.conf" >>"$work/server.log" 2>&1 &
  server_pid=$!
  for wait in $(seq 1 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null; then break 2; fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
done
[[ -n $server_pid ]] || { echo "lighttpd did not start"; cat "$work/error.log" 2>/dev/null; exit 1; }

key_hex=$(tr -d '\r\n' <"$keys/rsa2048.hex")
url="http://127.0.0.1:$port/cgi-bin/scrivlet"

# Request i: its body, the text a good answer must open to, or the exact
# report line a bad one must be.
make_request() {
  local i=$1 text
  text="Request $i: pay Bob 10 dollars & keep the change = yes"
  case $((i % 5)) in
    0|1) printf 'key=Key%%3Aload%%3A%s&data=%s' "$key_hex" "$(printf '%s' "$text" | sed 's/ /+/g; s/&/%26/g; s/=/%3D/g')" >"$work/requests/$i.body"
         printf '%s' "$text" >"$work/requests/$i.text" ;;
    2)   printf 'data=%s' "no key $i" >"$work/requests/$i.body"
         printf "You must provide the public key in parameter 'key'\n" >"$work/requests/$i.report" ;;
    3)   printf 'key=%s&data=x' "not-a-key-$i" >"$work/requests/$i.body"
         printf 'The public key appears to be in an invalid format.\n' >"$work/requests/$i.report" ;;
    4)   printf 'key=%s&note=%d' "$key_hex" "$i" >"$work/requests/$i.body"
         printf "You must provide some data to encrypt in parameter 'data'\n" >"$work/requests/$i.report" ;;
  esac
}
for i in $(seq 1 "$requests"); do make_request "$i"; done

send() {
  curl -sS --max-time 60 -o "$work/answers/$1" -w '%{http_code}\n' \
    -H 'Content-Type: application/x-www-form-urlencoded' \
    --data-binary @"$work/requests/$1.body" "$url" >"$work/answers/$1.code"
}
export -f send
export work url
seq 1 "$requests" | xargs -P "$parallel" -I{} bash -c 'send {}' || true

failures=0
fail() { echo "request $1: $2"; failures=$((failures + 1)); }
for i in $(seq 1 "$requests"); do
  answer="$work/answers/$i"
  [[ -f $answer && $(cat "$answer.code" 2>/dev/null) == 200 ]] || { fail "$i" "no answer"; continue; }
  if [[ -f $work/requests/$i.report ]]; then
    cmp -s "$answer" "$work/requests/$i.report" || fail "$i" "not its report line: $(head -c 200 "$answer")"
    continue
  fi
  [[ $(tail -n 1 "$answer") == __OK__ ]] || { fail "$i" "no __OK__ line"; continue; }
  head -n -1 "$answer" >"$answer.message"
  if ! "$open_message" "$keys/rsa2048.pem" <"$answer.message" >"$answer.opened"; then
    fail "$i" "message does not open"
  elif ! cmp -s "$answer.opened" "$work/requests/$i.text"; then
    fail "$i" "opens to another text: $(head -c 100 "$answer.opened")"
  fi
done
echo "$requests requests, $parallel at a time: $((requests - failures)) answered as expected, $failures not"
((failures == 0))
