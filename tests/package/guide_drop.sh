#!/usr/bin/env bash
# The drop guide's steps 1 to 5 (docs/deploying.md, "A drop for your
# organisation") as written, on this machine, from the package (installed
# as its own section says) or from a clean clone of this source tree (its
# "From a clone" commands, then the steps with the clone's places). It runs
# in a network and mount namespace of its own, where drop.example.org is
# 127.0.0.1 and pebble is the certificate authority Caddy asks (a line added
# to its global options); no service manager runs here, so Caddy and
# fcgiwrap run as their services would, and `systemctl enable --now` only
# enables. Chromium then sends a text through the drop page with a receipt,
# the recipient opens it and answers with scrivlet-reply, and Chromium reads
# the reply with the receipt. Then it undoes what the commands made.
#   guide_drop.sh package|clone ROOT WORK
set -euo pipefail
if [[ -z ${SCRIVLET_OWN_NETWORK:-} ]]; then
  SCRIVLET_OWN_NETWORK=1 exec unshare --net --mount bash "$0" "$@"
fi
from="$1" root="$2" work="$3/guide-drop-$1"
name=drop.example.org
guide="$root/docs/deploying.md"
fail() {
  echo "FAIL (the drop guide from the $from): $*" >&2
  exit 1
}
mkdir -m 755 "$work"
# shellcheck source=../deploy/https_servers.sh
source "$root/tests/deploy/https_servers.sh"
WORK="$work"
timer_link=/etc/systemd/system/timers.target.wants/scrivlet-drop-expire.timer
for kept in /etc/scrivlet/tips.key /var/www/scrivlet /var/lib/caddy/admin /var/lib/caddy/.local/share/caddy; do
  [[ ! -e $kept ]] || fail "$kept is there already; this test would remove it"
done
installed=0
if dpkg-query -W -f='${Status}' scrivlet 2>/dev/null | grep -q '^install ok installed$'; then installed=1; fi
if [[ $from == package ]]; then
  ((installed)) || fail "the package is not installed"
  # The package's drop folders, which the steps make again: emptied after.
  for folder in /var/lib/scrivlet/state /var/lib/scrivlet/maildir; do
    [[ -z "$(ls -A "$folder")" ]] || fail "$folder holds files already; this test would remove them"
  done
else
  # The clone installs the same systemd units the package holds.
  ((!installed)) || fail "the package is installed; the clone would replace its files"
  for kept in /usr/local/share/scrivlet /var/lib/scrivlet "$timer_link"; do
    [[ ! -e $kept ]] || fail "$kept is there already; this test would remove it"
  done
fi
cp /etc/caddy/Caddyfile "$work/Caddyfile.before"
if [[ -e /etc/default/fcgiwrap ]]; then cp /etc/default/fcgiwrap "$work/fcgiwrap.before"; fi
undo() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  service fcgiwrap stop >/dev/null 2>&1 || true
  cp "$work/Caddyfile.before" /etc/caddy/Caddyfile
  rm -f /etc/default/fcgiwrap
  if [[ -e $work/fcgiwrap.before ]]; then cp "$work/fcgiwrap.before" /etc/default/fcgiwrap; fi
  rm -rf /etc/scrivlet/tips.key /var/www/scrivlet /var/lib/caddy/admin /var/lib/caddy/.local/share/caddy \
    /var/lib/caddy/.config/caddy
  find /var/lib/scrivlet/state /var/lib/scrivlet/maildir -mindepth 1 -delete 2>/dev/null || true
  if [[ $from == clone ]]; then
    rm -rf "$timer_link" /var/lib/scrivlet
    if [[ -f $work/clone/build/install_manifest.txt ]]; then xargs rm -f <"$work/clone/build/install_manifest.txt"; fi
    rm -rf /usr/local/share/scrivlet /usr/local/libexec/scrivlet /usr/local/etc/scrivlet /usr/local/share/doc/scrivlet
  elif [[ -e $work/drop.conf.before ]]; then
    cp "$work/drop.conf.before" /etc/scrivlet/drop.conf
  fi
}
trap undo EXIT

