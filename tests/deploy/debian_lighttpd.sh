# shellcheck shell=bash
# Sourced by the tests that put Scrivlet's snippet into Debian's own lighttpd
# configuration: Debian's /etc/lighttpd/lighttpd.conf as the package ships
# it (its modules, HTTP/2, URL parsing, MIME types, its upload folder on
# disk), moved onto a loopback port with its folders in a test's own place.
#
#   write_debian_lighttpd_conf PORT DIR INCLUDE...
#       writes the configuration to standard output: the page folder is
#       DIR/html, the upload folder DIR/uploads (a folder on disk, as
#       Debian's /var/cache/lighttpd/uploads), the error log DIR/log/error.log
#       and the pid file DIR/lighttpd.pid; the include of conf-enabled gives
#       way to `include "INCLUDE"` for each INCLUDE. Fails when Debian's file
#       no longer holds a line it replaces.
#   make_debian_lighttpd_dirs DIR
#       makes those folders, the logs and uploads writable by www-data.
#   write_filled_snippet PROGRAM DIR
#       writes deploy/lighttpd-scrivlet.conf to standard output with its
#       fields filled in as the package fills them: the page deploy/www, the
#       runner deploy/cgi-runner, the program's log DIR/log/cgi-stderr.log,
#       and a drop program DIR/no-drop that is not there.

readonly debian_lighttpd_conf=/etc/lighttpd/lighttpd.conf

write_debian_lighttpd_conf() {
  local port="$1" dir="$2" includes="" include line
  shift 2
  for include in "$@"; do includes+="include \"$include\"\\n"; done
  for line in '^server.document-root ' '^server.upload-dirs ' '^server.errorlog ' '^server.pid-file ' \
    '^server.port ' '^include "/etc/lighttpd/conf-enabled/\*.conf"$'; do
    grep -q "$line" "$debian_lighttpd_conf" || {
      echo "$debian_lighttpd_conf has no line matching $line" >&2
      return 1
    }
  done
  sed -e "s|^server.document-root .*|server.document-root = \"$dir/html\"|" \
    -e "s|^server.upload-dirs .*|server.upload-dirs = (\"$dir/uploads\")|" \
    -e "s|^server.errorlog .*|server.errorlog = \"$dir/log/error.log\"|" \
    -e "s|^server.pid-file .*|server.pid-file = \"$dir/lighttpd.pid\"|" \
    -e "s|^server.port .*|server.port = $port\\nserver.bind = \"127.0.0.1\"|" \
    -e '/use-ipv6.pl/d' \
    -e "s|^include \"/etc/lighttpd/conf-enabled/\\*.conf\"$|$includes|" \
    "$debian_lighttpd_conf"
}

make_debian_lighttpd_dirs() {
  mkdir -p "$1/html" "$1/uploads" "$1/log"
  chmod 755 "$1" "$1/html"
  chown www-data:www-data "$1/uploads" "$1/log"
  chmod 750 "$1/uploads"
}

write_filled_snippet() {
  local deploy
  deploy="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../deploy" && pwd)"
  sed -e "s|@PROGRAM@|$1|g" -e "s|@WWW@|$deploy/www|g" -e "s|@CGI_RUNNER@|$deploy/cgi-runner|g" \
    -e "s|@CGI_LOG@|$2/log/cgi-stderr.log|g" \
    -e "s|@DROP_PROGRAM@|$2/no-drop|g" -e "s|@DROP_CONFIG@|$2/no-drop.conf|g" \
    "$deploy/lighttpd-scrivlet.conf"
}
