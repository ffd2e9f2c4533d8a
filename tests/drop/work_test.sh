#!/usr/bin/env bash
# scrivlet-drop's proof of work, run as a web server runs a CGI program:
# challenges, their checks with each refusal's exact status and text, the
# level that rises with the hour's deliveries, the separate share of posts
# without scripts, and the state folder's secret and spent challenges.
# Solutions come from the page's own solver (deploy/www/work-solver.js under
# node), so the page and the drop are shown to agree; challenges the test
# makes itself are MACed with Python's hmac, independently of the drop.
#   work_test.sh DROP SCRIVLET KEYS_DIR NODE SANITIZED
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
drop="$(realpath "$1")" node="$4" sanitized="$5"
# shellcheck source=../support/drop_env.sh
source "$here/../support/drop_env.sh"
drop_env_init "$2" "$3"
trap 'rm -rf "$WORK"' EXIT
maildir="$WORK/mail"
state="$WORK/state"
mkdir -m 700 "$state"
settings="$WORK/drop.conf"
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "per-hour = 100" \
  "work-base = 1000"

# run NAME BODY [VAR=VALUE...]: the answer in WORK/NAME.out.
run() {
  local name="$1" body="$2"
  shift 2
  printf '%s' "$body" >"$WORK/$name.form"
  local limits=()
  # A request is bounded: 256 MiB of address space and 10 s of processor.
  [[ $sanitized == ON ]] || limits=(prlimit --as=268435456 --cpu=10 --)
  env -i REQUEST_METHOD=POST CONTENT_LENGTH="${#body}" SCRIVLET_DROP_CONFIG="$settings" \
    HTTP_ACCEPT=application/json "$@" "${limits[@]}" "$drop" <"$WORK/$name.form" \
    >"$WORK/$name.out" 2>"$WORK/$name.err" || true
}
# A field of a challenge's answer, {"challenge":"TEXT","work":NUMBER}.
field_of() { body_of "$1" | sed -n "s/.*\"$2\":\"\\{0,1\\}\\([^\",}]*\\).*/\\1/p"; }
solve() { "$node" "$here/../support/solve_work.mjs" "$@"; }
delivered() { find "$maildir/new" -type f 2>/dev/null | wc -l; }
clear_mail() { rm -rf "$maildir"; }
# Challenges made here with the drop's secret, one for each "WORK EXPIRES".
made_challenge() {
  python3 - "$state/work-secret" "$@" <<'PY'
import hmac, hashlib, secrets, sys
secret = open(sys.argv[1], "rb").read()
for made in sys.argv[2:]:
    work, expires = made.split()
    body = f"{work}.{expires}.{secrets.token_hex(16)}"
    print(body + "." + hmac.new(secret, body.encode(), hashlib.sha256).hexdigest())
PY
}
# fresh NAME: a new challenge in CHALLENGE and WORK_ASKED, and its solution
# in SOLUTION.
fresh() {
  run "$1" "challenge=new"
  CHALLENGE="$(field_of "$1" challenge)" WORK_ASKED="$(field_of "$1" work)"
  SOLUTION="$(solve "$CHALLENGE" "$WORK_ASKED")"
}
# expect NAME STATUS SENT TEXT: the answer, and a delivery only when sent.
expect() {
  local name="$1" status="$2" sent="$3" text="$4"
  [[ "$(status_of "$name")" == "Status: $status" ]] || fail "$name: '$(status_of "$name")' $(body_of "$name") $(cat "$WORK/$name.err")"
  [[ "$(body_of "$name")" == "$(json_answer "$sent" "$text")" ]] || fail "$name: answer $(body_of "$name")"
  local want=0
  [[ $sent == false ]] || want=1
  [[ "$(delivered)" == "$want" ]] || fail "$name: $(delivered) delivered, not $want"
  clear_mail
}

