# shellcheck shell=bash disable=SC2034
# Sourced by https_test.sh: a certificate authority speaking ACME (Debian's
# pebble) and each web server with its shipped HTTPS configuration, on ports
# 80 and 443 of the loopback of the test's own network namespace. The
# servers start as root and run the programs as www-data, through
# deploy/cgi-runner (lighttpd directly, nginx and Caddy through fcgiwrap).
#
#   start_pebble DIR           pebble at https://localhost:14000/dir, its own
#                              TLS certificate in DIR; it validates http-01
#                              on port 80 and tls-alpn-01 on 443 of the
#                              name asked for. Sets ACME_DIRECTORY,
#                              ACME_CA_FILE (what checks pebble's own
#                              certificate) and PIDS.
#   write_pebble_root FILE     the root that signs what pebble issues
#   certbot_certificate NAME DIR
#                              certbot --standalone gets a certificate for
#                              NAME from pebble; sets CERT and CERT_KEY
#   start_fcgiwrap SOCKET RUNNER
#                              fcgiwrap as www-data, running RUNNER only
#   start_https_lighttpd | start_https_nginx | start_https_caddy
#                              the server for SITE_NAME, with the page folder
#                              WWW, the programs BIN/scrivlet and
#                              BIN/scrivlet-drop through BIN/cgi-runner, the
#                              drop's settings DROP_CONFIG, its logs in
#                              WORK/logs. Each sets ACCESS_LOG (empty for a
#                              server that keeps none), SERVER_LOGS (every
#                              file it logs to), BODY_DIRS (the folders it
#                              may keep request bodies in, on disk) and adds
#                              its processes to PIDS. Caddy's sets
#                              CADDY_ADMIN, its admin endpoint's socket.

deploy_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../deploy" && pwd)"
PIDS=()

wait_for() {
  local what="$1"
  shift
  for _ in $(seq 150); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "$what did not come up" >&2
  return 1
}

start_pebble() {
  local dir="$1"
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -days 1 -subj /CN=pebble-listener-ca 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$dir/pebble.key" -out "$dir/pebble.csr" \
    -subj /CN=localhost 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$dir/san"
  openssl x509 -req -in "$dir/pebble.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -out "$dir/pebble.pem" -days 1 -extfile "$dir/san" 2>/dev/null
  cat >"$dir/pebble.json" <<PEBBLE
{"pebble": {"listenAddress": "127.0.0.1:14000", "managementListenAddress": "127.0.0.1:15000",
  "certificate": "$dir/pebble.pem", "privateKey": "$dir/pebble.key",
  "httpPort": 80, "tlsPort": 443, "ocspResponderURL": "", "externalAccountBindingRequired": false}}
PEBBLE
  chmod -R a+rX "$dir"
  # No random pause before each validation, no nonce refused on purpose.
  PEBBLE_VA_NOSLEEP=1 PEBBLE_WFE_NONCEREJECT=0 pebble -config "$dir/pebble.json" >"$dir/pebble.log" 2>&1 &
  PIDS+=($!)
  ACME_DIRECTORY=https://localhost:14000/dir
  ACME_CA_FILE="$dir/ca.pem"
  wait_for pebble curl -fsS --cacert "$ACME_CA_FILE" "$ACME_DIRECTORY"
}

write_pebble_root() {
  curl -fsS --cacert "$ACME_CA_FILE" https://localhost:15000/roots/0 >"$1"
}

certbot_certificate() {
  local name="$1" dir="$2"
  REQUESTS_CA_BUNDLE="$ACME_CA_FILE" certbot certonly --standalone -n --agree-tos --register-unsafely-without-email \
    --server "$ACME_DIRECTORY" -d "$name" --config-dir "$dir" --work-dir "$dir/work" --logs-dir "$dir/logs" \
    >"$dir.out" 2>&1 || {
    cat "$dir.out" >&2
    return 1
  }
  CERT="$dir/live/$name/fullchain.pem"
  CERT_KEY="$dir/live/$name/privkey.pem"
}

