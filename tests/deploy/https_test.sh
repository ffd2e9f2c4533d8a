#!/usr/bin/env bash
# Scrivlet over HTTPS behind one web server - lighttpd, nginx or caddy -
# with its shipped configuration and a certificate from a real ACME server
# (pebble): certbot gets it for lighttpd and nginx, Caddy gets its own. The
# same table of guards for every server: plain HTTP sent to HTTPS, exactly
# the two program URLs, their methods (405 otherwise), body caps (413), one
# table of headers on every answer over HTTPS (page, program, 404, 405, 413,
# redirect), the programs run as www-data under the runner's time limit, no
# byte of a text in a file at full and slow upload speeds, no log line for
# the programs' URLs or the browser's icon, and no client address or browser
# in any log, after clients whose TLS handshakes fail and an independent
# scan (testssl.sh) whose findings must all be OK or INFO; Caddy's admin
# endpoint out of another user's reach; the drop delivers. With OUTPUT_DIR, Chromium then sends through the drop
# page over HTTPS, trusting the site's certificate for this test only: the
# page encrypts, no request carries the text, and the message arrives.
# Runs in a network and mount namespace of its own: the server has ports 80
# and 443 of its own loopback, and the site's name is in its own /etc/hosts.
#   https_test.sh SERVER PROGRAM DROP_PROGRAM OPEN_MESSAGE SCRIVLET_OPEN KEYS_DIR [OUTPUT_DIR]
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: the servers start as root and run the programs as www-data"
  exit 77
fi
if [[ -z ${SCRIVLET_OWN_NETWORK:-} ]]; then
  SCRIVLET_OWN_NETWORK=1 exec unshare --net --mount bash "$0" "$@"
fi
here="$(cd "$(dirname "$0")" && pwd)"
server="$1"
open_message="$(realpath "$4")"
scrivlet_open="$(realpath "$5")"
keys="$(realpath "$6")"
output="${7:-}"
# shellcheck source=https_servers.sh
source "$here/https_servers.sh"
# shellcheck source=../support/no_trace.sh
source "$here/../support/no_trace.sh"

