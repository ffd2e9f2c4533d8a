#!/usr/bin/env bash
# The Debian package, made, checked, installed, used and purged on this
# machine: its fields and file list, lintian's verdict, the deploying guide's
# commands as written (Debian's own lighttpd service, started in a network
# namespace of its own so that its port 80 meets no other server), no form
# byte in Debian's upload folder on disk, the programs from the PATH,
# write-page from its installed place, the form served by a lighttpd of the
# test's own through the installed snippet, the drop's daily expiry (its
# systemd units checked and its command run as written), and a purge that
# leaves nothing behind.
#   tests/package/package-test.sh OPEN_MESSAGE
# Needs root. Whatever happens, the package is purged, the snippet switched
# off and the servers stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
open_message="$(realpath "$1")"
enabled_link=/etc/lighttpd/conf-enabled/50-scrivlet.conf
snippet=/etc/lighttpd/conf-available/50-scrivlet.conf
cgi_log=/var/log/lighttpd/cgi-stderr.log
debian_pid_file=/run/lighttpd.pid
programs=(scrivlet scrivlet-keygen scrivlet-open scrivlet-drop scrivlet-reply)
drop_config=/etc/scrivlet/drop.conf
drop_data=/var/lib/scrivlet
examples=(nginx-scrivlet.conf Caddyfile lighttpd-https.conf)
units_dir=/lib/systemd/system
units=(scrivlet-drop-expire.service scrivlet-drop-expire.timer)
timer_link=/etc/systemd/system/timers.target.wants/scrivlet-drop-expire.timer
timer_mask=/etc/systemd/system/scrivlet-drop-expire.timer
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

((EUID == 0)) || fail "installs a package: run as root"
if dpkg-query -W -f='${Status}' scrivlet 2>/dev/null | grep -qv '^unknown ok not-installed$'; then
  fail "scrivlet is already installed here; this test would remove it"
fi
[[ ! -e $enabled_link && ! -L $enabled_link ]] || fail "$enabled_link is there already"
if [[ -s $debian_pid_file ]] && kill -0 "$(cat "$debian_pid_file")" 2>/dev/null; then
  fail "Debian's lighttpd service runs here; this test would restart it"
fi
for kept in "$drop_data" /etc/scrivlet "$timer_link" "$timer_mask"; do
  [[ ! -e $kept ]] || fail "$kept is there already; this test would remove it"
done
cgi_log_was_there=0
if [[ -e $cgi_log ]]; then cgi_log_was_there=1; fi

work="$(mktemp -d)"
lighttpd_pid=""
stop_lighttpd() {
  if [[ -n $lighttpd_pid ]]; then
    kill "$lighttpd_pid" 2>/dev/null || true
    wait "$lighttpd_pid" 2>/dev/null || true
    lighttpd_pid=""
  fi
}
clean_up() {
  stop_lighttpd
  # Debian's service, if the deploying guide's commands left it running.
  if [[ -s $debian_pid_file ]]; then
    kill "$(cat "$debian_pid_file")" 2>/dev/null || true
  fi
  if ((!cgi_log_was_there)); then rm -f "$cgi_log"; fi
  if dpkg-query -W scrivlet >/dev/null 2>&1; then
    apt-get purge -y -q scrivlet >/dev/null 2>&1 || dpkg --purge scrivlet >/dev/null 2>&1 || true
  fi
  if [[ -L $enabled_link ]]; then rm -f "$enabled_link"; fi
  # What a purge leaves for the keeper: the test's messages and key.
  rm -rf "$drop_data" /etc/scrivlet
  rm -f "$timer_link" "$timer_mask"
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 1' INT TERM

apt_get() {
  apt-get -q -o DPkg::Lock::Timeout=300 "$@" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get $*"
  }
}

# --- the package -----------------------------------------------------------

deb="$("$root/scripts/package" 2>"$work/package.log" | tail -n1)" || {
  cat "$work/package.log" >&2
  fail "scripts/package"
}
[[ -f $deb ]] || fail "scripts/package printed '$deb', which is no file"
echo "package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  [[ "$(field "$1")" == "$2" ]] || fail "field $1 is '$(field "$1")', not '$2'"
}
expect_field Package scrivlet
expect_field Version 1.6-1
version="$(field Version)"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Suggests lighttpd
expect_field Recommends openssl
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "maintainer '$(field Maintainer)'"
description="$(field Description)"
[[ "$(head -n1 <<<"$description")" == "encrypt texts for the holder of an RSA private key" ]] ||
  fail "short description '$(head -n1 <<<"$description")'"