start_fcgiwrap() {
  local socket="$1" runner="$2"
  install -d -o www-data -g www-data -m 750 "$(dirname "$socket")"
  # Without -f: the programs' standard error goes to fcgiwrap's, not to
  # the web server's log.
  setpriv --reuid www-data --regid www-data --init-groups sh -c 'umask 007 && exec fcgiwrap -s "unix:$1" -p "$2"' \
    fcgiwrap "$socket" "$runner" 2>>"$WORK/logs/fcgiwrap.log" &
  PIDS+=($!)
  wait_for fcgiwrap test -S "$socket"
  SERVER_LOGS+=("$WORK/logs/fcgiwrap.log")
}

# A shipped HTTPS configuration as deploy/write-server-conf writes it, every
# path the test's own.
write_server_conf() {
  local certificate=()
  [[ -z ${CERT:-} ]] || certificate=(CERT="$CERT" CERT_KEY="$CERT_KEY")
  "$deploy_dir/write-server-conf" "$1" "$SITE_NAME" "$WWW" "keeper@$SITE_NAME" PROGRAM="$BIN/scrivlet" \
    DROP_PROGRAM="$BIN/scrivlet-drop" CGI_RUNNER="$BIN/cgi-runner" DROP_CONFIG="$DROP_CONFIG" \
    FCGI_SOCKET="$WORK/fcgiwrap/socket" ACME_ROOT="$WWW" "${certificate[@]}"
}

# The fields of the lighttpd snippet.
fill_fields() {
  sed -e "s|@NAME@|$SITE_NAME|g" -e "s|@WWW@|$WWW|g" -e "s|@CGI_RUNNER@|$BIN/cgi-runner|g" \
    -e "s|@PROGRAM@|$BIN/scrivlet|g" -e "s|@DROP_PROGRAM@|$BIN/scrivlet-drop|g" \
    -e "s|@DROP_CONFIG@|$DROP_CONFIG|g" -e "s|@FCGI_SOCKET@|$WORK/fcgiwrap/socket|g" \
    -e "s|@CERT@|${CERT:-}|g" -e "s|@CERT_KEY@|${CERT_KEY:-}|g" -e "s|@ACME_ROOT@|$WWW|g" \
    -e "s|@EMAIL@|keeper@$SITE_NAME|g" -e "s|@CGI_LOG@|$WORK/logs/cgi-stderr.log|g" "$@"
}

