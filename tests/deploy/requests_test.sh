#!/usr/bin/env bash
# What the shipped lighttpd configuration answers, request by request: the
# program behind exactly one URL and only for GET and POST, the headers of
# every answer, the error pages from the page folder, and a log that keeps no
# trace of who used the program.
#   requests_test.sh PROGRAM KEYS_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
keys="$2"
# shellcheck source=../support/lighttpd.sh
source "$here/../support/lighttpd.sh"
# shellcheck source=../support/no_trace.sh
source "$here/../support/no_trace.sh"

# The program with a file beside it that must never be served, and a page
# folder with an error page for 404 only (other statuses fall back to the
# server's own page).
work="$(mktemp -d)"
chmod 711 "$work"
mkdir -p "$work/bin" "$work/www/errors" "$work/server"
cp "$1" "$work/bin/scrivlet"
echo "beside the program" >"$work/bin/scrivlet-secret.txt"
cp -r "$web_tests_root/deploy/www/." "$work/www/"
rm -f "$work/www/errors/"*
echo "<p>No such page here.</p>" >"$work/www/errors/status-404.html"
chmod -R a+rX "$work/bin" "$work/www"
trap 'stop_lighttpd; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
start_lighttpd "$work/bin/scrivlet" "$work/server" "$work/www"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

printf 'key=Key%%3Aalice%%3A%s&data=hello' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$work/good.form"
# A form the program would refuse with a report in its log: whether that
# report appears tells whether the program ran.
printf 'key=not-a-key&data=hello' >"$work/bad.form"
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' 'a' >"$work/big.form"