(($(wc -l <<<"$description") > 5)) || fail "no long description"

# Depends is what the programs load: nothing for static programs, else the
# package of every shared library they name.
dpkg-deb -x "$deb" "$work/tree"
depends="$(field Depends)"
libraries=()
for program in "${programs[@]}"; do
  binary="$work/tree/usr/bin/$program"
  for library in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
    libraries+=("$(ldd "$binary" | awk -v name="$library" '$1 == name {print $3}')")
  done
done
if ((${#libraries[@]} == 0)); then
  [[ -z $depends ]] || fail "static programs, yet Depends is '$depends'"
fi
for library in "${libraries[@]}"; do
  owner="$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(realpath "$library")")"
  owner="${owner%%:*}"
  [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
    fail "a program loads $library (package $owner), missing from Depends '$depends'"
done

dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" ./conffiles ./postinst ./prerm ./postrm
[[ "$(cat "$work/conffiles")" == "$snippet"$'\n'"$drop_config" ]] || fail "conffiles: $(cat "$work/conffiles")"

# Every file, its owner and mode: programs, the runner and write-page
# executable, all else read-only.
{
  printf '%s\n' "${snippet#/}" "${drop_config#/}" usr/libexec/scrivlet/cgi-runner usr/share/lintian/overrides/scrivlet \
    usr/share/scrivlet/write-page usr/share/scrivlet/write-drop usr/share/scrivlet/write-server-conf
  for program in "${programs[@]}"; do
    printf '%s\n' "usr/bin/$program" "usr/share/man/man1/$program.1.gz"
  done
  for doc in README.md docs/deploying.md docs/recipient.md docs/visitors.md docs/contributing.md SECURITY.md copyright changelog.Debian.gz; do
    echo "usr/share/doc/scrivlet/$doc"
  done
  printf 'usr/share/scrivlet/examples/%s\n' "${examples[@]}"
  printf '%s\n' "${units[@]/#/${units_dir#/}/}"
  (cd "$root/deploy/www" && find . -type f | sed 's|^\./|usr/share/scrivlet/www/|')
} | sort >"$work/files.expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | sort >"$work/files"
diff -u "$work/files.expected" "$work/files" || fail "the package's files differ from the list above"
dpkg-deb -c "$deb" | awk '
  function executable(path) { return path ~ /^\.\/usr\/(bin|libexec)\// || path ~ /^\.\/usr\/share\/scrivlet\/write-[a-z-]*$/ }
  $2 != "root/root" { print "owner " $2 ": " $6 }
  $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }
  $1 ~ /^-/ && executable($6) && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }
  $1 ~ /^-/ && !executable($6) && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }
' >"$work/bad-modes"
[[ ! -s $work/bad-modes ]] || fail "$(cat "$work/bad-modes")"

# The contents are the sources': the snippet is the deploy snippet with the
# installed paths, the pages are compressed copies, the runner and the form
# page are copied, the page with the build's distribution host filled in.
sed -e 's|@PROGRAM@|/usr/bin/scrivlet|g' -e 's|@WWW@|/usr/share/scrivlet/www|g' \
  -e 's|@CGI_RUNNER@|/usr/libexec/scrivlet/cgi-runner|g' -e "s|@CGI_LOG@|$cgi_log|g" \
  -e 's|@DROP_PROGRAM@|/usr/bin/scrivlet-drop|g' -e "s|@DROP_CONFIG@|$drop_config|g" \
  "$root/deploy/lighttpd-scrivlet.conf" | cmp - "$work/tree$snippet" || fail "the snippet differs"
cmp "$root/deploy/drop.conf" "$work/tree$drop_config" || fail "the drop's settings differ from deploy/drop.conf"
# The other servers' examples: the deploy files with the installed paths,
# only the site's name, its pages' folder and contact left to fill.
for example in "${examples[@]}"; do
  sed -e 's|@PROGRAM@|/usr/bin/scrivlet|g' -e 's|@DROP_PROGRAM@|/usr/bin/scrivlet-drop|g' \
    -e "s|@DROP_CONFIG@|$drop_config|g" -e 's|@CGI_RUNNER@|/usr/libexec/scrivlet/cgi-runner|g' \
    -e 's|@FCGI_SOCKET@|/run/fcgiwrap.socket|g' \
    -e 's|@ACME_ROOT@|/var/www/html|g' -e 's|@CERT@|/etc/letsencrypt/live/@NAME@/fullchain.pem|g' \
    -e 's|@CERT_KEY@|/etc/letsencrypt/live/@NAME@/privkey.pem|g' "$root/deploy/$example" |
    cmp - "$work/tree/usr/share/scrivlet/examples/$example" || fail "the example $example differs"
  left="$(grep -o '@[A-Z_]*@' "$work/tree/usr/share/scrivlet/examples/$example" | sort -u | tr '\n' ' ')"
  [[ $left == "@NAME@ " || $left == "@NAME@ @WWW@ " || $left == "@EMAIL@ @NAME@ @WWW@ " ]] ||
    fail "$example leaves $left to fill"
done
for unit in "${units[@]}"; do
  sed -e 's|@DROP_PROGRAM@|/usr/bin/scrivlet-drop|g' -e "s|@DROP_CONFIG@|$drop_config|g" "$root/deploy/$unit" |
    cmp - "$work/tree$units_dir/$unit" || fail "the unit $unit differs"
done
cmp "$root/deploy/cgi-runner" "$work/tree/usr/libexec/scrivlet/cgi-runner" || fail "the runner differs"
for script in write-page write-drop write-server-conf; do
  cmp "$root/deploy/$script" "$work/tree/usr/share/scrivlet/$script" || fail "$script differs"
done
for program in "${programs[@]}"; do
  zcat "$work/tree/usr/share/man/man1/$program.1.gz" | cmp - "$root/man/$program.1" ||
    fail "manual page $program.1 differs"
done
diff -r -x index.html "$root/deploy/www" "$work/tree/usr/share/scrivlet/www" || fail "the form page differs"
# The page carries the host the packaged program names in its messages.
"$root/deploy/write-page" --program "$work/tree/usr/bin/scrivlet" |
  cmp - "$work/tree/usr/share/scrivlet/www/index.html" || fail "the installed page is not the page for its program"
for program in "${programs[@]}"; do
  file "$work/tree/usr/bin/$program" | grep -q ', stripped$' || fail "$program is not stripped"
done

lintian --fail-on error,warning --display-info --color never "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian"
}
echo "lintian: no error, no warning"
grep -v 'running with root privileges' "$work/lintian.log" || true

