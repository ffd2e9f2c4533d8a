#!/usr/bin/env bash
# deploy/lighttpd-scrivlet.conf on its own, in a server set up like Debian's
# lighttpd (its modules, its upload folder on disk, Debian's 10-cgi.conf
# enabled, another site at /): the page at /scrivlet/, the program at
# /cgi-bin/scrivlet with its guards, and the rest of the server untouched.
#   debian_snippet_test.sh PROGRAM KEYS_DIR
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: a Debian lighttpd starts as root and runs as www-data"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
program="$(realpath "$1")"
keys="$2"
# shellcheck source=../web/lighttpd.sh
source "$here/../web/lighttpd.sh"
www="$web_tests_root/deploy/www"

work="$(mktemp -d)"
chmod 711 "$work"
mkdir -p "$work/html" "$work/uploads" "$work/server"
echo "<p>Another site</p>" >"$work/html/index.html"
chmod a+r "$work/html/index.html"
chown www-data:www-data "$work/uploads" "$work/server"
trap 'stop_lighttpd; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# What a package does with the file: fill in its fields.
sed -e "s|@PROGRAM@|$program|g" -e "s|@WWW@|$www|g" -e "s|@CGI_RUNNER@|$web_tests_root/deploy/cgi-runner|g" \
  -e "s|@DROP_PROGRAM@|$work/no-drop|g" -e "s|@DROP_CONFIG@|$work/no-drop.conf|g" \
  "$web_tests_root/deploy/lighttpd-scrivlet.conf" >"$work/50-scrivlet.conf"

write_debian_conf() {
  cat <<EOF
server.modules = ("mod_indexfile", "mod_access", "mod_alias", "mod_redirect")
server.document-root = "$work/html"
server.upload-dirs = ("$work/uploads")
server.errorlog = "$work/server/error.log"
server.pid-file = "$work/server/lighttpd.pid"
server.username = "www-data"
server.groupname = "www-data"
server.bind = "127.0.0.1"
server.port = $1
index-file.names = ("index.php", "index.html")
url.access-deny = ("~", ".inc")
static-file.exclude-extensions = (".php", ".pl", ".fcgi")
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
include "/etc/lighttpd/conf-available/10-cgi.conf"
include "$work/50-scrivlet.conf"
server.modules += ("mod_dirlisting", "mod_staticfile")
EOF
}
start_lighttpd_with write_debian_conf "$work/server"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# fetch NAME CURL_ARGS...: head in $work/NAME.head, body in $work/NAME.body.
fetch() {
  local name="$1"
  shift
  curl -sS -o "$work/$name.body" -D "$work/$name.head" "$@"
}
status_of() { head -n1 "$work/$1.head" | cut -d' ' -f2; }
has_header() { grep -qi "^$2" "$work/$1.head"; }

printf 'key=Key%%3Aalice%%3A%s&data=hello' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$work/good.form"

fetch page "$BASE_URL/scrivlet/"
[[ "$(status_of page)" == 200 ]] || fail "/scrivlet/: status $(status_of page)"
cmp -s "$work/page.body" "$www/index.html" || fail "/scrivlet/ is not the form page"
has_header page "Content-Security-Policy: default-src 'self'" || fail "/scrivlet/ has no Content-Security-Policy"

fetch other "$BASE_URL/"
[[ "$(status_of other)" == 200 ]] || fail "the other site: status $(status_of other)"
! has_header other "Content-Security-Policy" || fail "the other site got Scrivlet's headers"

fetch post --data-binary "@$work/good.form" "$BASE_URL/cgi-bin/scrivlet"
[[ "$(status_of post)" == 200 && "$(tail -n1 "$work/post.body")" == __OK__ ]] || fail "a form: status $(status_of post)"
has_header post "Cache-Control: no-store" || fail "the answer has no Cache-Control: no-store"

fetch put -X PUT --data-binary "@$work/good.form" "$BASE_URL/cgi-bin/scrivlet"
[[ "$(status_of put)" == 405 ]] || fail "PUT: status $(status_of put), not 405"

fetch below "$BASE_URL/cgi-bin/scrivlet/x"
[[ "$(status_of below)" == 404 ]] || fail "/cgi-bin/scrivlet/x: status $(status_of below), not 404"

# The server keeps other bodies in its upload folder on disk; a form for
# Scrivlet never lands there.
marker="plaintext-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
{
  printf 'key=Key%%3Aalice%%3A%s&data=' "$(tr -d '\r\n' <"$keys/rsa1024.hex")"
  head -c 900000 < <(yes "$marker")
} >"$work/big.form"
/usr/bin/python3 "$here/slow_request.py" upload "${BASE_URL##*:}" /cgi-bin/scrivlet "$work/big.form" 3 "$work/big.answer" &
client=$!
while kill -0 "$client" 2>/dev/null; do
  ! grep -rqF "$marker" "$work/uploads" || fail "the form is in the upload folder while it arrives"
  sleep 0.2
done
wait "$client"
! grep -rqF "$marker" "$work/uploads" || fail "the form is in the upload folder after the upload"
[[ "$(tail -n1 "$work/big.answer")" == __OK__ ]] || fail "the large form was not answered"

echo "Debian-style server with the snippet: $failures failures"
((failures == 0))