start_https_lighttpd() {
  local server="$WORK/lighttpd"
  certbot_certificate "$SITE_NAME" "$WORK/certbot"
  # shellcheck source=debian_lighttpd.sh
  source "$(dirname "${BASH_SOURCE[0]}")/debian_lighttpd.sh"
  make_debian_lighttpd_dirs "$server"
  # Debian's site at / shows the drop's page too; its /cgi-bin/ is Debian's.
  cp -r "$WWW/." "$server/html/"
  rm -rf "$server/html/cgi-bin"
  chmod -R a+rX "$server/html"
  : >"$WORK/logs/cgi-stderr.log"
  chown www-data:www-data "$WORK/logs/cgi-stderr.log"
  fill_fields "$deploy_dir/lighttpd-scrivlet.conf" >"$WORK/50-scrivlet.conf"
  write_server_conf lighttpd >"$WORK/60-scrivlet-https.conf"
  ACCESS_LOG="$server/log/access.log"
  sed "s|\"/var/log/lighttpd/access.log\"|\"$ACCESS_LOG\"|" /etc/lighttpd/conf-available/10-accesslog.conf \
    >"$WORK/10-accesslog.conf"
  write_debian_lighttpd_conf 80 "$server" "$WORK/10-accesslog.conf" "$WORK/50-scrivlet.conf" \
    "$WORK/60-scrivlet-https.conf" >"$WORK/lighttpd.conf"
  # The whole-server lines the deploying guide adds to Debian's lighttpd.conf.
  awk '/add them to `\/etc\/lighttpd\/lighttpd.conf`:$/ { want = 1 }
    want && /^```/ { if (block) exit; block = 1; next } block' "$deploy_dir/../docs/deploying.md" >>"$WORK/lighttpd.conf"
  grep -qx 'server.tag = ""' "$WORK/lighttpd.conf" || {
    echo "the deploying guide's whole-server lines for lighttpd are gone" >&2
    return 1
  }
  lighttpd -D -f "$WORK/lighttpd.conf" >"$WORK/logs/lighttpd.out" 2>&1 &
  PIDS+=($!)
  SERVER_LOGS+=("$server/log/error.log" "$WORK/logs/cgi-stderr.log" "$WORK/logs/lighttpd.out")
  BODY_DIRS=("$server/uploads")
}

start_https_nginx() {
  certbot_certificate "$SITE_NAME" "$WORK/certbot"
  start_fcgiwrap "$WORK/fcgiwrap/socket" "$BIN/cgi-runner"
  write_server_conf nginx |
    sed -e "s|/var/log/nginx/|$WORK/logs/|g" -e "s|include fastcgi_params;|include /etc/nginx/fastcgi_params;|" \
      >"$WORK/site.conf"
  grep -q '^\s*include /etc/nginx/sites-enabled/\*;$' /etc/nginx/nginx.conf || {
    echo "Debian's nginx.conf no longer includes sites-enabled/*" >&2
    return 1
  }
  sed -e "s|^\(\s*include\) /etc/nginx/sites-enabled/\*;|\1 $WORK/site.conf;|" \
    -e "s|/var/log/nginx/|$WORK/logs/|g" -e "s|^pid .*|pid $WORK/nginx.pid;|" /etc/nginx/nginx.conf \
    >"$WORK/nginx.conf"
  nginx -c "$WORK/nginx.conf" -g 'daemon off;' >"$WORK/logs/nginx.out" 2>&1 &
  PIDS+=($!)
  ACCESS_LOG="$WORK/logs/access.log"
  SERVER_LOGS+=("$WORK/logs/error.log" "$WORK/logs/nginx.out")
  # Where Debian's nginx keeps bodies it buffers, and what it proxies.
  BODY_DIRS=(/var/lib/nginx/body /var/lib/nginx/fastcgi)
}

start_https_caddy() {
  start_fcgiwrap "$WORK/fcgiwrap/socket" "$BIN/cgi-runner"
  install -d -o caddy -g caddy -m 700 "$WORK/caddy" "$WORK/caddy-admin"
  # The shipped global options, and for the test only: pebble as the
  # certificate authority, Caddy's files and its admin socket's folder in
  # the test's folder.
  CADDY_ADMIN="$WORK/caddy-admin/socket"
  write_server_conf caddy |
    sed -e "0,/^{\$/s||{\\n\\tacme_ca $ACME_DIRECTORY\\n\\tacme_ca_root $ACME_CA_FILE\\n\\tstorage file_system $WORK/caddy/data|" \
      -e "s|unix//var/lib/caddy/admin/socket|unix/$CADDY_ADMIN|" >"$WORK/Caddyfile"
  grep -qF "admin unix/$CADDY_ADMIN" "$WORK/Caddyfile" || {
    echo "the Caddyfile's admin endpoint is not /var/lib/caddy/admin/socket" >&2
    return 1
  }
  # The caddy user binds ports 80 and 443, as Debian's service lets it.
  sysctl -qw net.ipv4.ip_unprivileged_port_start=80
  HOME="$WORK/caddy" XDG_CONFIG_HOME="$WORK/caddy" XDG_DATA_HOME="$WORK/caddy" \
    setpriv --reuid caddy --regid caddy --init-groups caddy run --adapter caddyfile --config "$WORK/Caddyfile" \
    >"$WORK/logs/caddy.out" 2>&1 &
  PIDS+=($!)
  ACCESS_LOG=""
  SERVER_LOGS+=("$WORK/logs/caddy.out")
  BODY_DIRS=("$WORK/caddy")
}