# --- installed -------------------------------------------------------------

# Which of the package's paths the machine has before: those must outlive
# the purge, every other one must go.
dpkg-deb -c "$deb" | awk '{sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $6}' >"$work/paths"
while read -r path; do
  if [[ -e $path ]]; then echo "$path"; fi
done <"$work/paths" >"$work/paths.before"

# dpkg may be told to leave paths out (Docker images often drop manual pages
# and documentation with path-exclude); the last filter matching a path
# decides, in the order dpkg reads them: fragments, then dpkg.cfg.
mapfile -t dpkg_filters < <(cat /etc/dpkg/dpkg.cfg.d/[0-9a-zA-Z_-]* /etc/dpkg/dpkg.cfg 2>/dev/null |
  sed -nE 's/^(path-(exclude|include))[= ]+(.*)$/\1 \3/p')
excluded_by_dpkg() {
  local verdict=path-include filter pattern
  for filter in "${dpkg_filters[@]}"; do
    pattern="${filter#* }"
    # shellcheck disable=SC2053 # the pattern is a glob, as dpkg's
    if [[ $1 == $pattern ]]; then verdict="${filter%% *}"; fi
  done
  [[ $verdict == path-exclude ]]
}

# --- the drop guide from a clone -----------------------------------------

# Before the package is installed: the clone installs the same units.
bash "$root/tests/package/guide_drop.sh" clone "$root" "$work" || exit 1

# --- the deploying guide's commands, as written ---------------------------

