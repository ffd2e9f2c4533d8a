#include "reply/run_reply.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>

#include "common/globals.h"
#include "conversation/conversation_index.h"
#include "crypt/message_writer.h"
#include "format/printable_text.h"
#include "format/reply_block.h"
#include "posix/path_parts.h"
#include "reply/bounded_file.h"
#include "reply/drop_answer.h"
#include "reply/drop_post.h"
#include "reply/drop_url.h"
#include "reply/kept_copy.h"
#include "reply/reply_texts.h"

namespace {

// Every line may carry a file name, a URL or the drop's words: none reaches
// the terminal with its control characters or direction marks.
int Fail(const std::string& text) {
    std::cerr << gProgramName << ": " << PrintableText(text) << std::endl;
    return 1;
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// What the reply text is called in a report.
std::string ReplyName(const std::string& reply) {
    return reply == "-" ? "standard input" : Quoted(reply);
}

// The drop's answer on standard output, or why there is none. Whatever
// answers at the URL may have written it: its text reaches the terminal
// with control characters spelt out.
int ReportAnswer(const std::string& drop, const DropExchange& exchange) {
    if (!exchange.reached) return Fail("no answer from the drop at " + drop + ": " + exchange.error);
    const auto answer = ReadDropAnswer(exchange.body);
    if (!answer) {
        return Fail("the server at " + drop + " answered with status " + std::to_string(exchange.status) +
                    ", not as a drop answers: the reply was not stored");
    }
    if (!answer->sent || exchange.status != 200) {
        return Fail("the drop refused the reply (status " + std::to_string(exchange.status) +
                    "): " + answer->text);
    }
    std::cout << PrintableText(answer->text) << std::endl;
    return 0;
}

// The block that answers `bytes`, the opened text `opened`: its own, or for
// a follow-up its conversation's, as scrivlet-open --to kept it in the
// folder that holds `opened`. Returns 0, or 1 with the failure reported.
int BlockOf(const std::string& opened, const std::string& bytes, std::optional<ReplyBlock>& block) {
    block = ReadReplyBlock(bytes);
    if (block) return 0;
    const auto followUp = ReadFollowUp(bytes);
    if (!followUp) {
        return Fail(
            Quoted(opened) +
            " does not end with a reply block: its writer asked for no replies, or it is not an opened text");
    }
    const std::string folder = Folder(opened);
    const FoundConversation found = FindConversation(folder, followUp->box);
    if (found.error != 0)
        return Fail("cannot read " + Quoted(ConversationsPath(folder)) + ": " + std::strerror(found.error));
    if (!found.block) {
        return Fail(Quoted(opened) +
                    " is a follow-up in a conversation whose first message was not opened into " +
                    Quoted(folder) +
                    " with scrivlet-open --to: open that message into this folder, then reply again");
    }
    block = found.block;
    return 0;
}

}  // namespace

int RunReply(const std::string& drop, const std::string& opened, const std::string& reply) {
    const BoundedRead openedText = ReadBounded(opened, kLargestOpenedText);
    if (!openedText.ok && !openedText.error.empty())
        return Fail("cannot read " + Quoted(opened) + ": " + openedText.error);
    if (!openedText.ok)
        return Fail(Quoted(opened) + " is larger than " + std::to_string(kLargestOpenedText) + " bytes");
    std::optional<ReplyBlock> block;
    if (const int status = BlockOf(opened, openedText.bytes, block)) return status;
    if (!SameDrop(drop, block->drop)) {
        return Fail("the reply block names the drop at " + block->drop + ", not yours at " + drop +
                    ": nothing was sent");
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
    // The drop as the recipient named it, which the block names too.
    const DropExchange exchange =
        PostToDrop(drop, {{"box", block->box}, {"token", block->token}, {"message", message.str()}});
    if (const int status = ReportAnswer(drop, exchange)) return status;
    if (const int error = copy.Keep()) {
        return Fail("the drop stored the reply, but its text could not be kept beside " + Quoted(opened) +
                    ": " + std::strerror(error));
    }
    std::cout << PrintableText("Sent to " + drop + "; the reply's text is kept in " + copy.name() + ".")
              << std::endl;
    return 0;
}
