// The conversations a recipient has opened, kept where their tools find
// them: a visitor's follow-up names its conversation by the box alone
// ("Reply-Box: <box ID>" after its text), and the reply token, the reply
// key and the drop that answer it came with the conversation's first
// message. scrivlet-open --to keeps them in the folder it saves texts to,
// in the file CONVERSATIONS_FILE there, for scrivlet-reply to answer a
// follow-up saved in the same folder.
//
// One line a conversation, its fields split by one space:
//   <box ID> <reply token> <reply key's hex> <drop's URL>
// The file holds reply tokens, which let anyone who has them store replies
// that seem to come from the recipient: it is mode 0600, written whole and
// flushed under a new name and renamed over the old, so that it is there
// whole or not at all, while the folder is locked against another run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/reply_block.h"

const char kConversationsFile[] = ".conversations";
// Far more than any number of conversations a recipient keeps.
const size_t kLargestConversationsFile = 64u << 20;

// The file's path in `folder`.
std::string ConversationsPath(const std::string& folder);

// Adds the conversation of `block` to the file in `folder`, or replaces the
// one of the same box. Returns 0, or the errno value of the failed step
// (EFBIG when the file would grow past its bound).
int KeepConversation(const std::string& folder, const ReplyBlock& block);

struct FoundConversation {
    // 0, or the errno value of the failed read (EFBIG past the bound).
    int error = 0;
    // The conversation's block (its text empty), when the file has the box.
    std::optional<ReplyBlock> block;
};

// The conversation of box `box` in the file in `folder`. A missing file
// holds no conversation.
FoundConversation FindConversation(const std::string& folder, std::string_view box);
