#!/usr/bin/env bash
# The drop with "deliver = mail" behind the shipped lighttpd, delivering
# through Debian's postfix: an instance of its own (tests/support/postfix.sh:
# its configuration, queue and data folders bind-mounted over the system's in
# a mount namespace of this test, no network listener, local delivery only,
# to a mailbox file), started here and stopped at the end. scrivlet-open
# opens the mailbox file as it is. Sendmail failing is postfix refusing the
# server's user (authorized_submit_users), and sendmail hanging is postfix
# unable to queue it (an unwritable maildrop folder): those answers are 503
# and not counted.
#   mail_test.sh DROP SCRIVLET SCRIVLET_OPEN OPEN_MESSAGE KEYS_DIR
set -euo pipefail
# shellcheck source=../support/drop_server.sh
source "$(dirname "$0")/../support/drop_server.sh"
in_own_mount_namespace "postfix and the web server start as root" "$@"
scrivlet_open="$(realpath "$3")" open_message="$(realpath "$4")"
drop_server_init "$1" "$2" "$5"
# shellcheck source=../support/postfix.sh
source "$(dirname "$0")/../support/postfix.sh"
stop_all() {
  stop_lighttpd
  stop_postfix
  rm -rf "$WORK"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

pf="$WORK/postfix"
mailbox="$WORK/mailbox/dropbox.mbox"
start_postfix "$pf" dropbox "$mailbox"

write_settings "$SCRIVLET_DROP_CONFIG" "key = $KEY_FILE" "deliver = mail dropbox@localhost" \
  "sender = drop@drop-test.localdomain" "state = $WORK/state" "per-hour = 2" "work = off"
start_lighttpd "$WORK/bin/scrivlet" "$WORK/server"

mails_in_mailbox() { grep -c '^From drop@drop-test.localdomain ' "$mailbox" || true; }
wait_for_mails() {
  for _ in $(seq 150); do
    [[ "$(mails_in_mailbox)" -ge $1 ]] && return 0
    sleep 0.2
  done
  fail "the mailbox holds $(mails_in_mailbox) mails, not $1; postfix's log:"
  postfix_log >&2
}

text="The minutes of Tuesday's meeting are wrong."
form "data=$text" >"$WORK/data.form"
message_for "Key:alice:$HEX1024" "Written in the browser." >"$WORK/good.msg"
form message=@"$WORK/good.msg" >"$WORK/message.form"

echo "== sendmail failing: postfix refuses the server's user"
echo "authorized_submit_users = !www-data, static:anyone" >>"$pf/etc/main.cf"
post refused "$WORK/data.form" "${json[@]}"
[[ "$(status_of refused)" == 503 ]] || fail "sendmail failing: status $(status_of refused)"
[[ "$(cat "$WORK/refused.body")" == "$(json_answer false "The message could not be delivered; try again later.")" ]] ||
  fail "sendmail failing: $(cat "$WORK/refused.body")"
grep -qF "is not allowed to submit mail" "$CGI_STDERR_LOG" || fail "sendmail failing: no reason from sendmail in the log"
grep -qF "/usr/sbin/sendmail: ended with status" "$CGI_STDERR_LOG" || fail "sendmail failing: no status in the log"
sed -i '/^authorized_submit_users/d' "$pf/etc/main.cf"

echo "== sendmail hanging: postfix cannot queue the mail"
# postdrop retries a maildrop folder it cannot write for ever; the drop kills
# it with sendmail at its bound and answers before lighttpd's limit.
maildrop_mode="$(stat -c %a "$pf/spool/maildrop")"
chmod 0 "$pf/spool/maildrop"
post hung "$WORK/data.form" "${json[@]}"
chmod "$maildrop_mode" "$pf/spool/maildrop"
[[ "$(status_of hung)" == 503 ]] || fail "sendmail hanging: status $(status_of hung)"
[[ "$(cat "$WORK/hung.body")" == "$(json_answer false "The message could not be delivered; try again later.")" ]] ||
  fail "sendmail hanging: $(cat "$WORK/hung.body")"
grep -qF "/usr/sbin/sendmail: did not finish within 10 s: it was killed" "$CGI_STDERR_LOG" ||
  fail "sendmail hanging: no reason in the log"
! ps -u www-data -o stat=,comm= | grep -qE '^[^Z]\S* +postdrop$' || fail "sendmail hanging: postdrop outlived the drop"

echo "== delivered to the local mailbox (per-hour = 2: the failures were not counted)"
post data "$WORK/data.form" "${json[@]}"
[[ "$(status_of data)" == 200 ]] || fail "data: status $(status_of data)"
wait_for_mails 1
post message "$WORK/message.form" "${json[@]}"
[[ "$(status_of message)" == 200 ]] || fail "message: status $(status_of message)"
wait_for_mails 2
post third "$WORK/data.form" "${json[@]}"
[[ "$(status_of third)" == 429 ]] || fail "third: status $(status_of third), not 429"

# The mailbox file as it is: scrivlet-open finds the first message in it.
[[ "$("$scrivlet_open" -k"$PEM" "$mailbox")" == "$(padded "$text")" ]] || fail "scrivlet-open of the mailbox"
# Each mail: headers from the settings only, the message as the body.
python3 - "$mailbox" "$WORK" <<'PY' || fail "the mails are not as sent"
import mailbox, sys
mails = list(mailbox.mbox(sys.argv[1]))
assert len(mails) == 2, len(mails)
for number, mail in enumerate(mails):
    assert mail["From"] == "drop@drop-test.localdomain", mail["From"]
    assert mail["To"] == "dropbox@localhost", mail["To"]
    assert mail["Subject"] == "Encrypted message", mail["Subject"]
    assert mail["Content-Type"] == "text/plain; charset=us-ascii", mail["Content-Type"]
    assert mail["Return-Path"] == "<drop@drop-test.localdomain>", mail["Return-Path"]
    assert mail["Message-ID"].endswith("@drop-test.localdomain>"), mail["Message-ID"]
    assert mail["Date"].endswith(" +0000"), mail["Date"]
    open(f"{sys.argv[2]}/mail-{number}.msg", "wb").write(mail.get_payload(decode=False).encode())
PY
[[ "$("$open_message" "$PEM" <"$WORK/mail-0.msg")" == "$(padded "$text")" ]] || fail "open_message: the first mail"
cmp -s "$WORK/mail-1.msg" "$WORK/good.msg" || fail "the second mail's body is not the message posted"
[[ "$("$scrivlet_open" -k"$PEM" "$WORK/mail-1.msg")" == "$(padded "Written in the browser.")" ]] ||
  fail "scrivlet-open: the second mail"
[[ "$("$open_message" "$PEM" <"$WORK/mail-1.msg")" == "$(padded "Written in the browser.")" ]] ||
  fail "open_message: the second mail"
! grep -qF "$text" "$CGI_STDERR_LOG" "$pf/lib/maillog" || fail "the text reached a log"

echo "$FAILURES failures"
((FAILURES == 0))
