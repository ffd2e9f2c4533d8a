#!/usr/bin/env bash
# deploy/lighttpd-scrivlet.conf on its own in Debian's own lighttpd.conf
# (its modules, HTTP/2, its upload folder on disk, Debian's 10-cgi.conf and
# 10-accesslog.conf enabled, another site at /): the page at /scrivlet/, the
# program at /cgi-bin/scrivlet with its guards, its detail lines in the
# snippet's log, no byte of a form in the upload folder on disk whether it
# comes slowly or at full speed, no access-log line for Scrivlet's URLs and
# no client address or browser in the other logs, and the rest of the server
# untouched.
#   debian_snippet_test.sh PROGRAM KEYS_DIR
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: a Debian lighttpd starts as root and runs as www-data"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "$1")"
keys="$2"
# shellcheck source=../support/lighttpd.sh
source "$here/../support/lighttpd.sh"
# shellcheck source=debian_lighttpd.sh
source "$here/debian_lighttpd.sh"
# shellcheck source=../support/no_trace.sh
source "$here/../support/no_trace.sh"
www="$web_tests_root/deploy/www"

work="$(mktemp -d)"
chmod 711 "$work"
server="$work/server"
make_debian_lighttpd_dirs "$server"
echo "<p>Another site</p>" >"$server/html/index.html"
chmod a+r "$server/html/index.html"
watcher=""
trap 'if [[ -n $watcher ]]; then kill "$watcher" 2>/dev/null || true; fi; stop_lighttpd; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# What a package does with the file: fill in its fields.
write_filled_snippet "$program" "$server" >"$work/50-scrivlet.conf"
# Debian's access log as `lighty-enable-mod accesslog` turns it on, in the
# test's place.
access_log="$server/log/access.log"
sed "s|\"/var/log/lighttpd/access.log\"|\"$access_log\"|" /etc/lighttpd/conf-available/10-accesslog.conf \
  >"$work/10-accesslog.conf"
grep -qF "\"$access_log\"" "$work/10-accesslog.conf" || {
  echo "Debian's 10-accesslog.conf does not name /var/log/lighttpd/access.log" >&2
  exit 1
}

write_conf() {
  write_debian_lighttpd_conf "$1" "$server" /etc/lighttpd/conf-available/10-cgi.conf "$work/10-accesslog.conf" \
    "$work/50-scrivlet.conf"
}
start_lighttpd_with write_conf "$server"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# fetch NAME CURL_ARGS...: head in $work/NAME.head, body in $work/NAME.body.
fetch() {
  local name="$1"
  shift
  curl -sS -A "$VISITOR_AGENT" -o "$work/$name.body" -D "$work/$name.head" "$@"
}
status_of() { head -n1 "$work/$1.head" | cut -d' ' -f2; }
has_header() { grep -qi "^$2" "$work/$1.head"; }

printf 'key=Key%%3Aalice%%3A%s&data=hello' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$work/good.form"

fetch page "$BASE_URL/scrivlet/"
[[ "$(status_of page)" == 200 ]] || fail "/scrivlet/: status $(status_of page)"
cmp -s "$work/page.body" "$www/index.html" || fail "/scrivlet/ is not the form page"
has_header page "Content-Security-Policy: default-src 'self'" || fail "/scrivlet/ has no Content-Security-Policy"

# The page that opens messages may connect only to its own server (its
# replies), by the server's header too.
fetch reader "$BASE_URL/scrivlet/open.html"
[[ "$(status_of reader)" == 200 ]] || fail "/scrivlet/open.html: status $(status_of reader)"
has_header reader "Content-Security-Policy: default-src 'self'; connect-src 'self';" ||
  fail "/scrivlet/open.html has no Content-Security-Policy with connect-src 'self'"

fetch other "$BASE_URL/"
[[ "$(status_of other)" == 200 ]] || fail "the other site: status $(status_of other)"
! has_header other "Content-Security-Policy" || fail "the other site got Scrivlet's headers"

fetch post --data-binary "@$work/good.form" "$BASE_URL/cgi-bin/scrivlet"
[[ "$(status_of post)" == 200 && "$(tail -n1 "$work/post.body")" == __OK__ ]] || fail "a form: status $(status_of post)"
has_header post "Cache-Control: no-store" || fail "the answer has no Cache-Control: no-store"

fetch put -X PUT --data-binary "@$work/good.form" "$BASE_URL/cgi-bin/scrivlet"
[[ "$(status_of put)" == 405 ]] || fail "PUT: status $(status_of put), not 405"