echo "== the settings of proof of work"
p="$drop: settings file '$WORK/bad.conf': line 5: "
while IFS='|' read -r line err; do
  write_settings "$WORK/bad.conf" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "per-hour = 10" "$line"
  run "setting" "data=x" SCRIPT_NAME=x SCRIVLET_DROP_CONFIG="$WORK/bad.conf"
  [[ "$(status_of setting)" == "Status: 500 Internal Server Error" ]] || fail "'$line': $(status_of setting)"
  [[ "$(cat "$WORK/setting.err")" == "$drop: settings file '$WORK/bad.conf': $err" ]] ||
    fail "'$line': standard error $(cat "$WORK/setting.err")"
done <<EOF2
work = maybe|line 5: work must be "on" or "off"
work-base = 0|line 5: work-base must be a whole number from 1 to 1099511627776
work-base = 1099511627777|line 5: work-base must be a whole number from 1 to 1099511627776
work-rises-after = 101|line 5: work-rises-after must be a whole number from 0 to 100
work-doubles-every = 0|line 5: work-doubles-every must be a whole number from 1 to 100
per-hour-no-script = -1|line 5: per-hour-no-script must be a whole number from 0 to 100000
per-hour-no-script = 11|per-hour-no-script must not be more than per-hour (10)
EOF2

echo "== a challenge, solved by the page's solver"
fresh challenge
[[ "$(status_of challenge)" == "Status: 200 OK" ]] || fail "challenge: $(status_of challenge)"
grep -qx $'Content-Type: application/json\r' "$WORK/challenge.out" || fail "challenge: not JSON"
grep -qx $'Cache-Control: no-store\r' "$WORK/challenge.out" || fail "challenge: no Cache-Control: no-store"
[[ $CHALLENGE =~ ^1000\.([0-9]+)\.[0-9a-f]{32}\.[0-9a-f]{64}$ ]] || fail "challenge: '$CHALLENGE'"
lives=$((BASH_REMATCH[1] - $(date +%s)))
((lives > 590 && lives <= 604)) || fail "challenge: lives $lives s, not 604"
[[ $WORK_ASKED == 1000 ]] || fail "challenge: work $WORK_ASKED"
[[ "$(stat -c '%a %s' "$state/work-secret")" == "600 32" ]] || fail "secret: $(stat -c '%a %s' "$state/work-secret")"
# Asked in HTML, it is JSON all the same: only a script asks.
run challenge_html "challenge=new" HTTP_ACCEPT=text/html
[[ "$(field_of challenge_html work)" == 1000 ]] || fail "challenge_html: $(body_of challenge_html)"
first="$CHALLENGE" first_solution="$SOLUTION"
message_for "Key:alice:$HEX1024" "a message for alice" >"$WORK/good.msg"
run sent "$(form challenge="$first" work="$first_solution" message=@"$WORK/good.msg")"
cmp -s "$maildir/new/"* "$WORK/good.msg" || fail "sent: the message is not delivered as posted"
expect sent "200 OK" true "Sent."
[[ "$(stat -c %a "$state/spent-challenges")" == 600 ]] || fail "spent: mode $(stat -c %a "$state/spent-challenges")"
[[ "$(cat "$state/spent-challenges")" == "$(cut -d. -f2,3 <<<"$first" | tr . ' ')" ]] ||
  fail "spent: $(cat "$state/spent-challenges")"
# A text with its work: the drop encrypts it.
fresh text
run text_sent "challenge=$CHALLENGE&work=$SOLUTION&data=Meet+me+at+noon."
expect text_sent "200 OK" true "Sent."

echo "== refusals"
now="$(date +%s)"
fresh other
other="$CHALLENGE"
{ read -r expired; read -r low; read -r half; } < <(made_challenge "1000 $((now - 1))" "499 $((now + 600))" "500 $((now + 600))")
changed="2000.${other#*.}"
{ read -r expired_solution; read -r low_solution; read -r half_solution; read -r changed_solution; } < \
  <(solve "$expired" 1000 "$low" 499 "$half" 500 "$changed" 2000)
text_of_400="The form came without the work that this browser does against floods. Press Send again."
forged_text="The work that this browser did against floods was not for this server. Reload the page and send again."
while IFS='|' read -r name body status sent text; do
  run "$name" "$body&data=hello"
  expect "$name" "$status" "$sent" "$text"