WORK="$(mktemp -d)"
chmod 711 "$WORK"
watcher=""
cleanup() {
  local pid
  if [[ -n $watcher ]]; then kill "$watcher" 2>/dev/null || true; fi
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip link set lo up
SITE_NAME="$server.scrivlet.test"
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$SITE_NAME" >"$WORK/hosts"
mount --bind "$WORK/hosts" /etc/hosts

# The programs and the runner, with a file beside them that must never be
# served; the drop page (as deploy/write-page writes it) with a file under
# its cgi-bin/ that must never be served either.
BIN="$WORK/bin"
WWW="$WORK/www"
mkdir -p "$BIN" "$WWW" "$WORK/logs" "$WORK/drop"
cp "$2" "$BIN/scrivlet"
cp "$3" "$BIN/scrivlet-drop"
cp "$deploy_dir/cgi-runner" "$BIN/cgi-runner"
echo "beside the program" >"$BIN/scrivlet-secret.txt"
key_id="Tips desk"
printf 'Key:%s:%s\n' "$key_id" "$(tr -d '\r\n' <"$keys/rsa2048.hex")" >"$WORK/drop/key"
cp -r "$deploy_dir/www/." "$WWW/"
"$deploy_dir/write-page" --program "$BIN/scrivlet" --drop /cgi-bin/scrivlet-drop "$WORK/drop/key" \
  "Write to the desk" >"$WWW/index.html"
mkdir -p "$WWW/cgi-bin"
echo "beside the program" >"$WWW/cgi-bin/scrivlet-secret.txt"
chmod -R a+rX "$BIN" "$WWW" "$WORK/drop"
# The drop's state and maildir belong to the server's user alone.
install -d -o www-data -g www-data -m 750 "$WORK/drop/state" "$WORK/drop/maildir"
DROP_CONFIG="$WORK/drop/drop.conf"
printf 'key = %s\ndeliver = maildir %s\nstate = %s\n' "$WORK/drop/key" "$WORK/drop/maildir" "$WORK/drop/state" \
  >"$DROP_CONFIG"
chmod 644 "$DROP_CONFIG"

started=$SECONDS
start_pebble "$WORK/acme"
SERVER_LOGS=()
"start_https_$server"
base="https://$SITE_NAME"
write_pebble_root "$WORK/acme/root.pem"
# Every curl of the test trusts what pebble issued.
export CURL_CA_BUNDLE="$WORK/acme/root.pem"
# Caddy gets its certificate once it runs: wait for it.
wait_for "$server over HTTPS" curl -fsS --cacert "$WORK/acme/root.pem" -o /dev/null "$base/" || {
  tail -n 20 "${SERVER_LOGS[@]}" >&2
  exit 1
}
echo "$server: certificate and server ready after $((SECONDS - started)) s"
# An independent scan of the site's TLS and headers runs beside the checks
# below: protocols, cipher categories, the headers, renegotiation and the
# attacks on compression (CRIME, BREACH) and CBC (LUCKY13); not the
# certificate, which is the test CA's. Its connections come from the
# visitor's address too, so the logs must keep none of them either.
testssl --quiet --color 0 --warnings off --nodns none --ip 127.0.0.1 --add-ca "$WORK/acme/root.pem" \
  -p -s -h -R -C -B -L --jsonfile "$WORK/testssl.json" "$base/" >"$WORK/testssl.out" 2>&1 &
scanner=$!
PIDS+=("$scanner")
# What the logs held before the first visitor (the certificate authority's
# visits among it) is not looked at.
declare -A log_start
for log in "${SERVER_LOGS[@]}"; do log_start[$log]="$(stat -c %s "$log" 2>/dev/null || echo 0)"; done

failures=0
fail() {
  echo "FAIL ($server): $*" >&2
  failures=$((failures + 1))
}
# request NAME METHOD URL [BODY_FILE]: the answer's head in $WORK/NAME.head,
# its body in $WORK/NAME.body.
request() {
  local name="$1" method="$2" url="$3" body=()
  [[ $# -lt 4 ]] || body=(-H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$4")
  if [[ $method == HEAD ]]; then body=(-I); else body+=(-X "$method"); fi
  # A server may close the connection on a refused body while curl still
  # sends it: the answer's status tells.
  curl -sS --http1.1 -A "$VISITOR_AGENT" -o "$WORK/$name.body" -D "$WORK/$name.head" "${body[@]}" "$url" || true
}
# The final status (after a 100 Continue).
status_of() { grep '^HTTP/' "$WORK/$1.head" | tail -n1 | cut -d' ' -f2; }
header_of() { grep -i "^$2:" "$WORK/$1.head" | cut -d' ' -f2- | tr -d '\r' || true; }

printf 'key=Key%%3Aalice%%3A%s&data=hello' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$WORK/good.form"
printf 'key=not-a-key&data=hello' >"$WORK/bad.form"
printf 'data=%s' "for the desk" >"$WORK/drop.form"
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' 'a' >"$WORK/big.form"
head -c $((2 * 1024 * 1024 + 1)) /dev/zero | tr '\0' 'a' >"$WORK/bigger.form"

# Caddy sends plain HTTP on with 308 (the method kept), the others with 301.
plain_redirect=301
[[ $server != caddy ]] || plain_redirect=308
# name method url body expected-status
answers=(
  "page GET $base/ - 200"
  "page_alias GET $base/scrivlet/ - 200"
  "page_alias_bare GET $base/scrivlet - 301"
  "post POST $base/cgi-bin/scrivlet good.form 200"
  "get GET $base/cgi-bin/scrivlet - 200"
  "drop_post POST $base/cgi-bin/scrivlet-drop drop.form 200"
  "drop_get GET $base/cgi-bin/scrivlet-drop - 405"
  "drop_put PUT $base/cgi-bin/scrivlet-drop drop.form 405"
  "secret GET $base/cgi-bin/scrivlet-secret.txt - 404"
  "below GET $base/cgi-bin/scrivlet/x - 404"
  "drop_below GET $base/cgi-bin/scrivlet-drop/x - 404"
  "other GET $base/cgi-bin/other - 404"
  "folder GET $base/cgi-bin/ - 404"
  "missing GET $base/no-such-page - 404"
  "too_big POST $base/cgi-bin/scrivlet big.form 413"
  "drop_too_big POST $base/cgi-bin/scrivlet-drop bigger.form 413"
  "icon GET $base/favicon.ico - 404"
  "plain_page GET http://$SITE_NAME/scrivlet/?a=b - $plain_redirect"
  "plain_post POST http://$SITE_NAME/cgi-bin/scrivlet good.form $plain_redirect"
)
other_methods=(PUT PATCH DELETE OPTIONS PROPFIND TRACE HEAD)
for method in "${other_methods[@]}"; do
  answers+=("method_$method $method $base/cgi-bin/scrivlet bad.form 405")
done

csp="default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"
# The headers of every answer over HTTPS, whatever its status: the browser
# kept on HTTPS, no sniffing, no referrer, the page's own files only, no
# powerful features, no window or file shared with another site.
every_answer=(
  "Strict-Transport-Security: max-age=31536000"
  "X-Content-Type-Options: nosniff"
  "Referrer-Policy: no-referrer"
  "Content-Security-Policy: $csp"
  "Permissions-Policy: camera=(), geolocation=(), microphone=(), payment=(), usb=()"
  "Cross-Origin-Opener-Policy: same-origin"
  "Cross-Origin-Resource-Policy: same-origin"
)
# check_headers NAME METHOD URL STATUS: the table above, no-store for the
# programs' URLs, Allow with a 405 of theirs only, no Status header passed
# on from a program, no server version.
check_headers() {
  local name="$1" method="$2" url="$3" status="$4" path header allow="" cache=""
  path="/${url#https://*/}"
  for header in "${every_answer[@]}"; do
    [[ "$(header_of "$name" "${header%%: *}")" == "${header#*: }" ]] ||
      fail "$method $url ($status): ${header%%: *} is '$(header_of "$name" "${header%%: *}")'"
  done
  case "$path" in
    /cgi-bin/scrivlet) cache=no-store allow="GET, POST" ;;
    /cgi-bin/scrivlet-drop) cache=no-store allow=POST ;;
  esac
  [[ $status == 405 ]] || allow=""
  [[ "$(header_of "$name" Cache-Control)" == "$cache" ]] ||
    fail "$method $url ($status): Cache-Control is '$(header_of "$name" Cache-Control)', not '$cache'"
  [[ "$(header_of "$name" Allow)" == "$allow" ]] ||
    fail "$method $url ($status): Allow is '$(header_of "$name" Allow)', not '$allow'"
  [[ -z "$(header_of "$name" Status)" ]] || fail "$method $url ($status): a Status header: $(header_of "$name" Status)"
  [[ "$(header_of "$name" Server)" != *[0-9]* ]] || fail "$method $url: a server version: $(header_of "$name" Server)"
}

for row in "${answers[@]}"; do
  read -r name method url body expected <<<"$row"
  if [[ $body == - ]]; then request "$name" "$method" "$url"; else request "$name" "$method" "$url" "$WORK/$body"; fi
  [[ "$(status_of "$name")" == "$expected" ]] || fail "$method $url: status $(status_of "$name"), not $expected"
  ! grep -q -F "beside the program" "$WORK/$name.body" || fail "$method $url: served the file beside the program"
  [[ $url == https:* ]] || continue
  # lighttpd refuses a body announced too large while it reads the request's
  # head, before any of its configuration for the URL applies.
  [[ $server == lighttpd && $expected == 413 ]] && continue
  check_headers "$name" "$method" "$url" "$expected"
done

# Plain HTTP leads to the same URL over HTTPS.
[[ "$(header_of plain_page Location)" == "https://$SITE_NAME/scrivlet/?a=b" ]] ||
  fail "plain HTTP leads to '$(header_of plain_page Location)'"
[[ "$(header_of plain_post Location)" == "https://$SITE_NAME/cgi-bin/scrivlet" ]] ||
  fail "a form over plain HTTP leads to '$(header_of plain_post Location)'"

# lighttpd's site at / is Debian's own, the drop's page at /scrivlet/.
page_names=(page page_alias)
[[ $server != lighttpd ]] || page_names=(page_alias)
for name in "${page_names[@]}"; do
  [[ "$(header_of "$name" Content-Security-Policy)" == "$csp" ]] ||
    fail "$name: Content-Security-Policy is '$(header_of "$name" Content-Security-Policy)'"
  cmp -s "$WORK/$name.body" "$WWW/index.html" || fail "$name: not the drop page"
done
[[ "$(header_of page_alias_bare Location)" == */scrivlet/ ]] || fail "/scrivlet does not lead to /scrivlet/"

[[ "$(tail -n1 "$WORK/post.body")" == __OK__ ]] || fail "post: no __OK__ line: $(tail -c 300 "$WORK/post.body")"
[[ "$(cat "$WORK/get.body")" == "GET method not yet implemented" ]] || fail "get: $(head -c 300 "$WORK/get.body")"

# The drop delivered the one form it took.
arrived=("$WORK"/drop/maildir/new/*)
if [[ ${#arrived[@]} == 1 && -f ${arrived[0]} ]]; then
  "$open_message" "$keys/rsa2048.pem" <"${arrived[0]}" >"$WORK/drop.opened" || fail "the dropped message does not open"
  [[ "$(cat "$WORK/drop.opened")" == "for the desk"* ]] || fail "the dropped message opens to $(cat "$WORK/drop.opened")"
  rm -f "${arrived[0]}"
else
  fail "the drop delivered ${#arrived[@]} messages, not 1: $(head -c 300 "$WORK/drop_post.body")"
fi

# --- no byte of a text in a file, slowly and at full speed ---------------
marker="plaintext-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
{
  printf 'key=Key%%3Aupload%%3A%s&data=' "$(tr -d '\r\n' <"$keys/rsa2048.hex")"
  head -c 900000 < <(yes "$marker")
} >"$WORK/large.form"
sed -e '1s/^[^&]*&data=//' "$WORK/large.form" >"$WORK/large.text"

# The uid of every process running the program, and whether the runner
# (timeout) started it.
program_runs() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/exe" 2>/dev/null)" == "$BIN/scrivlet" ]] || continue
    printf '%s %s\n' "$(awk '/^Uid:/ { print $2 }' "$proc/status")" \
      "$(readlink "/proc/$(awk '/^PPid:/ { print $2 }' "$proc/status")/exe")"
  done 2>/dev/null
  return 0
}

/usr/bin/python3 "$here/upload_watch.py" "$marker" "$WORK/watching" "${BODY_DIRS[@]}" /tmp /var/tmp >"$WORK/watched" &
watcher=$!
wait_for "the upload watch" test -e "$WORK/watching"
SLOW_REQUEST_TLS_NAME="$SITE_NAME" SLOW_REQUEST_CA_FILE="$WORK/acme/root.pem" \
  /usr/bin/python3 "$here/slow_request.py" upload 443 /cgi-bin/scrivlet "$WORK/large.form" 3 "$WORK/slow.answer" &
client=$!
runs=""
while kill -0 "$client" 2>/dev/null; do
  runs+="$(program_runs)"$'\n'
  sleep 0.2
done
wait "$client" || fail "the slow upload failed"
[[ -n $runs ]] || fail "the program did not run while the slow form arrived"
while read -r uid parent; do
  [[ -z $uid ]] && continue
  [[ $uid == "$(id -u www-data)" ]] || fail "the program runs with uid $uid, not www-data's"
  [[ $parent == /usr/bin/timeout ]] || fail "the program runs under $parent, not the runner's time limit"
done <<<"$runs"
for post in 1 2 3 4 5 6; do
  protocol=--http1.1
  if ((post > 3)); then protocol=--http2; fi
  status="$(curl -sS "$protocol" --cacert "$WORK/acme/root.pem" -o "$WORK/fast.answer" -w '%{http_code} %{http_version}' \
    --data-binary "@$WORK/large.form" "$base/cgi-bin/scrivlet")"
  [[ ${status%% *} == 200 && "$(tail -n1 "$WORK/fast.answer")" == __OK__ ]] ||
    fail "the large form at full speed ($protocol), post $post: $status"
done
kill "$watcher"
wait "$watcher" || fail "the upload watch failed"
watcher=""
summary="$(tail -n1 "$WORK/watched")"
grep -q '^files [0-9]*, with the text 0, ' "$WORK/watched" || fail "the text is in a file: $(cat "$WORK/watched")"
sed '1,/^\r$/d' "$WORK/slow.answer" >"$WORK/slow.page"
[[ "$(tail -n1 "$WORK/slow.page")" == __OK__ ]] || fail "the slow form: $(head -n1 "$WORK/slow.answer")"
head -n -1 "$WORK/slow.page" | "$open_message" "$keys/rsa2048.pem" | cmp -s - "$WORK/large.text" ||
  fail "the slow form's message does not open to its text"
echo "$server: 1 slow and 6 fast posts of 900 KB (the last over HTTP/$status): $summary"

# --- clients that fail their handshake, the scan's findings ---------------
fail_handshakes 443 "$SITE_NAME" >"$WORK/handshakes" || fail "a failed handshake went on: $(cat "$WORK/handshakes")"
echo "$server: failed handshakes: $(paste -sd ';' "$WORK/handshakes")"
wait "$scanner" || true
# Every finding rated above OK or INFO; none is the test CA's, whose
# certificate the scan does not look at.
findings="$(/usr/bin/python3 -c '
import json, sys
for finding in json.load(open(sys.argv[1])):
    if finding["severity"] in ("LOW", "MEDIUM", "HIGH", "CRITICAL"):
        print(finding["severity"], finding["id"], finding["finding"])
' "$WORK/testssl.json" 2>&1)" || fail "the scan wrote no findings: $(tail -n 20 "$WORK/testssl.out")"
[[ -z $findings ]] || fail "the scan finds: $findings"
echo "$server: testssl.sh: $(grep -c '"severity"' "$WORK/testssl.json") checks, none above INFO after $((SECONDS - started)) s"

# --- Caddy's admin endpoint ----------------------------------------------
if [[ $server == caddy ]]; then
  # Caddy's admin endpoint on a socket takes only requests with an empty Host.
  admin_config() { curl -sS --max-time 5 -o /dev/null -w '%{http_code}' -H 'Host: ' "$@" http://admin/config/ 2>/dev/null; }
  [[ "$(admin_config --unix-socket "$CADDY_ADMIN")" == 200 ]] || fail "no admin endpoint on $CADDY_ADMIN"
  [[ "$(setpriv --reuid caddy --regid caddy --init-groups bash -c "$(declare -f admin_config); admin_config --unix-socket $CADDY_ADMIN")" == 200 ]] ||
    fail "the caddy user cannot reach its admin endpoint"
  [[ "$(setpriv --reuid nobody --regid nogroup --clear-groups bash -c "$(declare -f admin_config); admin_config --unix-socket $CADDY_ADMIN")" == 000 ]] ||
    fail "another user reaches Caddy's admin endpoint"
  [[ "$(admin_config --connect-to admin:80:localhost:2019)" == 000 ]] || fail "Caddy's admin endpoint listens on localhost:2019"
fi

# --- logs ----------------------------------------------------------------
if [[ -n $ACCESS_LOG ]]; then
  log_complete "$base" "$ACCESS_LOG" || fail "the access log is not written"
  for path in /scrivlet/ /cgi-bin/scrivlet /cgi-bin/scrivlet-drop /favicon.ico; do
    [[ -z "$(lines_for "$path" "$ACCESS_LOG")" ]] ||
      fail "the access log records $path: $(lines_for "$path" "$ACCESS_LOG" | head -n3)"
  done
fi
mkdir "$WORK/visited-logs"
for log in "${SERVER_LOGS[@]}"; do
  tail -c "+$((log_start[$log] + 1))" "$log" >"$WORK/visited-logs/$(basename "$log")"
done
[[ -z "$(traces_in "$WORK/visited-logs")" ]] ||
  fail "a log holds the client's address or browser: $(traces_in "$WORK/visited-logs" | head -n5)"
echo "$server: ${#answers[@]} requests checked, $failures failures after $((SECONDS - started)) s"

# --- Chromium over HTTPS -------------------------------------------------
if [[ -n $output ]]; then
  spki="$(openssl s_client -connect 127.0.0.1:443 -servername "$SITE_NAME" </dev/null 2>/dev/null |
    openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)"
  PYTHONPATH="$here/../support" /usr/bin/python3 "$here/https_browser.py" "$base" "$spki" "$WORK/drop/maildir" \
    "$key_id" "$keys" "$open_message" "$scrivlet_open" "$output/$server" || fail "the browser over HTTPS"
  echo "$server: browser done after $((SECONDS - started)) s"
fi
((failures == 0))