# The block under "Installing the package" after scripts/package (run above),
# on this machine's architecture. They run in a network namespace of their
# own: Debian's lighttpd service binds port 80 there and meets no other
# server; the test's checks run in it too. Then the lines the deploying
# guide says to add to Debian's lighttpd.conf are added to a copy of it,
# mounted over it in a mount namespace of the test's own, and taken by a
# force-reload.
# guide_block REGEX: the first fenced block of the deploying guide after a
# line matching REGEX.
guide_block() {
  awk -v after="$1" '$0 ~ after {want = 1} want && /^```/ { if (block) exit; block = 1; next } block' "$root/docs/deploying.md"
}
guide_block '^## Installing the package$' >"$work/guide-block"
[[ "$(head -n1 "$work/guide-block")" == scripts/package ]] ||
  fail "the deploying guide's package commands do not start with scripts/package: $(cat "$work/guide-block")"
tail -n +2 "$work/guide-block" | sed "s|_amd64\.deb|_$(dpkg --print-architecture).deb|" >"$work/guide.sh"
if [[ $deb != "$root/build-package/packages/$(basename "$deb")" ]] ||
  ! grep -qF "./build-package/packages/$(basename "$deb")" "$work/guide.sh"; then
  fail "the deploying guide installs another package than $deb: $(cat "$work/guide.sh")"
fi
# apt-get's question "Do you want to continue?" is answered yes, as by the
# person at the terminal; it waits for a lock other apt runs hold.
# shellcheck disable=SC2016 # the backquotes are the deploying guide's
guide_block 'add them to `/etc/lighttpd/lighttpd.conf`:$' >"$work/guide-server-lines"
grep -qx 'server.tag = ""' "$work/guide-server-lines" ||
  fail "the deploying guide's whole-server lines hide no Server header: $(cat "$work/guide-server-lines")"
printf 'APT::Get::Assume-Yes "true";\nDPkg::Lock::Timeout "300";\n' >"$work/apt.conf"
mkdir -m 755 "$work/guide"
cat >"$work/guide/checks.sh" <<'CHECKS'
# Runs in the namespace: the deploying guide's commands, then the form through
# Debian's lighttpd on port 80, with every file its upload folder gets caught.
set -euo pipefail
root="$1" work="$2" open_message="$3" cgi_log="$4"
fail() {
  echo "FAIL (the deploying guide's commands): $*" >&2
  exit 1
}
trap 'if [[ -n ${watcher:-} ]]; then kill "$watcher" 2>/dev/null || true; fi; service lighttpd stop >/dev/null 2>&1 || true' EXIT
ip link set lo up
(cd "$root" && APT_CONFIG="$work/apt.conf" bash -eux "$work/guide.sh") >"$work/guide/out" 2>&1 ||
  fail "$(cat "$work/guide/out")"
base=http://127.0.0.1
curl -sS "$base/scrivlet/" | cmp - /usr/share/scrivlet/www/index.html || fail "/scrivlet/ is not the form page"

# The program's detail line lands in the snippet's log.
touch "$cgi_log"
before="$(stat -c %s "$cgi_log")"
[[ "$(curl -sS --data 'key=Key%3Ax%3Axyz&data=secret' "$base/cgi-bin/scrivlet")" == \
  "The public key appears to be in an invalid format." ]] || fail "a bad key is not answered with its report line"
[[ "$(tail -c +$((before + 1)) "$cgi_log")" == "/usr/bin/scrivlet: 'key' parameter does not seem to contain a public key" ]] ||
  fail "the detail line is not in $cgi_log: '$(tail -c +$((before + 1)) "$cgi_log")'"

# Forms of 960 KB, once slowly and five times at full speed (two of them over
# HTTP/2, which Debian enables): no byte of them in Debian's upload folder on
# disk, and the message opens to the text.
cd "$work/guide"
scrivlet-keygen -b 2048 -i guide guide.pem >guide.key
marker="plaintext-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
head -c 960000 < <(yes "$marker") >text
{ printf 'key=%s&data=' "$(head -n1 guide.key | sed 's/:/%3A/g')"; cat text; } >form
/usr/bin/python3 "$root/tests/deploy/upload_watch.py" "$marker" watching /var/cache/lighttpd/uploads >watched &
watcher=$!
for _ in $(seq 100); do [[ -e watching ]] || sleep 0.05; done
[[ -e watching ]] || fail "the upload folder watch did not start"
/usr/bin/python3 "$root/tests/deploy/slow_request.py" upload 80 /cgi-bin/scrivlet form 3 slow.answer
[[ "$(tail -n1 slow.answer)" == __OK__ ]] || fail "the form sent slowly is not answered"
for protocol in --http1.1 --http1.1 --http1.1 --http2-prior-knowledge --http2-prior-knowledge; do
  curl -sS "$protocol" -o fast.answer --data-binary @form "$base/cgi-bin/scrivlet"
  [[ "$(tail -n1 fast.answer)" == __OK__ ]] || fail "the form sent at full speed ($protocol) is not answered"
