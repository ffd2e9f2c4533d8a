#!/usr/bin/env bash
# deploy/write-lighttpd-conf run as root never acts through a link: a state
# folder another user can write is refused, and so is a log that is a
# symbolic link or has a second name; a root-only file behind such a link
# keeps its owner, mode and bytes. A state folder of root's gets its three
# logs as www-data's plain files, and a second run keeps what they hold.
#   write_conf_test.sh PROGRAM
set -euo pipefail
if ((EUID != 0)); then
  echo "skipped: the checks guard a run as root"
  exit 77
fi
here="$(cd "$(dirname "$0")" && pwd)"
script="$(realpath "$here/../../deploy/write-lighttpd-conf")"
program="$(realpath "$1")"

work="$(mktemp -d)"
chmod 711 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A root-only file that a planted link points at.
victim="$work/victim"
printf 'root only\n' >"$victim"
chmod 600 "$victim"
victim_state() { stat -c '%U:%G %a %s' "$victim"; }
victim_before="$(victim_state)"

# The setups, each a function that readies the folder $1.
writable_by_all_with_link_by_www_data() {
  mkdir -m 777 "$1"
  runuser -u www-data -- ln -s "$victim" "$1/error.log"
}
owned_by_www_data() {
  mkdir -m 755 "$1"
  chown www-data:www-data "$1"
}
writable_by_group() {
  mkdir -m 775 "$1"
}
leftover_symbolic_link() {
  mkdir -m 755 "$1"
  ln -s "$victim" "$1/access.log"
}
leftover_hard_link() {
  mkdir -m 755 "$1"
  ln "$victim" "$1/cgi-stderr.log"
}

# case: setup | the refusal after "$script: "
cases=(
  "writable_by_all_with_link_by_www_data|STATE can be written by other users than root (mode 777): make it root's alone (chmod go-w)"
  "owned_by_www_data|STATE is not a folder of root's: the logs go only into a folder that root alone can write"
  "writable_by_group|STATE can be written by other users than root (mode 775): make it root's alone (chmod go-w)"
  "leftover_symbolic_link|STATE/access.log is not a plain file (a link, or a file with more than one name): remove it"
  "leftover_hard_link|STATE/cgi-stderr.log is not a plain file (a link, or a file with more than one name): remove it"
)
for case in "${cases[@]}"; do
  setup="${case%%|*}"
  state="$work/$setup"
  expected="$script: ${case#*|}"
  expected="${expected//STATE/$state}"
  "$setup" "$state"
  status=0
  "$script" 8080 "$program" "$state" >"$work/out" 2>"$work/err" || status=$?
  ((status == 1)) || fail "$setup: status $status, not 1"
  [[ "$(cat "$work/err")" == "$expected" ]] || fail "$setup: said '$(cat "$work/err")'"
  [[ ! -s $work/out ]] || fail "$setup: wrote a configuration"
  [[ "$(victim_state)" == "$victim_before" ]] || fail "$setup: the linked file is now $(victim_state)"
done
[[ "$(cat "$victim")" == "root only" ]] || fail "the linked file's bytes changed"

# A folder of root's: the logs are made www-data's, the folder stays root's.
state="$work/state"
mkdir -m 700 "$state"
"$script" 8080 "$program" "$state" >"$work/conf" || fail "a folder of root's: status $?"
[[ "$(stat -c '%U:%G %a' "$state")" == "root:www-data 710" ]] || fail "the folder is $(stat -c '%U:%G %a' "$state")"
for log in error access cgi-stderr; do
  [[ "$(stat -c '%F %U:%G %a %h %s' "$state/$log.log")" == "regular empty file www-data:www-data 640 1 0" ]] ||
    fail "$log.log is $(stat -c '%F %U:%G %a %h %s' "$state/$log.log")"
done
grep -qxF "server.breakagelog := \"$state/cgi-stderr.log\"" "$work/conf" || fail "the program's log is not $state/cgi-stderr.log"
! grep -q '@[A-Z_]*@' "$work/conf" || fail "fields left unfilled: $(grep '@[A-Z_]*@' "$work/conf")"
lighttpd -tt -f "$work/conf" >"$work/check" 2>&1 || fail "lighttpd -tt: $(cat "$work/check")"
echo "kept" >>"$state/error.log"
"$script" 8080 "$program" "$state" >/dev/null || fail "a second run: status $?"
[[ "$(cat "$state/error.log")" == kept ]] || fail "a second run emptied error.log"

# Without a page folder the server serves the page write-page writes for the
# program, which encrypts in the browser, and never the source page.
grep -qxF "server.document-root = \"$state/www\"" "$work/conf" || fail "the page is not served from $state/www"
"$here/../../deploy/write-page" --program "$program" >"$work/written-page"
cmp -s "$state/www/index.html" "$work/written-page" || fail "$state/www/index.html is not the page write-page writes"
! cmp -s "$state/www/index.html" "$here/../../deploy/www/index.html" || fail "the source page is served"
runuser -u www-data -- test -r "$state/www/scrivlet.css" || fail "www-data cannot read the page's files"

echo "write-lighttpd-conf as root: ${#cases[@]} planted links and open folders, $failures failures"
((failures == 0))
