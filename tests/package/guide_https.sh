#!/usr/bin/env bash
# The deploying guide's "Serving over HTTPS" commands as written, for one
# server (nginx, caddy or lighttpd), on this machine with the package
# installed: in a network and mount namespace of the test's own, where
# drop.example.org is 127.0.0.1, the certificate authority is pebble (certbot
# is pointed at it by its own settings file, /etc/letsencrypt/cli.ini, in a
# folder of the test's; Caddy by a line added to its global options) and
# Debian's services start as they do on a machine of its own. No service manager runs
# here: the deploying guide's `systemctl restart caddy` gives way to what
# Debian's caddy.service runs.
# Ends with a message sent through the drop page in Chromium over HTTPS,
# delivered and opened; then undoes what the commands made.
#   guide_https.sh SERVER ROOT WORK OPEN_MESSAGE
set -euo pipefail
if [[ -z ${SCRIVLET_OWN_NETWORK:-} ]]; then
  SCRIVLET_OWN_NETWORK=1 exec unshare --net --mount bash "$0" "$@"
fi
server="$1" root="$2" work="$3/guide-$1" open_message="$4"
name=drop.example.org
fail() {
  echo "FAIL (the deploying guide's HTTPS commands, $server): $*" >&2
  exit 1
}
mkdir -m 755 "$work"
# shellcheck source=../deploy/https_servers.sh
source "$root/tests/deploy/https_servers.sh"
WORK="$work"
undo() {
  local pid
  [[ $server == caddy ]] || service "$server" stop >/dev/null 2>&1 || true
  service fcgiwrap stop >/dev/null 2>&1 || true
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf /var/www/scrivlet /etc/scrivlet/tips.key /etc/nginx/sites-available/scrivlet \
    /etc/nginx/sites-enabled/scrivlet /etc/default/fcgiwrap /etc/lighttpd/conf-available/60-scrivlet-https.conf \
    /etc/lighttpd/conf-enabled/60-scrivlet-https.conf /var/lib/scrivlet/maildir/* /var/lib/scrivlet/state/*
  if [[ -e $work/default-site ]]; then cp -P "$work/default-site" /etc/nginx/sites-enabled/default; fi
  if [[ -L /etc/lighttpd/conf-enabled/50-scrivlet.conf ]]; then lighty-disable-mod scrivlet >/dev/null; fi
  cp "$work/drop.conf" /etc/scrivlet/drop.conf
  cp "$work/Caddyfile" /etc/caddy/Caddyfile
  rm -rf /var/lib/caddy/.local/share/caddy /var/lib/caddy/.config/caddy /var/lib/caddy/admin
  sed -i 's|/var/www/scrivlet|/usr/share/scrivlet/www|g' /etc/lighttpd/conf-available/50-scrivlet.conf
}
trap undo EXIT
cp /etc/scrivlet/drop.conf "$work/drop.conf"
cp /etc/caddy/Caddyfile "$work/Caddyfile"
for kept in /var/lib/caddy/.local/share/caddy /var/lib/caddy/.config/caddy /var/lib/caddy/admin; do
  [[ ! -e $kept ]] || fail "$kept is there already; this test would remove it"
done
if [[ -e /etc/nginx/sites-enabled/default ]]; then cp -P /etc/nginx/sites-enabled/default "$work/default-site"; fi

ip link set lo up
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$name" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
# Services start as on a machine of its own, not as in a container.
printf '#!/bin/sh\nexit 0\n' >"$work/policy-rc.d"
chmod 755 "$work/policy-rc.d"
mount --bind "$work/policy-rc.d" /usr/sbin/policy-rc.d
start_pebble "$work/acme"
mkdir -p "$work/letsencrypt"
printf 'server = %s\n' "$ACME_DIRECTORY" >"$work/letsencrypt/cli.ini"
mount --bind "$work/letsencrypt" /etc/letsencrypt
export REQUESTS_CA_BUNDLE="$ACME_CA_FILE"

# guide_block REGEX: the first fenced block of the deploying guide after a
# line matching REGEX.
guide_block() {
  awk -v after="$1" '$0 ~ after {want = 1} want && /^```/ { if (block) exit; block = 1; next } block' "$root/docs/deploying.md"
}
cd "$work"
scrivlet-keygen -b 2048 -i desk tips.pem >tips.key
guide_block '^The page encrypts in the visitor.s browser only over HTTPS' |
  sed "s|_amd64\.deb|_$(dpkg --print-architecture).deb|; s|\./build-package/|$root/build-package/|" >common.sh
case $server in
  nginx)
    guide_block '^Then one server. \*\*nginx\*\*' >server.sh
    # Debian starts nginx when it installs it, with its default site.
    service nginx start >/dev/null
    ;;
  caddy)
    guide_block '^\*\*Caddy\*\*, which gets' >server.sh
    grep -qx 'systemctl restart caddy' server.sh || fail "the deploying guide's Caddy commands do not restart it"
    sed -i '/^systemctl restart caddy$/d' server.sh
    ;;
  lighttpd)
    guide_block '^\*\*lighttpd\*\*, the package' >server.sh
    ;;
esac
[[ -s common.sh && -s server.sh ]] || fail "no block in the deploying guide"
(APT_CONFIG="$3/apt.conf" bash -eux common.sh && APT_CONFIG="$3/apt.conf" bash -eux server.sh) >guide.out 2>&1 ||
  fail "$(cat guide.out)"

write_pebble_root root.pem
if [[ $server == caddy ]]; then
  # What caddy.service runs: the caddy user, allowed the low ports.
  chmod o+x "$3"
  sed -i "0,/^{\$/s||{\n\tacme_ca $ACME_DIRECTORY\n\tacme_ca_root $ACME_CA_FILE|" /etc/caddy/Caddyfile
  sysctl -qw net.ipv4.ip_unprivileged_port_start=80
  setpriv --reuid caddy --regid caddy --init-groups env HOME=/var/lib/caddy \
    caddy run --environ --config /etc/caddy/Caddyfile >caddy.out 2>&1 &
  PIDS+=($!)
fi
page=https://$name/scrivlet
wait_for "$page/" curl -fsS --cacert root.pem "$page/" -o page.html || fail "$page/ is not served over HTTPS"
cmp -s page.html /var/www/scrivlet/index.html || fail "$page/ is not the drop page"
redirect=301
[[ $server != caddy ]] || redirect=308
# A reload is graceful: a worker of the old settings may still take a
# connection for a moment after the new ones serve HTTPS.
http_answer() { curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' "http://$name/scrivlet/" 2>&1 || true; }
wait_for "the redirect to $page/" eval '[[ "$(http_answer)" == "$redirect $page/" ]]' ||
  fail "plain HTTP does not lead to $page/: $(http_answer)"

spki="$(openssl s_client -connect 127.0.0.1:443 -servername "$name" </dev/null 2>/dev/null |
  openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)"
cp tips.pem "$work/rsa2048.pem"
PYTHONPATH="$root/tests/support" /usr/bin/python3 "$root/tests/deploy/https_browser.py" "$page" "$spki" \
  /var/lib/scrivlet/maildir desk "$work" "$open_message" /usr/bin/scrivlet-open "$work/output" ||
  fail "the message sent through the page"
echo "the deploying guide's HTTPS commands for $server: certificate from pebble, page served, message sent and opened"