done
head -n -1 fast.answer | "$open_message" guide.pem | cmp - text || fail "the message does not open to the text"
kill "$watcher"
wait "$watcher" || fail "the upload folder watch failed"
watcher=""
echo "Debian's upload folder, 1 slow and 5 fast posts (2 over HTTP/2) of 960 KB: $(tail -n1 watched)"
[[ "$(tail -n1 watched)" == "files 0, with the text 0, largest 0, unread 0" ]] ||
  fail "files in /var/cache/lighttpd/uploads: $(cat watched)"

# The deploying guide's whole-server lines: the Server header goes.
curl -sS -o /dev/null -D head.stock "$base/scrivlet/"
grep -qi '^Server: lighttpd' head.stock || fail "Debian's lighttpd sends no Server header to begin with"
cat /etc/lighttpd/lighttpd.conf "$work/guide-server-lines" >lighttpd.conf
mount --bind lighttpd.conf /etc/lighttpd/lighttpd.conf
service lighttpd force-reload >reload.out 2>&1 || fail "force-reload with the deploying guide's lines: $(cat reload.out)"
for _ in $(seq 50); do
  if curl -sS -o /dev/null -D head.added "$base/scrivlet/" 2>/dev/null; then break; fi
  sleep 0.2
done
grep -q '^HTTP/1.1 200' head.added || fail "with the deploying guide's lines: $(cat head.added)"
! grep -qi '^Server:' head.added || fail "with the deploying guide's lines: $(grep -i '^Server:' head.added)"
CHECKS
unshare --net --mount bash "$work/guide/checks.sh" "$root" "$work" "$open_message" "$cgi_log" || exit 1
! { [[ -s $debian_pid_file ]] && kill -0 "$(cat "$debian_pid_file")" 2>/dev/null; } ||
  fail "Debian's lighttpd still runs after the deploying guide's checks"
lighty-disable-mod scrivlet >/dev/null
echo "the deploying guide's commands: installed, lighttpd started, the form served; no form byte on disk"
for https_server in nginx caddy lighttpd; do
  bash "$root/tests/package/guide_https.sh" "$https_server" "$root" "$work" "$open_message" || exit 1
done
bash "$root/tests/package/guide_drop.sh" package "$root" "$work" || exit 1

apt_get install -y "$deb"
while read -r path; do
  path="/$path"
  if excluded_by_dpkg "$path"; then
    [[ ! -e $path ]] || fail "$path is installed though dpkg excludes it"
    echo "note: dpkg's path-exclude leaves out $path (the package holds it)"
  else
    [[ -f $path ]] || fail "$path is not installed"
  fi
done <"$work/files"
# The drop's folders, as drop.conf's examples name them, the web server's
# user's.
for folder in state maildir; do
  [[ "$(stat -c '%U:%G %a' "$drop_data/$folder")" == "www-data:www-data 750" ]] ||
    fail "$drop_data/$folder is $(stat -c '%U:%G %a' "$drop_data/$folder" 2>&1)"
done
dpkg-query -W -f='${Conffiles}\n' scrivlet | grep -q "^ $snippet [0-9a-f]\{32\}\$" ||
  fail "$snippet is not a configuration file of the installed package"

# The drop's daily expiry: its timer enabled, its units as systemd reads
# them (the manual page they name too, unless dpkg leaves it out), and the
# service's command line run as written, as its user with its environment.
[[ -L $timer_link && "$(realpath "$timer_link")" == "$(realpath "$units_dir/scrivlet-drop-expire.timer")" ]] ||
  fail "the expiry's timer is not enabled: $(ls -l "$timer_link" 2>&1)"
