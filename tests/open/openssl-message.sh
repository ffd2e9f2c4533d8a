#!/usr/bin/env bash
# Writes a message without the program, every block made by OpenSSL's command
# line, so that the opener is proved against a second writer:
#   openssl-message.sh PRIVATE_KEY.pem TEXT_FILE KEY_ID SECONDS [KEY_HEX IV_HEX]
# The message key goes under RSA-OAEP (SHA-1) with the public half of the
# key; the text is encrypted with plain AES-128-CBC blocks rearranged for
# ciphertext stealing; the fingerprint is `openssl dgst -md5`; the date stamp
# is AES-128-CBC with PKCS #7 padding. The message key and IV are random
# unless given in hexadecimal, so that another writer's message can be
# matched byte for byte.
set -euo pipefail
private_key=$1 text_file=$2 key_id=$3 seconds=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Base64 in lines of 72 characters, each ended by a line feed.
base64_lines() { openssl base64 -A | fold -w 72; echo; }
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
unhex() { printf "$(sed 's/../\\x&/g' <<<"$1")"; }

openssl pkey -in "$private_key" -pubout -out "$work/public.pem"
if (($# >= 6)); then
  key=$5 iv=$6
  [[ $key =~ ^[0-9a-fA-F]{32}$ && $iv =~ ^[0-9a-fA-F]{32}$ ]] || {
    echo "key and IV are 32 hexadecimal digits each" >&2
    exit 2
  }
  unhex "$key" >"$work/key"
  unhex "$iv" >"$work/iv"
else
  openssl rand -out "$work/key" 16
  openssl rand -out "$work/iv" 16
  key=$(hex "$work/key") iv=$(hex "$work/iv")
fi

cp "$text_file" "$work/text"
size=$(stat -c %s "$work/text")
if ((size < 17)); then
  printf '%*s' $((17 - size)) '' >>"$work/text"
  size=17
fi

# Ciphertext stealing from CBC: encrypt the text padded with zero bytes to
# whole blocks, exchange the last two cipher blocks and cut the final one to
# the length of the text's last, partial or whole, block.
blocks=$(((size + 15) / 16))
last=$((size - (blocks - 1) * 16))
{ cat "$work/text"; head -c $((blocks * 16 - size)) /dev/zero; } |
  openssl enc -aes-128-cbc -nopad -K "$key" -iv "$iv" >"$work/cbc"
{
  head -c $(((blocks - 2) * 16)) "$work/cbc"
  tail -c 16 "$work/cbc"
  head -c $(((blocks - 1) * 16)) "$work/cbc" | tail -c 16 | head -c "$last"
} >"$work/cts"

printf 'Scrivlet Encoder/Decoder Version: 1.6\nAvailable from openssl.example\nID:%s\n\n' "$key_id"
printf '*'
openssl pkeyutl -encrypt -pubin -inkey "$work/public.pem" -in "$work/key" \
  -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1 | base64_lines
printf '*'
base64_lines <"$work/iv"
echo '**'
base64_lines <"$work/cts"
printf '*%s\n' "$(openssl dgst -md5 -r "$work/text" | cut -c1-32 | tr a-f A-F)"
printf '*'
printf 'dt=%s,' "$seconds" | openssl enc -aes-128-cbc -K "$key" -iv "$iv" | base64_lines
echo '*'
