// Opens one item: a message, a text or a mail that holds one, a mailbox's
// part. A mail body in quoted-printable or base64 is decoded first
// (format/mail_body.h).
#pragma once

#include <cryptopp/rsa.h>

#include <string>

#include "common/stl_string.h"
#include "open/message_reader.h"

// "Key ID: ID\nWritten: 2026-12-16T02:04:04Z\n", what -i shows.
std::string DetailsOf(const MessageContents& contents);

// Opens the first message in `input`, in place. Returns true, or false with
// the line a person reads in `reason`: the reader's own, with a hint when the
// input looks quoted-printable and was not decoded.
bool OpenItem(STLString& input, const CryptoPP::RSA::PrivateKey& key, MessageContents& contents,
              std::string& reason);
