/*
 * Opens one item within its own buffer and turns the failures it catches into a line of text.
 * OpenItem decodes the mail body, hands the range found to OpenMessageInPlace and may add a hint
 * to the reason. On success contents.text points into input, which must then outlive contents and
 * stay unchanged.
 */
#include "open/item_opener.h"

#include <cryptopp/osrng.h>

#include <new>

#include "format/mail_body.h"
#include "format/message_error.h"
#include "format/printable_text.h"
#include "open/written_date.h"

namespace {

const char kQuotedPrintableHint[] =
    " (it looks quoted-printable, \"=3D\" standing for \"=\": open the mail saved whole, with its header "
    "lines, or the message as it was sent)";

}  // namespace

std::string DetailsOf(const MessageContents& contents) {
    // The space belongs to the ID, so a message without one shows "Key ID:" with nothing after it.
    const std::string keyId = contents.keyId.empty() ? "" : " " + PrintableText(contents.keyId);
    return "Key ID:" + keyId + "\nWritten: " + FormatUtc(contents.writtenAt) + "\n";
}

bool OpenItem(STLString& input, const CryptoPP::RSA::PrivateKey& key, MessageContents& contents,
              std::string& reason) {
    // Seen before the blocks are decoded over their characters.
    const bool looksQuoted = LooksQuotedPrintable(input.data(), input.size());
    // Stays false when DecodeMailBody itself throws, so the hint can still be added then.
    bool decoded = false;
    try {
        const MailBody body = DecodeMailBody(&input[0], input.size());
        decoded = body.decoded;
        CryptoPP::AutoSeededRandomPool rng;
        contents = OpenMessageInPlace(&input[0] + body.offset, body.size, key, rng);
        return true;
    } catch (const MessageError& e) {
        reason = e.what();
    } catch (const CryptoPP::Exception& e) {
        reason = e.what();
    } catch (const std::bad_alloc&) {
        reason = "not enough memory to hold the message";
    }
    if (!decoded && looksQuoted) reason += kQuotedPrintableHint;
    return false;
}
