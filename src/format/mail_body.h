// A message that reaches the recipient inside a mail: saved from a mail
// program with its header lines, or cut from a mailbox. A mail that was
// forwarded or sent again may carry its body quoted-printable ("=3D" for
// "=", "=" at the end of a broken line) or in base64, with a
// "Content-Transfer-Encoding" header line saying so; such a body is decoded
// before the message in it is looked for. In a multipart mail, the first
// part that holds a message is, and a mail forwarded as an attachment
// (message/rfc822) is read as a mail.
#pragma once

#include <cstddef>

// Where the message is looked for in an input, after DecodeMailBody.
struct MailBody {
    size_t offset = 0;  // from the start of the input
    size_t size = 0;
    bool decoded = false;  // the body was quoted-printable or base64
};

// An input that begins with a mailbox's "From " line or a mail header line
// is a mail: its body, or the part that holds the message, is decoded in
// place when its header says so. Any other input, or a mail whose message is
// not encoded, is looked at whole, as it is.
MailBody DecodeMailBody(char* data, size_t size);

// True when the input holds what quoted-printable makes of a message's
// characters ("=3D", "=20"), which a message never holds: a mail body saved
// without the header line that says how to decode it.
bool LooksQuotedPrintable(const char* data, size_t size);
