# shellcheck shell=bash
# Sourced by the drop's tests: a work folder with the drop's key, settings
# files and the forms the tests post.
#
#   drop_env_init SCRIVLET KEYS_DIR
#                  makes WORK (open to www-data), KEY_FILE (Key:alice:HEX of
#                  rsa1024), PEM (its private key), and sets SCRIVLET
#   write_settings FILE LINE...
#                  a settings file, one argument a line, readable by all
#   form NAME=VALUE... > FILE
#                  a URL-encoded form; @PATH as a value reads the file
#   message_for KEY_TEXT TEXT > FILE
#                  a message from the real writer, for the key text
#                  "Key:ID:HEX" given
#   json_answer true|false TEXT
#                  the drop's JSON answer, as the page's script reads it
#   fail TEXT      counts a failure; FAILURES holds the count
#   run NAME BODY_FILE [VAR=VALUE...]
#                  the drop ($drop, with the settings $settings) as a CGI
#                  program over the form in BODY_FILE, asking for JSON: its
#                  answer in WORK/NAME.out, standard error in WORK/NAME.err.
#                  CONTENT_LENGTH is the body's size unless given. Unless
#                  $sanitized is ON, a request is bounded: 256 MiB of
#                  address space and 10 s of processor.
#   status_of NAME, body_of NAME
#                  the status line and the body of the answer WORK/NAME.out

FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

# shellcheck disable=SC2154 # drop, settings and sanitized are the sourcing test's
run() {
  local name="$1" body="$2"
  shift 2
  local limits=()
  [[ $sanitized == ON ]] || limits=(prlimit --as=268435456 --cpu=10 --)
  env -i REQUEST_METHOD=POST CONTENT_LENGTH="$(stat -c %s "$body")" SCRIVLET_DROP_CONFIG="$settings" \
    HTTP_ACCEPT=application/json "$@" "${limits[@]}" "$drop" <"$body" >"$WORK/$name.out" 2>"$WORK/$name.err" || true
}

status_of() { head -n1 "$WORK/$1.out" | tr -d '\r'; }
body_of() { sed '1,/^\r$/d' "$WORK/$1.out"; }

drop_env_init() {
  SCRIVLET="$(realpath "$1")"
  DROP_KEYS="$(realpath "$2")"
  WORK="$(mktemp -d)"
  chmod 711 "$WORK"
  PEM="$DROP_KEYS/rsa1024.pem"
  HEX1024="$(tr -d '\r\n' <"$DROP_KEYS/rsa1024.hex")"
  HEX2048="$(tr -d '\r\n' <"$DROP_KEYS/rsa2048.hex")"
  KEY_FILE="$WORK/drop-key.txt"
  printf 'Key:alice:%s\n' "$HEX1024" >"$KEY_FILE"
  chmod 644 "$KEY_FILE"
}

write_settings() {
  local file="$1"
  shift
  printf '%s\n' "$@" >"$file"
  chmod 644 "$file"
}

form() {
  python3 - "$@" <<'PY'
import sys, urllib.parse
fields = []
for arg in sys.argv[1:]:
    name, value = arg.split("=", 1)
    if value.startswith("@"):
        value = open(value[1:], "rb").read()
    fields.append((name, value))
sys.stdout.write(urllib.parse.urlencode(fields))
PY
}

message_for() {
  local keytext="$1" text="$2" keyfile
  keyfile="$(mktemp -p "$WORK")"
  printf '%s\n' "$keytext" >"$keyfile"
  printf '%s' "$text" | "$SCRIVLET" -k "$keyfile"
  rm -f "$keyfile"
}

json_answer() {
  local text="${2//\\/\\\\}"
  text="${text//\"/\\\"}"
  printf '{"sent":%s,"text":"%s"}\n' "$1" "$text"
}

# The padded text a message opens to.
padded() {
  python3 -c 'import sys; t = sys.argv[1].encode(); sys.stdout.buffer.write(t + b" " * max(0, 17 - len(t)))' "$1"
}
