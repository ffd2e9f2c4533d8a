#!/usr/bin/env bash
# deploy/lighttpd-scrivlet.conf in Debian's own lighttpd.conf whose access
# log goes to syslog (accesslog.use-syslog): no line for Scrivlet's URLs
# reaches syslog, whatever their answer, and the other site's lines still
# do. Runs in a mount namespace of its own, whose /dev (a tmpfs with the few
# devices the test needs) holds the /dev/log the test listens on.
#   syslog_test.sh PROGRAM KEYS_DIR
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: a Debian lighttpd starts as root; the test's /dev is a tmpfs mount"
  exit 77
fi
if [[ -z ${SYSLOG_TEST_NAMESPACE:-} ]]; then
  exec env SYSLOG_TEST_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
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

work="$(mktemp -d)"
chmod 711 "$work"
server="$work/server"
listener=""
trap 'stop_lighttpd; if [[ -n $listener ]]; then kill "$listener" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# A /dev of the test's own: the devices by number (nothing of the real /dev
# is mounted into it), memory for the snippet's upload folder, and /dev/log.
mount -t tmpfs -o mode=755 tmpfs /dev
for node in null:3 zero:5 full:7 random:8 urandom:9; do mknod -m 666 "/dev/${node%:*}" c 1 "${node#*:}"; done
ln -s /proc/self/fd /dev/fd
mkdir /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
syslog="$work/syslog"
/usr/bin/python3 - "$syslog" <<'PY' &
import os, socket, sys
listening = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
# Ready under its name only once the server's user (www-data) may write it.
listening.bind("/dev/log.new")
os.chmod("/dev/log.new", 0o666)
os.rename("/dev/log.new", "/dev/log")
with open(sys.argv[1], "ab", buffering=0) as log:
    while True:
        log.write(listening.recv(65536).rstrip(b"\0\n") + b"\n")
PY
listener=$!
for _ in $(seq 50); do [[ -S /dev/log ]] || sleep 0.1; done

make_debian_lighttpd_dirs "$server"
echo "<p>Another site</p>" >"$server/html/index.html"
chmod a+r "$server/html/index.html"
write_filled_snippet "$program" "$server" >"$work/50-scrivlet.conf"
printf '%s\n' 'server.modules += ("mod_accesslog")' 'accesslog.use-syslog = "enable"' >"$work/10-syslog.conf"
write_conf() {
  write_debian_lighttpd_conf "$1" "$server" /etc/lighttpd/conf-available/10-cgi.conf "$work/10-syslog.conf" \
    "$work/50-scrivlet.conf"
}
start_lighttpd_with write_conf "$server"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
printf 'key=Key%%3Aalice%%3A%s&data=hello' "$(tr -d '\r\n' <"$keys/rsa1024.hex")" >"$work/good.form"

# path method expected-status [form]
requests=(
  "/ GET 200"
  "/scrivlet/ GET 200"
  "/cgi-bin/scrivlet POST 200 good.form"
  "/cgi-bin/scrivlet PUT 405"
  "/cgi-bin/scrivlet-drop GET 405"
)
for row in "${requests[@]}"; do
  read -r path method expected form <<<"$row"
  body=()
  [[ -z $form ]] || body=(--data-binary "@$work/$form")
  status="$(curl -sS -A "$VISITOR_AGENT" -o /dev/null -w '%{http_code}' -X "$method" "${body[@]}" "$BASE_URL$path")"
  [[ $status == "$expected" ]] || fail "$method $path: status $status, not $expected"
done

log_complete "$BASE_URL" "$syslog" || fail "syslog receives no access-log line"
grep -F "$VISITOR_ADDRESS " "$syslog" | grep -F '"GET / HTTP/1.1" 200' | grep -qF "\"$VISITOR_AGENT\"" ||
  fail "the other site's requests no longer reach syslog"
for path in /scrivlet/ /cgi-bin/scrivlet /cgi-bin/scrivlet-drop; do
  [[ -z "$(lines_for "$path" "$syslog")" ]] || fail "syslog receives $path: $(lines_for "$path" "$syslog" | head -n3)"
done

echo "Debian's server logging to syslog, with the snippet: $failures failures"
((failures == 0))
