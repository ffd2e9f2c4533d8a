#!/usr/bin/env bash
# The two commands a drop's site is written with, run from this source tree:
# deploy/write-drop writes every page of the drop (its page, "Read
# replies" and the page that reads messages, for the same key, title and
# drop URL, beside the page folder's other files), and deploy/write-server-conf fills every field of each
# server's HTTPS configuration, or says which one it cannot. Caddy's file is
# checked by Caddy itself.
#   write_site_test.sh PROGRAM KEYS_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
deploy="$(realpath "$here/../../deploy")"
program="$(realpath "$1")"
keys="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- write-drop ------------------------------------------------------------
printf 'Key:Tips desk:%s\n' "$(tr -d '\r\n' <"$keys/rsa2048.hex")" >"$work/tips.key"
mkdir "$work/site"
echo "kept" >"$work/site/own.txt"
"$deploy/write-drop" --program "$program" --contact "call the desk on 555 0100." --keep-days 30 \
  "$work/tips.key" "Write to us securely" "$work/site"
"$deploy/write-page" --program "$program" --contact "call the desk on 555 0100." --keep-days 30 \
  --drop /cgi-bin/scrivlet-drop "$work/tips.key" "Write to us securely" >"$work/index.expected"
"$deploy/write-page" --program "$program" --replies --keep-days 30 --drop /cgi-bin/scrivlet-drop \
  "$work/tips.key" "Write to us securely" >"$work/replies.expected"
cmp -s "$work/site/index.html" "$work/index.expected" || fail "write-drop: index.html is not the drop's page"
cmp -s "$work/site/replies.html" "$work/replies.expected" || fail "write-drop: replies.html is not the drop's replies page"
cmp -s "$work/site/open.html" "$deploy/www/open.html" || fail "write-drop: open.html is not the page for the default drop"
diff -r -x index.html -x replies.html -x own.txt "$deploy/www" "$work/site" >/dev/null ||
  fail "write-drop: the page folder's other files differ"
[[ "$(cat "$work/site/own.txt")" == kept ]] || fail "write-drop: a file of the folder's own is gone"
[[ -z "$(find "$work/site" ! -perm -a+r)" && -z "$(find "$work/site" -name '*.new')" ]] ||
  fail "write-drop: files not readable by all, or left half written: $(find "$work/site" ! -perm -a+r -o -name '*.new')"
"$deploy/write-drop" --drop https://drop.example.org/cgi-bin/scrivlet-drop --program "$program" \
  "$work/tips.key" "Write to us securely" "$work/other-site"
grep -qF 'data-drop="https://drop.example.org/cgi-bin/scrivlet-drop"' "$work/other-site/replies.html" ||
  fail "write-drop --drop: the replies page reads elsewhere"
grep -qF '<meta name="scrivlet-drop" content="https://drop.example.org/cgi-bin/scrivlet-drop">' \
  "$work/other-site/open.html" || fail "write-drop --drop: the page that reads messages replies elsewhere"
if "$deploy/write-drop" --program "$program" "$work/no-such.key" "Title" "$work/failed" 2>"$work/failed.err"; then
  fail "write-drop: a missing key file is taken"
fi
[[ "$(cat "$work/failed.err")" == "write-page: cannot read key file '$work/no-such.key'" ]] ||
  fail "write-drop: a missing key file: $(cat "$work/failed.err")"
[[ -z "$(ls -A "$work/failed")" ]] || fail "write-drop: a failed run left $(ls -A "$work/failed")"

# --- write-server-conf -----------------------------------------------------
fields=(PROGRAM="$program" DROP_PROGRAM="$program" FCGI_SOCKET=/run/test.socket)
for server in nginx caddy lighttpd; do
  "$deploy/write-server-conf" "$server" drop.example.org /var/www/scrivlet keeper@example.org "${fields[@]}" \
    >"$work/$server.conf" 2>"$work/$server.err" || fail "write-server-conf $server: $(cat "$work/$server.err")"
  ! grep -o '@[A-Z_]*@' "$work/$server.conf" || fail "write-server-conf $server leaves fields"
done
for value in "server_name drop.example.org;" "root /var/www/scrivlet;" "fastcgi_pass unix:/run/test.socket;" \
  "fastcgi_param SCRIPT_FILENAME $deploy/cgi-runner;" "fastcgi_param SCRIVLET_PROGRAM $program;" \
  "fastcgi_param SCRIVLET_DROP_CONFIG /etc/scrivlet/drop.conf;" \
  "ssl_certificate /etc/letsencrypt/live/drop.example.org/fullchain.pem;" "root /var/www/html;"; do
  grep -qF "$value" "$work/nginx.conf" || fail "write-server-conf nginx: no line with '$value'"
done
grep -qF 'ssl.privkey = "/etc/letsencrypt/live/drop.example.org/privkey.pem"' "$work/lighttpd.conf" ||
  fail "write-server-conf lighttpd: not the certificate's key"
caddy adapt --adapter caddyfile --config "$work/caddy.conf" >"$work/caddy.json" 2>"$work/caddy.adapt" ||
  fail "Caddy does not take the Caddyfile written: $(cat "$work/caddy.adapt")"
grep -qF '"email":"keeper@example.org"' "$work/caddy.json" || fail "write-server-conf caddy: not the contact given"

# What it refuses, word for word.
refusals=(
  "caddy drop.example.org /var/www/scrivlet => write-server-conf: Caddyfile needs @EMAIL@: give it as EMAIL=VALUE, or EMAIL after WWW_DIR"
  "nginx drop..example/ /var/www/scrivlet => write-server-conf: 'drop..example/' is not a host name"
  "nginx drop.example.org /var/www/my|site => write-server-conf: WWW '/var/www/my|site' holds a character a configuration cannot take here"
  "nginx drop.example.org /var/www/scrivlet PROGRAM=/no/scrivlet => write-server-conf: PROGRAM '/no/scrivlet' is no program: build it first, or give PROGRAM=PATH"
)
for row in "${refusals[@]}"; do
  arguments="${row%% => *}" expected="${row#* => }"
  # shellcheck disable=SC2086 # the row's words are the arguments
  if "$deploy/write-server-conf" $arguments DROP_PROGRAM="$program" >/dev/null 2>"$work/refused.err"; then
    fail "write-server-conf $arguments: taken"
  fi
  [[ "$(cat "$work/refused.err")" == "$expected" ]] || fail "write-server-conf $arguments: $(cat "$work/refused.err")"
done
((failures == 0))