# request NAME METHOD PATH [BODY_FILE]: the answer's head in $work/NAME.head,
# its body in $work/NAME.body.
request() {
  local name="$1" method="$2" path="$3" body=()
  [[ $# -lt 4 ]] || body=(-H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$4")
  if [[ $method == HEAD ]]; then body=(-I); else body+=(-X "$method"); fi
  curl -sS -A "$VISITOR_AGENT" -o "$work/$name.body" -D "$work/$name.head" "${body[@]}" "$BASE_URL$path"
}
status_of() { head -n1 "$work/$1.head" | cut -d' ' -f2; }
header_of() { grep -i "^$2:" "$work/$1.head" | cut -d' ' -f2- | tr -d '\r' || true; }

# name method path body expected-status
answers=(
  "page GET / - 200"
  "page_index GET /index.html - 200"
  "page_alias GET /scrivlet/ - 200"
  "page_alias_bare GET /scrivlet - 301"
  "post POST /cgi-bin/scrivlet good.form 200"
  "get GET /cgi-bin/scrivlet - 200"
  "secret GET /cgi-bin/scrivlet-secret.txt - 404"
  "below GET /cgi-bin/scrivlet/x - 404"
  "below_slash GET /cgi-bin/scrivlet/ - 404"
  "dotted GET /cgi-bin/x/../scrivlet-secret.txt - 404"
  "other GET /cgi-bin/other - 404"
  "folder GET /cgi-bin/ - 404"
  "missing GET /no-such-page - 404"
)
other_methods=(PUT PATCH DELETE OPTIONS PROPFIND TRACE HEAD)
for method in "${other_methods[@]}"; do
  answers+=("method_$method $method /cgi-bin/scrivlet bad.form 405")
done

for row in "${answers[@]}"; do
  read -r name method path body expected <<<"$row"
  if [[ $body == - ]]; then request "$name" "$method" "$path"; else request "$name" "$method" "$path" "$work/$body"; fi
  [[ "$(status_of "$name")" == "$expected" ]] || fail "$method $path: status $(status_of "$name"), not $expected"
  # Every answer: no sniffing, no referrer, no server version.
  [[ "$(header_of "$name" X-Content-Type-Options)" == nosniff ]] || fail "$method $path: no X-Content-Type-Options: nosniff"
  [[ "$(header_of "$name" Referrer-Policy)" == no-referrer ]] || fail "$method $path: no Referrer-Policy: no-referrer"
  [[ -z "$(header_of "$name" Server)" ]] || fail "$method $path: a Server header: $(header_of "$name" Server)"
  ! grep -q -F "beside the program" "$work/$name.body" || fail "$method $path: served the file beside the program"
done

# A body announced larger than 1 MiB is refused while the request head is
# read, before any module sees the request: its answer has the server's
# headers only.
request too_big POST /cgi-bin/scrivlet "$work/big.form"
[[ "$(status_of too_big)" == 413 ]] || fail "a form of 1 MiB + 1 byte: status $(status_of too_big), not 413"

# The page loads only its own files and cannot be framed.
csp="default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"
for name in page page_index page_alias; do
  [[ "$(header_of "$name" Content-Security-Policy)" == "$csp" ]] ||
    fail "$name: Content-Security-Policy is '$(header_of "$name" Content-Security-Policy)'"
  cmp -s "$work/$name.body" "$work/www/index.html" || fail "$name: not the form page"
done
[[ "$(header_of page_alias_bare Location)" == */scrivlet/ ]] || fail "/scrivlet does not lead to /scrivlet/"

# The program's answers are kept by no cache.
for name in post get; do
  [[ "$(header_of "$name" Cache-Control)" == no-store ]] || fail "$name: no Cache-Control: no-store"
done
[[ "$(tail -n1 "$work/post.body")" == __OK__ ]] || fail "post: no __OK__ line"
[[ "$(cat "$work/get.body")" == "GET method not yet implemented" ]] || fail "get: $(cat "$work/get.body")"

# Other methods: 405 naming the allowed ones, and the program never ran
# (it would have reported the bad key in its log).
for method in "${other_methods[@]}"; do
  [[ "$(header_of "method_$method" Allow)" == "GET, POST" ]] || fail "$method: Allow is '$(header_of "method_$method" Allow)'"
  ! grep -q "__OK__" "$work/method_$method.body" || fail "$method: the program answered"
done
! grep -q "'key' parameter" "$CGI_STDERR_LOG" || fail "the program ran for a method other than GET and POST"

# Error pages come from the page folder; without one, the server's own.
cmp -s "$work/missing.body" "$work/www/errors/status-404.html" || fail "404 is not errors/status-404.html"
cmp -s "$work/secret.body" "$work/www/errors/status-404.html" || fail "404 under /cgi-bin/ is not errors/status-404.html"
grep -q "405 Method Not Allowed" "$work/method_PUT.body" || fail "405 without an error page: $(head -c 200 "$work/method_PUT.body")"
grep -q "413 Payload Too Large" "$work/too_big.body" || fail "413 without an error page: $(head -c 200 "$work/too_big.body")"

# The access log records the other requests, without who made them, and no
# request for the program: not the form, GET, the other methods (405), nor a
# form too large (413). Nor does any log hold the client's address or browser.
log_complete "$BASE_URL" "$ACCESS_LOG" || fail "the access log is not written"
grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\] "GET /no-such-page HTTP/1.1" 404 [0-9]+$' "$ACCESS_LOG" ||
  fail "the access log does not record the other requests as day, request, status and size: $(tail -n3 "$ACCESS_LOG")"
[[ -z "$(lines_for /cgi-bin/scrivlet "$ACCESS_LOG")" ]] ||
  fail "the access log records the program's URL: $(lines_for /cgi-bin/scrivlet "$ACCESS_LOG")"
[[ -z "$(traces_in "$ACCESS_LOG" "$LIGHTTPD_LOG" "$CGI_STDERR_LOG")" ]] ||
  fail "a log holds the client's address or browser: $(traces_in "$ACCESS_LOG" "$LIGHTTPD_LOG" "$CGI_STDERR_LOG")"

echo "${#answers[@]} requests checked, $failures failures"
((failures == 0))