done <<EOF2
used_twice|challenge=$first&work=$first_solution|409 Conflict|false|The work that this browser did against floods was already used for a message. Press Send again.
expired|challenge=$expired&work=$expired_solution|403 Forbidden|false|The work that this browser did against floods is too old. Press Send again.
less_work|challenge=$low&work=$low_solution|403 Forbidden|false|More messages arrived while this browser worked, so this server now asks for more work. Press Send again.
half_work|challenge=$half&work=$half_solution|200 OK|true|Sent.
changed_work|challenge=$changed&work=$changed_solution|403 Forbidden|false|$forged_text
other_secret|challenge=${other%?}$( [[ ${other: -1} == 0 ]] && echo 1 || echo 0)&work=$SOLUTION|403 Forbidden|false|$forged_text
not_a_challenge|challenge=hello&work=1|403 Forbidden|false|$forged_text
unsolved|challenge=$other&work=$(solve --not "$other" 1000)|403 Forbidden|false|The work that this browser did against floods was not finished. Press Send again.
solution_form|challenge=$other&work=0$SOLUTION|403 Forbidden|false|The work that this browser did against floods was not finished. Press Send again.
no_work|challenge=$other|400 Bad Request|false|$text_of_400
empty_work|challenge=$other&work=|400 Bad Request|false|$text_of_400
no_challenge|work=$SOLUTION|400 Bad Request|false|$text_of_400
EOF2
# The refusals spent nothing: the challenge still sends once.
run other_sent "challenge=$other&work=$SOLUTION&data=hello"
expect other_sent "200 OK" true "Sent."

echo "== the level rises with the hour's deliveries"
# per-hour 100: 10 without scripts, 90 with; the work rises after 18 (20 %)
# and doubles every 4.5 (5 %).
for row in "0|1000" "18|1000" "27|4000" "36|16000" "89|56180342"; do
  IFS='|' read -r count want <<<"$row"
  for ((i = 0; i < count; i++)); do echo "$now"; done >"$state/deliveries"
  run "level_$count" "challenge=new"
  [[ "$(field_of "level_$count" work)" == "$want" ]] || fail "level at $count: $(body_of "level_$count")"
done
# A challenge from a quieter moment is refused once the level has more
# than doubled.
for ((i = 0; i < 27; i++)); do echo "$now"; done >"$state/deliveries"
run quiet_challenge "challenge=$half&work=$half_solution&data=hello"
expect quiet_challenge "403 Forbidden" false "More messages arrived while this browser worked, so this server now asks for more work. Press Send again."

echo "== the shares of the hour"
hour_full="Too many messages have been sent here in the last hour."
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "per-hour = 10" \
  "work-base = 1000" "work-rises-after = 100"
rm -f "$state/deliveries" "$state/deliveries-no-script"
run plain_1 "data=one"
expect plain_1 "200 OK" true "Sent."
run plain_2 "data=two"
expect plain_2 "429 Too Many Requests" false "$hour_full"
# Ten challenges taken while there is room; the tenth post finds the hour
# full.
challenges=() pairs=()
for ((i = 1; i <= 10; i++)); do
  run "scripted_challenge_$i" "challenge=new"
  challenges+=("$(field_of "scripted_challenge_$i" challenge)")
  pairs+=("${challenges[i - 1]}" "$(field_of "scripted_challenge_$i" work)")
done
mapfile -t solutions < <(solve "${pairs[@]}")
for ((i = 1; i <= 9; i++)); do
  run "scripted_$i" "challenge=${challenges[i - 1]}&work=${solutions[i - 1]}&data=$i"
  expect "scripted_$i" "200 OK" true "Sent."
done
CHALLENGE="${challenges[9]}" SOLUTION="${solutions[9]}"
run scripted_10 "challenge=$CHALLENGE&work=$SOLUTION&data=10"
expect scripted_10 "429 Too Many Requests" false "$hour_full"
# A full hour hands out no challenge: no work would be taken.
run full_challenge "challenge=new"
expect full_challenge "429 Too Many Requests" false "$hour_full"
grep -q $'^Retry-After: 3[56][0-9][0-9]\r' "$WORK/full_challenge.out" || fail "full_challenge: $(grep Retry-After "$WORK/full_challenge.out")"
[[ "$(wc -l <"$state/deliveries")" == 9 && "$(wc -l <"$state/deliveries-no-script")" == 1 ]] ||
  fail "shares: $(wc -l <"$state/deliveries") with scripts, $(wc -l <"$state/deliveries-no-script") without"
