#include "reply/run_reply.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include "common/globals.h"
#include "crypt/message_writer.h"
#include "format/printable_text.h"
#include "format/reply_block.h"
#include "reply/bounded_file.h"
#include "reply/drop_answer.h"
#include "reply/drop_post.h"
#include "reply/kept_copy.h"
#include "reply/reply_texts.h"

namespace {

int Fail(const std::string& text) {
    std::cerr << gProgramName << ": " << text << std::endl;
    return 1;
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// What the reply text is called in a report.
std::string ReplyName(const std::string& reply) {
    return reply == "-" ? "standard input" : Quoted(reply);
}

// The drop's answer on standard output, or why there is none. The answer
// comes from whatever server the block names: its text reaches the
// terminal with control characters spelt out.
int ReportAnswer(const std::string& drop, const DropExchange& exchange) {
    if (!exchange.reached) return Fail("no answer from the drop at " + drop + ": " + exchange.error);
    const auto answer = ReadDropAnswer(exchange.body);
    if (!answer) {
        return Fail("the server at " + drop + " answered with status " + std::to_string(exchange.status) +
                    ", not as a drop answers: the reply was not stored");
    }
    if (!answer->sent || exchange.status != 200) {
        return Fail("the drop refused the reply (status " + std::to_string(exchange.status) +
                    "): " + PrintableText(answer->text));
    }
    std::cout << PrintableText(answer->text) << std::endl;
    return 0;
}

}  // namespace

int RunReply(const std::string& opened, const std::string& reply) {
    const BoundedRead openedText = ReadBounded(opened, kLargestOpenedText);
    if (!openedText.ok && !openedText.error.empty())
        return Fail("cannot read " + Quoted(opened) + ": " + openedText.error);
    if (!openedText.ok)
        return Fail(Quoted(opened) + " is larger than " + std::to_string(kLargestOpenedText) + " bytes");
    const auto block = ReadReplyBlock(openedText.bytes);
    if (!block) {
        return Fail(
            Quoted(opened) +
            " does not end with a reply block: its writer asked for no replies, or it is not an opened text");
    }
    const BoundedRead replyText = ReadBounded(reply, kLargestReplyText);
    if (!replyText.ok && !replyText.error.empty())
        return Fail("cannot read " + ReplyName(reply) + ": " + replyText.error);
    if (!replyText.ok)
        return Fail("the reply text is larger than " + std::to_string(kLargestReplyText) + " bytes");
    if (replyText.bytes.empty()) return Fail("the reply text is empty");

    std::istringstream input(replyText.bytes);
    std::ostringstream message;
    if (!WriteMessage(input, message, block->keyHex, kReplyKeyId)) return 1;
    KeptCopy copy(opened, replyText.bytes);
    if (copy.Error() != 0) {
        return Fail("cannot keep the reply's text beside " + Quoted(opened) + ": " +
                    std::strerror(copy.Error()) + "; nothing was sent");
    }
    const DropExchange exchange =
        PostToDrop(block->drop, {{"box", block->box}, {"token", block->token}, {"message", message.str()}});
    if (const int status = ReportAnswer(block->drop, exchange)) return status;
    if (const int error = copy.Keep()) {
        return Fail("the drop stored the reply, but its text could not be kept beside " + Quoted(opened) +
                    ": " + std::strerror(error));
    }
    std::cout << "Sent to " << block->drop << "; the reply's text is kept in " << copy.name() << "."
              << std::endl;
    return 0;
}