# guide_block REGEX: the first fenced block of the guide after a line
# matching REGEX, without the indent of a list item.
guide_block() {
  awk -v after="$1" '$0 ~ after { want = 1 }
    want && /^ *```/ { if (block) exit; block = 1; indent = match($0, /[^ ]/) - 1; next }
    block { print substr($0, indent + 1) }' "$guide"
}

# apt-get's question "Do you want to continue?" is answered yes, as by the
# person at the terminal; it waits for a lock other apt runs hold.
printf 'APT::Get::Assume-Yes "true";\nDPkg::Lock::Timeout "300";\n' >"$work/apt.conf"
export APT_CONFIG="$work/apt.conf"
ip link set lo up
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$name" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
printf '#!/bin/sh\nexit 0\n' >"$work/policy-rc.d"
chmod 755 "$work/policy-rc.d"
mount --bind "$work/policy-rc.d" /usr/sbin/policy-rc.d

# The steps as one script, as the deployer types them into one shell.
steps=("^1\\. \\*\\*Make a key" "^2\\. \\*\\*Write the settings" "^3\\. \\*\\*Write the pages" "^4\\. \\*\\*Serve")
: >"$work/steps.sh"
for step in "${steps[@]}"; do
  guide_block "$step" >"$work/step.sh"
  [[ -s $work/step.sh ]] || fail "no block after $step"
  cat "$work/step.sh" >>"$work/steps.sh"
done
# What a service manager does here: Caddy is started below as its service
# starts it (the steps start fcgiwrap with Debian's own script).
grep -qx 'systemctl restart caddy' "$work/steps.sh" || fail "the steps do not restart Caddy: $(cat "$work/steps.sh")"
sed -i '/^systemctl restart caddy$/d' "$work/steps.sh"
guide_block '^5\. \*\*Read what arrives' >"$work/read.sh"
[[ -s $work/read.sh ]] || fail "no block for step 5"

cd "$work"
if [[ $from == clone ]]; then
  git clone -q "$root" clone
  guide_block '^\*\*From a clone\*\*' >clone.sh
  grep -q '^cmake --install build$' clone.sh || fail "the clone's commands install nothing: $(cat clone.sh)"
  sed -i 's/^systemctl enable --now /systemctl enable /' clone.sh
  (cd clone && bash -eux ../clone.sh) >clone.out 2>&1 || fail "$(tail -n 30 clone.out)"
  [[ -L $timer_link ]] || fail "the clone's commands do not enable the daily expiry"
  # The clone's places, as the guide names them.
  sed -i -e 's|/usr/share/scrivlet/|/usr/local/share/scrivlet/|g' -e 's|/usr/libexec/scrivlet/|/usr/local/libexec/scrivlet/|g' \
    -e 's|/etc/scrivlet/drop\.conf|/usr/local/etc/scrivlet/drop.conf|g' steps.sh read.sh
else
  cp /etc/scrivlet/drop.conf drop.conf.before
fi
(bash -eux steps.sh) >steps.out 2>&1 || fail "$(tail -n 30 steps.out)"

# What caddy.service runs: the caddy user, allowed the low ports; pebble as
# the certificate authority.
start_pebble "$work/acme"
write_pebble_root root.pem
# scrivlet-reply trusts the system's certificate authorities: here, pebble's
# too.
cat /etc/ssl/certs/ca-certificates.crt root.pem >ca-certificates.crt
mount --bind ca-certificates.crt /etc/ssl/certs/ca-certificates.crt
chmod o+x "$3"
sed -i "0,/^{\$/s||{\n\tacme_ca $ACME_DIRECTORY\n\tacme_ca_root $ACME_CA_FILE|" /etc/caddy/Caddyfile
sysctl -qw net.ipv4.ip_unprivileged_port_start=80
setpriv --reuid caddy --regid caddy --init-groups env HOME=/var/lib/caddy \
  caddy run --environ --config /etc/caddy/Caddyfile >caddy.out 2>&1 &
PIDS+=($!)
page=https://$name/scrivlet
wait_for "$page/" curl -fsS --cacert root.pem "$page/" -o page.html || fail "$page/ is not served: $(tail caddy.out)"
cmp -s page.html /var/www/scrivlet/index.html || fail "$page/ is not the drop page"

spki="$(openssl s_client -connect 127.0.0.1:443 -servername "$name" </dev/null 2>/dev/null |
  openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64)"
browser() { PYTHONPATH="$root/tests/support" /usr/bin/python3 "$root/tests/package/guide_browser.py" "$@"; }
receipt="$(browser send "$page" "$spki" "$work")" || fail "the visitor's send"
(bash -eux read.sh) >read.out 2>&1 || fail "step 5: $(tail -n 30 read.out)"
opened=(opened/*)
((${#opened[@]} == 1)) || fail "step 5 opened ${#opened[@]} messages"
grep -q "^Reply-Box: " "${opened[0]}" || fail "the message carries no reply block"
printf 'Thank you: we will look into it.\n' >reply.txt
scrivlet-reply --drop "https://$name/cgi-bin/scrivlet-drop" "${opened[0]}" reply.txt >reply.out 2>&1 || fail "scrivlet-reply: $(cat reply.out)"
browser read "$page" "$spki" "$work" "$receipt" reply.txt || fail "the visitor's read of the reply"
echo "the drop guide from the $from: steps 1 to 5 as written, sent with a receipt, answered, the reply read"