# A refused post leaves its challenge unspent: it sends once there is room.
rm -f "$state/deliveries"
run scripted_later "challenge=$CHALLENGE&work=$SOLUTION&data=10"
expect scripted_later "200 OK" true "Sent."
# No share at all without scripts, and proof of work off: one count for all.
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "per-hour = 10" \
  "per-hour-no-script = 0"
run no_share "data=three"
expect no_share "429 Too Many Requests" false "$hour_full"
grep -qx $'Retry-After: 3600\r' "$WORK/no_share.out" || fail "no_share: $(grep Retry-After "$WORK/no_share.out")"
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "per-hour = 10" "work = off"
run off_challenge "challenge=new"
[[ "$(body_of off_challenge)" == '{"challenge":"","work":0}' ]] || fail "off: $(body_of off_challenge)"
rm -f "$state/deliveries"
run off_plain "data=four"
expect off_plain "200 OK" true "Sent."
run off_with_fields "challenge=x&work=1&data=five"
expect off_with_fields "200 OK" true "Sent."
[[ "$(wc -l <"$state/deliveries")" == 2 ]] || fail "off: $(wc -l <"$state/deliveries") counted, not 2"

echo "== the state folder"
write_settings "$settings" "key = $KEY_FILE" "deliver = maildir $maildir" "state = $state" "per-hour = 100" \
  "work-base = 1000"
rm -f "$state/deliveries"
# A damaged secret is refused, not replaced; a link is not followed.
head -c 31 /dev/urandom >"$state/work-secret"
run short_secret "challenge=new"
[[ "$(status_of short_secret)" == "Status: 500 Internal Server Error" ]] || fail "short secret: $(status_of short_secret)"
[[ "$(cat "$WORK/short_secret.err")" == "$drop: state folder: '$state/work-secret' is not 32 bytes long" ]] ||
  fail "short secret: $(cat "$WORK/short_secret.err")"
rm "$state/work-secret" && ln -s "$KEY_FILE" "$state/work-secret"
run linked_secret "challenge=new"
[[ "$(cat "$WORK/linked_secret.err")" == "$drop: state folder: cannot read '$state/work-secret': Too many levels of symbolic links" ]] ||
  fail "linked secret: $(cat "$WORK/linked_secret.err")"
rm "$state/work-secret"
# A new secret voids the challenges of the old one.
run new_secret "challenge=$other&work=$SOLUTION&data=x"
expect new_secret "403 Forbidden" false "$forged_text"
# Spent challenges are bounded: a file of 300,000 live lines is read up to
# 200,000, and then takes no more until the first expires.
fresh bounded
now="$(date +%s)"
python3 - "$state/spent-challenges" "$((now + 100))" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(300000):
        f.write(f"{sys.argv[2]} {i:032x}\n")
PY
run bounded "challenge=$CHALLENGE&work=$SOLUTION&data=x"
expect bounded "429 Too Many Requests" false "$hour_full"
grep -q $'^Retry-After: \(9[0-9]\|10[01]\)\r' "$WORK/bounded.out" || fail "bounded: $(grep Retry-After "$WORK/bounded.out")"
# Expired lines go at the next spend.
python3 - "$state/spent-challenges" "$((now - 1))" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(1000):
        f.write(f"{sys.argv[2]} {i:032x}\n")
PY
run expired_gone "challenge=$CHALLENGE&work=$SOLUTION&data=x"
expect expired_gone "200 OK" true "Sent."
[[ "$(wc -l <"$state/spent-challenges")" == 1 ]] || fail "expired spent lines kept: $(wc -l <"$state/spent-challenges")"

echo "$FAILURES failures"
((FAILURES == 0))
