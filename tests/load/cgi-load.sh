#!/usr/bin/env bash
# The program as a CGI program under lighttpd on loopback, with a bounded run
# of concurrent POSTs, some good and some malformed. Every good answer must
# open to exactly its own text and every bad one must be exactly its report
# line: none lost, none mixed up.
#   cgi-load.sh SCRIVLET OPEN_MESSAGE KEYS_DIR [REQUESTS] [PARALLEL]
set -euo pipefail
scrivlet=$1 open_message=$2 keys=$3
requests=${4:-80} parallel=${5:-8}

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/lighttpd.sh"
serve_in_temp_dir "$scrivlet"
mkdir -p "$work/requests" "$work/answers"

key_hex=$(tr -d '\r\n' <"$keys/rsa2048.hex")
url="$BASE_URL/cgi-bin/scrivlet"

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
