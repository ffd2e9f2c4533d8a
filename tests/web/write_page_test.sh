#!/usr/bin/env bash
# deploy/write-page: the page it writes for the program (the host the build
# was configured with, nothing else changed), the page for a good key file
# (the browser test shows it in Chromium), the limits it takes from the
# page's contract, and its refusal of every key file it cannot use.
#   write_page_test.sh PROGRAM KEYS_DIR HOST
set -euo pipefail
program="$(realpath "$1")"
keys="$(realpath "$2")"
host="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
write_page() {
  "$root/deploy/write-page" --program "$program" "$@"
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0
fail() {
  echo "FAIL: $*" >&2
  echo "$passed passed, 1 failed"
  exit 1
}

# The page for the program: the source page with the host filled in.
write_page >"$work/open.html" 2>"$work/open.err" || fail "open: $(cat "$work/open.err")"
[[ ! -s "$work/open.err" ]] || fail "open: said $(cat "$work/open.err")"
diff "$root/deploy/www/index.html" "$work/open.html" >"$work/open.diff" || true
[[ "$(grep '^[<>]' "$work/open.diff")" == "< <meta name=\"scrivlet-host\" content=\"\">
> <meta name=\"scrivlet-host\" content=\"$host\">" ]] || fail "open: $(cat "$work/open.diff")"
passed=$((passed + 1))

# Installed, write-page stands beside a page whose host is filled in already:
# it writes the same pages from there.
mkdir "$work/installed"
cp -R "$root/deploy/www" "$work/installed/www"
cp "$root/deploy/write-page" "$work/installed/"
sed -i 's|<meta name="scrivlet-host" content="">|<meta name="scrivlet-host" content="installed.example">|' \
  "$work/installed/www/index.html"
"$work/installed/write-page" --program "$program" >"$work/installed.html" || fail "installed: status $?"
cmp "$work/open.html" "$work/installed.html" || fail "installed: another page"
"$work/installed/write-page" --program "$program" "$keys/rsa2048.hex" "Title" >"$work/installed-fixed.html"
write_page "$keys/rsa2048.hex" "Title" >"$work/source-fixed.html"
cmp "$work/source-fixed.html" "$work/installed-fixed.html" || fail "installed: another fixed page"
passed=$((passed + 1))

# Its limits are the page's contract beside it (www/contract.js).
sed -i 's/^export const SAFE_MODULUS_BITS = .*;$/export const SAFE_MODULUS_BITS = 4096;/' \
  "$work/installed/www/contract.js"
"$work/installed/write-page" --program "$program" "$keys/rsa2048.hex" "Title" >/dev/null 2>"$work/contract.err"
[[ "$(cat "$work/contract.err")" == "write-page: warning: a key of 2048 bits is no longer safe; use 4096 bits or more" ]] ||
  fail "contract: said $(cat "$work/contract.err")"
sed -i '/^export const LARGEST_MODULUS_BITS = /d' "$work/installed/www/contract.js"
status=0
"$work/installed/write-page" --program "$program" >/dev/null 2>"$work/contract.err" || status=$?
[[ "$status" == 1 && "$(cat "$work/contract.err")" == "write-page: $work/installed/www/contract.js holds no LARGEST_MODULUS_BITS" ]] ||
  fail "contract: status $status, said $(cat "$work/contract.err")"
passed=$((passed + 1))

# A good key file with CR LF line ends and an ID that needs escaping.
printf 'Key:R&D <lab>:%s\r\nsecond line\n' "$(cat "$keys/rsa2048.hex")" >"$work/good.key"
write_page --contact 'Mail it to <tips@acme.example> & "us"' "$work/good.key" 'Write to "R&D"' \
  >"$work/good.html" 2>"$work/good.err" || fail "good: $(cat "$work/good.err")"
[[ ! -s "$work/good.err" ]] || fail "good: said $(cat "$work/good.err")"
# The fingerprint of the public key taken from the private key file.
fingerprint="$(openssl pkey -in "$keys/rsa2048.pem" -pubout -outform DER | sha256sum | cut -c1-64)"
fingerprint="$(sed 's/../&:/g; s/:$//' <<<"$fingerprint")"
for expected in \
  '<title>Write to &quot;R&amp;D&quot;</title>' \
  '<h1>Write to &quot;R&amp;D&quot;</h1>' \
  '<p class="intro" id="what-to-do">Type your message in the box below, then press Encrypt. Only the recipient can read the result.</p>' \
  '<h2 id="notices-title">Before you write</h2>' \
  "<meta name=\"scrivlet-host\" content=\"$host\">" \
  '  <p id="recipient-summary">Recipient: <strong>R&amp;D &lt;lab&gt;</strong></p>' \
  "    <p>Your message is locked with the recipient's public key (RSA, 2048 bits). The key's fingerprint (SHA-256) is:</p>" \
  "    <p class=\"fingerprint\" id=\"recipient-fingerprint\">${fingerprint//:/:<wbr>}</p>" \
  '    <p id="fingerprint-where">If the recipient publishes their fingerprint, compare the two. If they differ, do not send anything from this page.</p>' \
  '  <p class="next" id="next-step">Mail it to &lt;tips@acme.example&gt; &amp; &quot;us&quot;</p>' \
  '  <label for="data">Your message</label>' \
  '  <p class="help" id="data-help">Largest text: <span id="data-room">about 1,000,000 characters</span>.</p>' \
  "  <input type=\"hidden\" id=\"key\" name=\"key\" value=\"Key:R&amp;D &lt;lab&gt;:$(cat "$keys/rsa2048.hex")\">"; do
  grep -qxF -- "$expected" "$work/good.html" || fail "good: no line $expected"
done
! grep -q '<textarea id="key"' "$work/good.html" || fail "good: the key is editable"
passed=$((passed + 1))

# "Before you write": the default advice in place of the note on short
# texts, which moves into the details; --advice FILE puts one point for each
# of its non-empty lines instead, as plain text.
advice_of() { grep '^<li class="advice">' "$1"; }
[[ "$(advice_of "$work/good.html")" == "<li class=\"advice\">Encryption hides what you write, but not that someone visited this page.</li>
<li class=\"advice\">Use a device and a network that are not your employer&#39;s: not a work computer or phone, not the office Wi-Fi.</li>
<li class=\"advice\">A private window leaves less behind on this device; close it when you are done.</li>
<li class=\"advice\">Leave out details that identify you, unless you want to be contacted.</li>" ]] ||
  fail "advice: the default reads $(advice_of "$work/good.html")"
short="$(sed -n 's|^<li id="short-text">\(.*\)</li>$|\1|p' "$root/deploy/www/index.html")"
[[ -n "$short" ]] || fail "advice: the source page has no note on short texts"
grep -qxF "<p id=\"short-text\">$short</p>" "$work/good.html" || fail "advice: the note on short texts is gone"
! grep -q '<li id="short-text">' "$work/good.html" || fail "advice: the note on short texts stays in the list"
printf 'Write from home, <not> from work & "never" the office.\r\n\n   \nUse a private window.\n' >"$work/advice.txt"
write_page --advice "$work/advice.txt" --fingerprint-where 'on <acme.example/key> & in print' \
  --contact 'Mail it to <tips@acme.example> & "us"' "$work/good.key" 'Write to "R&D"' >"$work/advised.html" ||
  fail "advice: status $?"
[[ "$(advice_of "$work/advised.html")" == "<li class=\"advice\">Write from home, &lt;not&gt; from work &amp; &quot;never&quot; the office.</li>
<li class=\"advice\">Use a private window.</li>" ]] || fail "advice: the file's reads $(advice_of "$work/advised.html")"
grep -qxF '    <p id="fingerprint-where">The recipient publishes it here: on &lt;acme.example/key&gt; &amp; in print. If the two differ, do not send anything from this page.</p>' \
  "$work/advised.html" || fail "fingerprint-where: $(grep fingerprint-where "$work/advised.html")"
# Against the page without them, nothing else changes.
diff <(grep -v -e '^<li class="advice">' -e 'id="fingerprint-where"' "$work/advised.html") \
  <(grep -v -e '^<li class="advice">' -e 'id="fingerprint-where"' "$work/good.html") >&2 ||
  fail "advice: the page differs otherwise"
passed=$((passed + 1))

# Key files it refuses, each with its reason and status 1.
openssl pkey -in "$keys/rsa1024.pem" -outform DER | od -An -tx1 | tr -d ' \n' >"$work/private.key"
printf '%s\n' "3059301306072a8648ce3d020106082a8648ce3d03010703420004367c9301d22e47de6710551cfb2ca2d7fc9b6d7ad1a5aceb8d05266542b3c7c3110633c9214c4048325781bad7866a69751fd3fe110a4d26e721ad72e592dfcf" >"$work/ec.key"
printf 'Key:alice\n' >"$work/no-colon.key"
printf '\n%s\n' "$(cat "$keys/rsa2048.hex")" >"$work/empty-line.key"
printf '%s\n' "$(cut -c1-101 "$keys/rsa2048.hex")" >"$work/odd.key"
printf '%s\n' "$(cut -c1-100 "$keys/rsa2048.hex")" >"$work/cut.key"
cp "$keys/rsa456.hex" "$work/small.key"
cp "$keys/rsa2048.pem" "$work/pem-private.key"
openssl pkey -in "$keys/rsa2048.pem" -pubout >"$work/pem.key"
while IFS='|' read -r name message; do
  status=0
  write_page "$work/$name.key" "Title" >"$work/$name.html" 2>"$work/$name.err" || status=$?
  [[ "$status" == 1 ]] || fail "$name: status $status"
  [[ "$(cat "$work/$name.err")" == "write-page: ${message//KEYFILE/$work/$name.key}" ]] ||
    fail "$name: said $(cat "$work/$name.err")"
  [[ ! -s "$work/$name.html" ]] || fail "$name: wrote a page"
done <<'EOF'
private|the key in 'KEYFILE' is not a public key
ec|the key in 'KEYFILE' is not an RSA key
no-colon|the key line in 'KEYFILE' has no ':' after its key ID
empty-line|no key found in 'KEYFILE'
odd|the key in 'KEYFILE' is not an even number of hexadecimal digits
cut|the key in 'KEYFILE' is not a public key
small|the key in 'KEYFILE' is too small (456 bits) to carry a message
pem-private|'KEYFILE' holds a private key; give the key file of its public key
pem|'KEYFILE' is a PEM file; make a key file from it first (docs/recipient.md: Key files)
missing|cannot read key file 'KEYFILE'
EOF
passed=$((passed + 1))

# A weak key is written, with a warning; without --contact the page keeps its
# sentence on sending the message by any channel.
write_page "$keys/rsa1024.hex" "Title" >"$work/weak.html" 2>"$work/weak.err"
[[ "$(cat "$work/weak.err")" == "write-page: warning: a key of 1024 bits is no longer safe; use 2048 bits or more" ]] ||
  fail "weak: said $(cat "$work/weak.err")"
grep -qxF '  <p id="recipient-summary">Recipient: <strong>not named on this page</strong></p>' "$work/weak.html" ||
  fail "weak: a bare key shows an ID"
grep -qxF "$(grep 'id="next-step"' "$root/deploy/www/index.html")" "$work/weak.html" || fail "weak: no next step"
passed=$((passed + 1))

# A drop's page: it runs the drop page's script, the form posts to the
# drop, the text alone (the key field has no name), the button reads "Send",
# the result says the message was sent and to whom, and the contact line
# stands under the button. Before the button the page says that no receipt
# will be given (the script says otherwise where it can make one, and shows
# the choice to decline it); the result holds the receipt's place, its words
# naming the days of --keep-days, and no copy of the message. Against the
# same page without --drop, nothing else changes.
write_page --drop '/drop?to=R&D' --keep-days 30 --contact 'Mail <tips@acme.example> & "us"' "$work/good.key" 'Write to "R&D"' \
  >"$work/drop.html" 2>"$work/drop.err" || fail "drop: $(cat "$work/drop.err")"
[[ ! -s "$work/drop.err" ]] || fail "drop: said $(cat "$work/drop.err")"
write_page "$work/good.key" 'Write to "R&D"' >"$work/fixed.html"
diff "$work/fixed.html" "$work/drop.html" >"$work/drop.diff" || true
cat >"$work/drop.expected" <<EXPECTED
< <script type="module" src="form.js"></script>
> <script type="module" src="drop-page.js"></script>
< <p class="intro" id="what-to-do">Type your message in the box below, then press Encrypt. Only the recipient can read the result.</p>
> <p class="intro" id="what-to-do">Type your message in the box below, then press Send. Only the recipient can read it.</p>
> <p class="replies-link" id="replies-link">Back with your receipt? <a href="replies.html">Read replies</a></p>
< <li class="advice">Leave out details that identify you, unless you want to be contacted.</li>
> <li class="advice">Leave out your name and other details that identify you. You can still hear back: keep the receipt this page gives you after sending, and read the replies with it.</li>
< <form id="form" method="post" action="/cgi-bin/scrivlet" accept-charset="UTF-8" autocomplete="off" data-body-limit="1048576">
> <form id="form" method="post" action="/drop?to=R&amp;D" data-drop="" accept-charset="UTF-8" autocomplete="off" data-body-limit="1048576">
<   <input type="hidden" id="key" name="key" value="Key:R&amp;D &lt;lab&gt;:$(cat "$keys/rsa2048.hex")">
>   <input type="hidden" id="key" value="Key:R&amp;D &lt;lab&gt;:$(cat "$keys/rsa2048.hex")">
<   <p class="help" id="data-help">Largest text: <span id="data-room">about 1,000,000 characters</span>.</p>
>   <p class="help" id="data-help">Text only: files and pictures cannot be sent here. Largest text: <span id="data-room">about 1,000,000 characters</span>.</p>
> <div class="field replies" id="replies">
>   <p class="receipt-note" id="receipt-note">No receipt will be given for this message, so you cannot read replies to it: that needs scripts, which are off in this browser.</p>
>   <label class="choice" id="no-replies-choice" hidden><input type="checkbox" id="no-replies"> I do not want replies</label>
> </div>
< <button type="submit" id="encrypt">Encrypt</button>
> <button type="submit" id="encrypt">Send</button>
> <div class="work-progress" id="work-progress" hidden>
>   <p class="work-words" id="work-words"></p>
>   <progress id="work-bar" max="100" value="0" aria-labelledby="work-words"></progress>
> </div>
> <p class="if-not-sent" id="if-not-sent">If sending fails: Mail &lt;tips@acme.example&gt; &amp; &quot;us&quot;</p>
<   <label for="message">Encrypted message</label>
>   <p class="sent" id="sent" tabindex="-1">Your message was sent. Only the recipient can read it.</p>
>   <div class="receipt-box" id="receipt-box" hidden>
>     <h2 id="receipt-title">Your receipt</h2>
>     <p class="receipt" id="receipt"></p>
>     <div class="actions"><button type="button" id="copy-receipt">Copy</button></div>
>     <ul>
>     <li id="receipt-write-down"><strong>Write it down now, on paper.</strong> This page shows it only once. Paper you keep is safer than a note on your phone or a copy left on a device that others use.</li>
>     <li id="receipt-replies">With it you can read the replies on this site for the next 30 days: <a href="replies.html">Read replies</a>.</li>
>     <li id="receipt-anyone">Anyone who has it can read the replies.</li>
>     <li id="receipt-lost">If you lose it, no one can give it to you again, not even the recipient, and the replies to this message cannot be read. You can still write a new message from this page: it starts a new conversation, with a new receipt.</li>
>     </ul>
>     <p class="copy-not-kept" id="copy-not-kept" hidden>This page could not keep a copy of your message with the replies: when you read the replies you will see only theirs.</p>
>     <details class="receipt-file" id="receipt-file">
>       <summary id="receipt-file-title">Save it as a file</summary>
>       <p id="receipt-file-warning">The file holds your receipt and the address of this site: anyone who sees it on this device learns that you wrote here, and can read the replies. Save it only on a device that no one else uses, and delete it once you no longer need the replies.</p>
>       <button type="button" id="save-receipt">Save the receipt as a file</button>
>     </details>
>     <p id="receipt-close">Once you have written it down, close this window.</p>
>   </div>
>   <p class="next" id="next-step">Nothing more to do. Close this window when you are done.</p>
<   <textarea id="message" rows="12" readonly spellcheck="false"></textarea>
>   <div class="warning" id="another-confirm" tabindex="-1" hidden>
>     <p>Have you written down your receipt? Once the form shows again, this page cannot show the receipt again.</p>
>   </div>
<     <button type="button" id="copy">Copy</button>
<     <button type="button" id="download">Download</button>
<     <button type="button" id="another">Encrypt another text</button>
>     <button type="button" id="another">Write another message</button>
<   <p class="next" id="next-step">Now send the message to the recipient by any channel (mail, a chat, a file share): only their private key opens it.</p>
EXPECTED
diff "$work/drop.expected" <(grep '^[<>]' "$work/drop.diff") >&2 || fail "drop: the page differs otherwise"
# A bare key has no ID to name; without --contact no contact line.
write_page --drop /cgi-bin/scrivlet-drop "$keys/rsa2048.hex" "Title" >"$work/drop-bare.html"
grep -qxF '  <p id="recipient-summary">Recipient: <strong>not named on this page</strong></p>' \
  "$work/drop-bare.html" || fail "drop: a bare key is named"
! grep -q 'if-not-sent' "$work/drop-bare.html" || fail "drop: a contact line without --contact"
# Without --keep-days the page names the drop's default.
grep -qF 'for the next 90 days: <a href="replies.html">' "$work/drop-bare.html" || fail "drop: not the default 90 days"
passed=$((passed + 1))

# Calls it refuses: a missing title, a contact, a drop, advice or where the
# fingerprint is published for no recipient, a drop's URL with a space or
# none, an advice file that cannot be read or holds none, a program that is
# not there or writes no message.
printf ' \n\t\n' >"$work/blank-advice.txt"
while IFS='|' read -r status message args; do
  actual=0
  eval "args=($args)"
  "$root/deploy/write-page" "${args[@]}" >"$work/call.html" 2>"$work/call.err" || actual=$?
  [[ "$actual" == "$status" && "$(cat "$work/call.err")" == "$message" ]] ||
    fail "call ${args[*]}: status $actual, $(cat "$work/call.err")"
  [[ ! -s "$work/call.html" ]] || fail "call ${args[*]}: wrote a page"
done <<EOF
2|usage: deploy/write-page [--program FILE] [--contact TEXT] [--drop URL [--keep-days DAYS]] [--advice FILE] [--fingerprint-where TEXT] [KEYFILE "TITLE"] > index.html|--program "$program" "$keys/rsa2048.hex"
2|usage: deploy/write-page [--program FILE] [--contact TEXT] [--drop URL [--keep-days DAYS]] [--advice FILE] [--fingerprint-where TEXT] [KEYFILE "TITLE"] > index.html|--colour
2|usage: deploy/write-page [--program FILE] [--contact TEXT] [--drop URL [--keep-days DAYS]] [--advice FILE] [--fingerprint-where TEXT] [KEYFILE "TITLE"] > index.html|--program "$program" --drop
1|write-page: --contact goes with a fixed recipient (KEYFILE "TITLE")|--program "$program" --contact "Mail us"
1|write-page: --drop goes with a fixed recipient (KEYFILE "TITLE")|--program "$program" --drop /cgi-bin/scrivlet-drop
1|write-page: --advice goes with a fixed recipient (KEYFILE "TITLE")|--program "$program" --advice "$work/advice.txt"
1|write-page: --fingerprint-where goes with a fixed recipient (KEYFILE "TITLE")|--program "$program" --fingerprint-where "on our site"
2|usage: deploy/write-page [--program FILE] [--contact TEXT] [--drop URL [--keep-days DAYS]] [--advice FILE] [--fingerprint-where TEXT] [KEYFILE "TITLE"] > index.html|--program "$program" --advice
1|write-page: cannot read advice file '$work/none.txt'|--program "$program" --advice "$work/none.txt" "$keys/rsa2048.hex" Title
1|write-page: the advice file '$work/blank-advice.txt' holds no advice|--program "$program" --advice "$work/blank-advice.txt" "$keys/rsa2048.hex" Title
1|write-page: --drop takes a URL without spaces: '/cgi-bin/a b'|--program "$program" --drop "/cgi-bin/a b" "$keys/rsa2048.hex" Title
1|write-page: --drop takes a URL without spaces: ''|--program "$program" --drop "" "$keys/rsa2048.hex" Title
1|write-page: --keep-days goes with a drop (--drop URL)|--program "$program" --keep-days 30 "$keys/rsa2048.hex" Title
1|write-page: --keep-days takes a number of days from 1 to 99999: '0'|--program "$program" --drop /d --keep-days 0 "$keys/rsa2048.hex" Title
1|write-page: --keep-days takes a number of days from 1 to 99999: '1e3'|--program "$program" --drop /d --keep-days 1e3 "$keys/rsa2048.hex" Title
1|write-page: --keep-days takes a number of days from 1 to 99999: '100000'|--program "$program" --drop /d --keep-days 100000 "$keys/rsa2048.hex" Title
1|write-page: cannot run the program '$work/none'|--program "$work/none"
1|write-page: '/bin/true' wrote no "Available from" line|--program /bin/true
EOF
passed=$((passed + 1))

# The drop's "Read replies" page (--replies): the page in www/ with the host,
# the title, the drop's address, the key line and the days replies are kept
# filled in, each escaped;
# refused without a drop and with the drop page's own options.
printf 'Key:Tips & "desk":%s\n' "$(cat "$keys/rsa2048.hex")" >"$work/replies.key"
write_page --replies --drop '/cgi-bin/scrivlet-drop?a=<b>&c' "$work/replies.key" 'Write <to> "us"' \
  >"$work/replies.html" 2>"$work/replies.err" || fail "replies: $(cat "$work/replies.err")"
[[ ! -s "$work/replies.err" ]] || fail "replies: said $(cat "$work/replies.err")"
diff "$root/deploy/www/replies.html" "$work/replies.html" >"$work/replies.diff" || true
[[ "$(grep '^>' "$work/replies.diff")" == "> <meta name=\"scrivlet-host\" content=\"$host\">
> <title>Read replies – Write &lt;to&gt; &quot;us&quot;</title>
> <form id=\"receipt-form\" data-drop=\"/cgi-bin/scrivlet-drop?a=&lt;b&gt;&amp;c\" autocomplete=\"off\" hidden>
>   <form id=\"write-back-form\" data-key=\"Key:Tips &amp; &quot;desk&quot;:$(cat "$keys/rsa2048.hex")\" autocomplete=\"off\">" ]] ||
  fail "replies: $(cat "$work/replies.diff")"
[[ "$(grep -c '^<' "$work/replies.diff")" == 4 ]] || fail "replies: $(cat "$work/replies.diff")"
# The days a conversation is kept, as --keep-days gives the drop's setting
# (the drop's default of 90 without it).
for row in "30|30 days" "1|1 day"; do
  IFS='|' read -r days words <<<"$row"
  write_page --replies --drop /d --keep-days "$days" "$work/replies.key" Title >"$work/replies-kept.html"
  grep -qxF "<p class=\"kept\" id=\"kept-days\">Replies are kept for $words after the last message in your conversation: each new message, yours or a reply, starts the $words again.</p>" \
    "$work/replies-kept.html" || fail "replies --keep-days $days: $(grep kept-days "$work/replies-kept.html")"
done
while IFS='|' read -r message args; do
  actual=0
  eval "args=($args)"
  write_page "${args[@]}" >"$work/call.html" 2>"$work/call.err" || actual=$?
  [[ "$actual" == 1 && "$(cat "$work/call.err")" == "$message" ]] ||
    fail "replies ${args[*]}: status $actual, $(cat "$work/call.err")"
  [[ ! -s "$work/call.html" ]] || fail "replies ${args[*]}: wrote a page"
done <<EOF
write-page: --replies goes with a fixed recipient (KEYFILE "TITLE")|--replies --drop /cgi-bin/scrivlet-drop
write-page: --replies goes with --drop URL: the page reads the replies from the drop|--replies "$keys/rsa2048.hex" Title
write-page: --contact does not go with --replies|--replies --drop /d --contact "Mail us" "$keys/rsa2048.hex" Title
write-page: --advice does not go with --replies|--advice "$work/advice.txt" --replies --drop /d "$keys/rsa2048.hex" Title
EOF
passed=$((passed + 1))

# The page that reads messages (--open): the page in www/ with its drop's
# address alone, escaped; the one address its Reply posts to.
write_page --open --drop 'https://tips.example.org/drop?a=<b>&c' >"$work/open.html" 2>"$work/open.err" ||
  fail "open: $(cat "$work/open.err")"
[[ ! -s "$work/open.err" ]] || fail "open: said $(cat "$work/open.err")"
diff "$root/deploy/www/open.html" "$work/open.html" >"$work/open.diff" || true
[[ "$(grep '^[<>]' "$work/open.diff")" == '< <meta name="scrivlet-drop" content="/cgi-bin/scrivlet-drop">
> <meta name="scrivlet-drop" content="https://tips.example.org/drop?a=&lt;b&gt;&amp;c">' ]] ||
  fail "open: $(cat "$work/open.diff")"
while IFS='|' read -r message args; do
  actual=0
  eval "args=($args)"
  write_page "${args[@]}" >"$work/call.html" 2>"$work/call.err" || actual=$?
  [[ "$actual" == 1 && "$(cat "$work/call.err")" == "$message" ]] ||
    fail "open ${args[*]}: status $actual, $(cat "$work/call.err")"
  [[ ! -s "$work/call.html" ]] || fail "open ${args[*]}: wrote a page"
done <<EOF
write-page: --open takes --drop URL and nothing else|--open
write-page: --open takes --drop URL and nothing else|--open --drop /d "$keys/rsa2048.hex" Title
write-page: --open takes --drop URL and nothing else|--open --drop /d --contact "Mail us"
write-page: --open takes --drop URL and nothing else|--open --drop /d --keep-days 9
write-page: --drop takes a URL without spaces: 'a b'|--open --drop "a b"
EOF
passed=$((passed + 1))

echo "$passed passed, 0 failed"