man_check=--man=yes
if excluded_by_dpkg /usr/share/man/man1/scrivlet-drop.1.gz; then man_check=--man=no; fi
systemd-analyze verify "$man_check" "${units[@]/#/$units_dir/}" >"$work/verify.log" 2>&1 ||
  fail "systemd-analyze verify: $(cat "$work/verify.log")"
[[ "$(systemd-analyze calendar "$(sed -n 's/^OnCalendar=//p' "$units_dir/scrivlet-drop-expire.timer")" |
  sed -n 's/^Normalized form: //p')" == "*-*-* 00:00:00" ]] || fail "the expiry's timer is not daily"
service="$units_dir/scrivlet-drop-expire.service"
unit_value() { sed -n "s/^$1=//p" "$service"; }
[[ "$(unit_value User):$(unit_value Group)" == "www-data:www-data" ]] || fail "the expiry runs as $(unit_value User):$(unit_value Group)"
# shellcheck disable=SC2046 # the command line, split as systemd splits it
run_expiry() { runuser -u "$(unit_value User)" -g "$(unit_value Group)" -- env -i "$(unit_value Environment)" $(unit_value ExecStart); }
# The settings as shipped set up no drop: nothing to do, nothing said.
run_expiry >"$work/expiry.out" 2>&1 || fail "the expiry on the shipped settings: $(cat "$work/expiry.out")"
[[ ! -s $work/expiry.out ]] || fail "the expiry on the shipped settings said $(cat "$work/expiry.out")"
# A drop set up, its state folder as the package made it: exactly the
# conversations past keep-days go, whole.
cp -p "$drop_config" "$work/drop.conf.shipped"
printf 'key = /etc/scrivlet/drop-key.txt\ndeliver = maildir %s/maildir\nstate = %s/state\nkeep-days = 30\n' \
  "$drop_data" "$drop_data" >"$drop_config"
boxes="$drop_data/state/boxes"
install -d -o www-data -g www-data -m 750 "$boxes" "$boxes/0123456789abcdef0123456789abcde0" \
  "$boxes/0123456789abcdef0123456789abcde1"
for box in "$boxes"/*; do install -o www-data -g www-data -m 640 /dev/null "$box/read"; done
touch -d '31 days ago' "$boxes/0123456789abcdef0123456789abcde0"
touch -d '29 days ago' "$boxes/0123456789abcdef0123456789abcde1"
run_expiry >"$work/expiry.out" 2>&1 || fail "the expiry: $(cat "$work/expiry.out")"
[[ ! -s $work/expiry.out ]] || fail "the expiry said $(cat "$work/expiry.out")"
[[ "$(ls -A "$boxes")" == 0123456789abcdef0123456789abcde1 ]] || fail "the expiry left $(ls -A "$boxes")"
cp -p "$work/drop.conf.shipped" "$drop_config"
rm -r "$boxes"
echo "the daily expiry: timer enabled, units verified, its command removed the expired conversation"

for program in "${programs[@]}"; do
  [[ "$(command -v "$program")" == "/usr/bin/$program" ]] ||
    fail "$program from the PATH is '$(command -v "$program")'"
  page="/usr/share/man/man1/$program.1.gz"
  if excluded_by_dpkg "$page"; then
    echo "note: man -w $program not tried, dpkg leaves out its page"
  else
    [[ "$(man -w "$program")" == "$page" ]] || fail "man -w $program: '$(man -w "$program" 2>&1)'"
  fi
done

# A key pair made by the package's key generator, a message from its writer,
# opened by its opener and, independently, by OpenSSL.
cd "$work"
scrivlet-keygen -b 2048 -i packaged alice.pem >alice.key
printf 'Sent through the installed programs: key, writer, opener.\n' >text
scrivlet -k alice.key text message
scrivlet-open -k alice.pem message opened
cmp text opened || fail "scrivlet-open does not give back the text"
# The installed opener's maildir run, as the guides and scripts/serve print it.
mkdir -p recipient-maildir/new recipient-maildir/cur recipient-maildir/tmp
cp message recipient-maildir/new/1.R1.packaged
scrivlet-open -k alice.pem --maildir recipient-maildir --to opened-texts 2>maildir.err ||
  fail "scrivlet-open --maildir: $(cat maildir.err)"
cmp text opened-texts/*.txt || fail "scrivlet-open --maildir does not give back the text"
[[ -e recipient-maildir/cur/1.R1.packaged:2,S ]] || fail "scrivlet-open --maildir did not file the message in cur/"
"$open_message" alice.pem <message >opened.openssl || fail "OpenSSL does not open the message"
cmp text opened.openssl || fail "OpenSSL gives another text"
banner="$(head -n1 message)"
[[ "$banner" == "Scrivlet Encoder/Decoder Version: ${version%-*}" ]] ||
  fail "the package's version $version is not the program's: $banner"

# --- the form on a lighttpd ------------------------------------------------

# A lighttpd of the test's own, set up as Debian's main configuration is
# (its modules, user, MIME types and the enabled snippets) but on a free
# loopback port, with its logs and pid file in the work folder.
server="$work/server"
mkdir -p "$server/docroot" "$server/log"
chmod 755 "$work" "$server"
chown www-data:www-data "$server/log"
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port="$(free_port)"
base="http://127.0.0.1:$port"
cat >"$server/lighttpd.conf" <<CONF
server.modules = ("mod_indexfile", "mod_access", "mod_alias", "mod_redirect")
server.document-root = "$server/docroot"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$server/log/error.log"
server.pid-file = "$server/lighttpd.pid"
server.username = "www-data"
server.groupname = "www-data"
index-file.names = ("index.html")
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
include "/etc/lighttpd/conf-enabled/*.conf"
CONF

# status PATH: the HTTP status of a GET of PATH.
status() { curl -sS -o /dev/null -w '%{http_code}' "$base$1"; }
# await_status PATH CODE: waits (up to 10 s) until PATH answers CODE.
await_status() {
  for _ in $(seq 50); do
    if [[ "$(status "$1" 2>/dev/null)" == "$2" ]]; then return 0; fi
    kill -0 "$lighttpd_pid" 2>/dev/null || fail "lighttpd stopped: $(cat "$server/log/error.log" "$server/out")"
    sleep 0.2
  done
  fail "$1 does not answer $2 but $(status "$1" 2>&1)"
}
# reload: what `systemctl reload lighttpd` does, and it keeps its process.
reload() { kill -USR1 "$lighttpd_pid"; }

lighttpd -tt -f "$server/lighttpd.conf" >"$server/check" 2>&1 || fail "lighttpd -tt: $(cat "$server/check")"
lighttpd -D -f "$server/lighttpd.conf" >"$server/out" 2>&1 &
lighttpd_pid=$!
await_status /scrivlet/ 404

# Debian's own configuration takes the snippet too (checked, not started).
lighty-enable-mod scrivlet >/dev/null
[[ "$(readlink "$enabled_link")" == "../conf-available/50-scrivlet.conf" ]] || fail "lighty-enable-mod made no link"
for config in "$server/lighttpd.conf" /etc/lighttpd/lighttpd.conf; do
  lighttpd -tt -f "$config" >"$server/check" 2>&1 || fail "lighttpd -tt -f $config: $(cat "$server/check")"
done
reload
await_status /scrivlet/ 200
curl -sS "$base/scrivlet/" | cmp - /usr/share/scrivlet/www/index.html || fail "/scrivlet/ is not the form page"
for file in $(cd /usr/share/scrivlet/www && find . -type f | sed 's|^\./||'); do
  curl -sSf "$base/scrivlet/$file" | cmp - "/usr/share/scrivlet/www/$file" || fail "/scrivlet/$file is not served"
done

# The form as the page posts it, with the key text from the key generator;
# the answer is the message and __OK__, and the message opens to the text.
curl -sS -o answer -D answer.head --data-urlencode "key=$(head -n1 alice.key)" --data-urlencode "data@text" \
  "$base/cgi-bin/scrivlet"
head -n1 answer.head | grep -q '^HTTP/1.1 200 OK' || fail "POST: $(cat answer.head)"
[[ "$(tail -n1 answer)" == "__OK__" ]] || fail "POST: no __OK__ in $(cat -A answer)"
head -n -1 answer >web.message
"$open_message" alice.pem <web.message >web.opened || fail "the message from the form does not open"
cmp text web.opened || fail "the message from the form opens to another text"
scrivlet-open -k alice.pem web.message web.opened.here
cmp text web.opened.here || fail "scrivlet-open gives another text for the message from the form"
# The installed snippet guards the program as the deploy configuration does.
[[ "$(curl -sS -o /dev/null -w '%{http_code}' -X PUT --data-urlencode "data@text" "$base/cgi-bin/scrivlet")" == 405 ]] ||
  fail "a PUT to the program is not refused with 405"

# The deploying guide's page with a fixed recipient: the installed
# write-page fills in a copy of the page folder and the snippet is pointed at it (a folder of
# the test's own in place of /var/www/scrivlet, the test server's reload in
# place of the service's).
guide_block '^For a page with a fixed recipient' >fixed.block
grep -qx 'service lighttpd force-reload' fixed.block || fail "the deploying guide's fixed page takes no force-reload: $(cat fixed.block)"
grep -vx 'service lighttpd force-reload' fixed.block |
  sed -e "s|/var/www/scrivlet|$work/fixed-www|g" -e 's|org\.key|alice.key|g' >fixed.sh
bash -eu fixed.sh >fixed.out 2>&1 || fail "the deploying guide's fixed page: $(cat fixed.out)"
grep -qF "value=\"$(head -n1 alice.key)\"" "$work/fixed-www/index.html" ||
  fail "the written page does not fix the key"
reload
for _ in $(seq 50); do
  if curl -sS -o fixed.served -D fixed.head "$base/scrivlet/" 2>/dev/null && cmp -s fixed.served "$work/fixed-www/index.html"; then
    break
  fi
  sleep 0.2
done
cmp -s fixed.served "$work/fixed-www/index.html" || fail "/scrivlet/ does not serve the page with the fixed key"
grep -qi "^Content-Security-Policy: default-src 'self'" fixed.head || fail "the fixed page comes without the snippet's headers"

# --- kept, removed, purged -------------------------------------------------

# The deployer's edit of the snippet outlives a reinstall, and the snippet
# stays enabled.
echo "# kept across upgrades" >>"$snippet"
apt_get install -y --reinstall "$deb"
[[ "$(tail -n1 "$snippet")" == "# kept across upgrades" ]] || fail "a reinstall overwrote the edited snippet"
[[ -L $enabled_link ]] || fail "a reinstall switched the snippet off"

# Removal switches the snippet off, and the form leaves the server on reload;
# the edited snippet stays until the purge.
apt_get remove -y scrivlet
[[ ! -e $enabled_link && ! -L $enabled_link ]] || fail "removal left $enabled_link"
[[ "$(tail -n1 "$snippet")" == "# kept across upgrades" ]] || fail "removal took the edited snippet"
for program in "${programs[@]}"; do
  [[ ! -e /usr/bin/$program ]] || fail "removal left /usr/bin/$program"
done
reload
await_status /scrivlet/ 404
stop_lighttpd

# A purge takes the snippet and a link to it made after the removal, and the
# drop's count; it leaves the messages and a key put beside drop.conf.
lighty-enable-mod scrivlet >/dev/null
echo "a message" >"$drop_data/maildir/kept"
echo "a key" >/etc/scrivlet/drop-key.txt
apt_get purge -y scrivlet
[[ ! -e $drop_data/state ]] || fail "the purge left $drop_data/state"
[[ "$(cat "$drop_data/maildir/kept")" == "a message" ]] || fail "the purge took the messages"
[[ "$(cat /etc/scrivlet/drop-key.txt)" == "a key" ]] || fail "the purge took the key"
rm -r "$drop_data" /etc/scrivlet
[[ ! -e $enabled_link && ! -L $enabled_link ]] || fail "the purge left $enabled_link"
for link in "$timer_link" "$timer_mask"; do
  [[ ! -e $link && ! -L $link ]] || fail "the purge left $link"
done
! dpkg-query -W scrivlet >/dev/null 2>&1 || fail "dpkg still knows scrivlet: $(dpkg -s scrivlet 2>&1)"
while read -r path; do
  if grep -qxF "$path" "$work/paths.before"; then
    [[ -e $path ]] || fail "the purge removed $path, which was there before"
  else
    [[ ! -e $path && ! -L $path ]] || fail "the purge left $path"
  fi
done <"$work/paths"
echo "installed, served the form, removed and purged: nothing left"