fetch drop "$BASE_URL/cgi-bin/scrivlet-drop"
[[ "$(status_of drop)" == 405 ]] || fail "GET /cgi-bin/scrivlet-drop: status $(status_of drop), not 405"

fetch below "$BASE_URL/cgi-bin/scrivlet/x"
[[ "$(status_of below)" == 404 ]] || fail "/cgi-bin/scrivlet/x: status $(status_of below), not 404"

# The program's detail lines land in the snippet's log, not on the page.
printf 'key=Key%%3Aalice%%3Axyz&data=secret' >"$work/badkey.form"
fetch badkey --data-binary "@$work/badkey.form" "$BASE_URL/cgi-bin/scrivlet"
[[ "$(cat "$work/badkey.body")" == "The public key appears to be in an invalid format." ]] ||
  fail "a bad key: the page reads '$(cat "$work/badkey.body")'"
grep -qxF "$program: 'key' parameter does not seem to contain a public key" "$server/log/cgi-stderr.log" ||
  fail "a bad key: the program's detail line is not in $server/log/cgi-stderr.log"

# Debian's server keeps request bodies in its upload folder on disk; no
# byte of a form for Scrivlet lands there, sent slowly (the program reads
# as it arrives) or at full speed (the program falls behind). Every file
# created there is caught, however briefly it lives.
marker="plaintext-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
{
  printf 'key=Key%%3Aalice%%3A%s&data=' "$(tr -d '\r\n' <"$keys/rsa1024.hex")"
  head -c 960000 < <(yes "$marker")
} >"$work/big.form"
/usr/bin/python3 "$here/upload_watch.py" "$marker" "$work/watching" "$server/uploads" >"$work/watched" &
watcher=$!
for _ in $(seq 100); do [[ -e $work/watching ]] || sleep 0.05; done
[[ -e $work/watching ]] || fail "the upload folder watch did not start"

/usr/bin/python3 "$here/slow_request.py" upload "${BASE_URL##*:}" /cgi-bin/scrivlet "$work/big.form" 3 "$work/slow.answer"
[[ "$(tail -n1 "$work/slow.answer")" == __OK__ ]] || fail "the large form sent slowly was not answered"
# At full speed over HTTP/1.1 and over HTTP/2 (Debian enables h2c), whose
# bodies arrive by another path.
for post in $(seq 10); do
  protocol=--http1.1
  if ((post > 5)); then protocol=--http2-prior-knowledge; fi
  fetch "fast$post" "$protocol" --data-binary "@$work/big.form" "$BASE_URL/cgi-bin/scrivlet"
  [[ "$(status_of "fast$post")" == 200 && "$(tail -n1 "$work/fast$post.body")" == __OK__ ]] ||
    fail "the large form sent at full speed ($protocol), post $post: status $(status_of "fast$post")"
done
grep -q '^HTTP/2 200' "$work/fast10.head" || fail "the HTTP/2 posts were answered over $(head -n1 "$work/fast10.head")"

kill "$watcher"
wait "$watcher" || fail "the upload folder watch failed"
watcher=""
summary="$(tail -n1 "$work/watched")"
echo "upload folder on disk, 1 slow and 10 fast posts (5 over HTTP/2) of 960 KB: $summary"
[[ $summary == "files 0, with the text 0, largest 0, unread 0" ]] ||
  fail "files in the upload folder on disk: $(cat "$work/watched")"

# Debian's access log keeps its lines, with address and browser, for the
# rest of the server, and none for Scrivlet's URLs; no other log holds the
# client's address or browser.
log_complete "$BASE_URL" "$access_log" || fail "the access log is not written"
grep -F "$VISITOR_ADDRESS " "$access_log" | grep -F '"GET / HTTP/1.1" 200' | grep -qF "\"$VISITOR_AGENT\"" ||
  fail "Debian's access log lost its own lines for the other site"
for path in /scrivlet/ /cgi-bin/scrivlet /cgi-bin/scrivlet-drop; do
  [[ -z "$(lines_for "$path" "$access_log")" ]] ||
    fail "the access log records $path: $(lines_for "$path" "$access_log" | head -n3)"
done
[[ -z "$(traces_in "$server/log/error.log" "$server/log/cgi-stderr.log")" ]] ||
  fail "a log holds the client's address or browser: $(traces_in "$server/log/error.log" "$server/log/cgi-stderr.log")"

echo "Debian's server with the snippet: $failures failures"
((failures == 0))
