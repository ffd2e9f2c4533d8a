# shellcheck shell=bash
# Sourced by tests that deliver through Debian's postfix: an instance of its
# own (its configuration, queue and data folders bind-mounted over the
# system's, so the test must run in a mount namespace of its own), no
# network listener, local delivery only, mail for one alias to a mailbox
# file written as nobody.
#   start_postfix FOLDER ALIAS MAILBOX
#                  starts it, with its files under FOLDER; mail to
#                  ALIAS@localhost lands in the mbox file MAILBOX
#   stop_postfix   stops it, if it started
#   postfix_log    prints its log
postfix_folder=""

start_postfix() {
  local pf="$1" alias="$2" mailbox="$3"
  mkdir -p "$pf/spool" "$pf/lib" "$(dirname "$mailbox")"
  cp -a /etc/postfix "$pf/etc"
  cat >"$pf/etc/master.cf" <<'CF'
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
local     unix  -       n       n       -       -       local
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
CF
  cat >"$pf/etc/main.cf" <<'CF'
compatibility_level = 3.6
myhostname = drop-test.localdomain
mydomain = localdomain
mydestination = $myhostname, localhost
inet_interfaces = loopback-only
inet_protocols = ipv4
default_transport = error:local delivery only
relay_transport = error:local delivery only
alias_maps = texthash:/etc/postfix/aliases
alias_database =
maillog_file = /var/lib/postfix/maillog
CF
  echo "$alias $mailbox" >"$pf/etc/aliases"
  # Mail to a file is written as the unprivileged user (the alias table is
  # root's).
  touch "$mailbox"
  chown nobody "$mailbox" "$(dirname "$mailbox")"
  mount --bind "$pf/etc" /etc/postfix
  mount --bind "$pf/spool" /var/spool/postfix
  mount --bind "$pf/lib" /var/lib/postfix
  chown postfix "$pf/lib"
  postfix post-install create-missing >/dev/null
  postfix start >/dev/null 2>&1
  postfix_folder="$pf"
  postfix status >/dev/null 2>&1 || {
    echo "postfix did not start:" >&2
    postfix_log >&2
    return 1
  }
}

stop_postfix() {
  [[ -n $postfix_folder ]] || return 0
  postfix stop >/dev/null 2>&1 || true
  for _ in $(seq 50); do
    postfix status >/dev/null 2>&1 || break
    sleep 0.2
  done
  postfix_folder=""
}

postfix_log() {
  cat "$postfix_folder/lib/maillog"
}
