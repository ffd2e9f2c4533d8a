// The conversations scrivlet-open --to keeps for scrivlet-reply: each kept
// once, by its box, the file private and whole, and found again by the box
// a follow-up names.
#include "conversation/conversation_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "process.h"

namespace {

// Box and drop are all that vary between conversations here; token and key stay fixed, so the
// file's lines can be written out in the tests. keyLine has to carry the same hex as keyHex, since
// only the hex goes into the file and the line is rebuilt from it on finding.
ReplyBlock Conversation(const std::string& box, const std::string& drop) {
    ReplyBlock block;
    block.box = box;
    block.token = std::string(64, 'a');
    block.keyHex = "30820122AB";
    block.keyLine = "Key:reply:30820122AB";
    block.drop = drop;
    return block;
}

const std::string kFirst = std::string(32, '1');
const std::string kSecond = std::string(32, '2');
const std::string kDrop = "https://drop.example.org/cgi-bin/scrivlet-drop";

TEST(ConversationIndex, KeepsEachConversationOnceByItsBox) {
    TempDir dir;
    ASSERT_EQ(KeepConversation(dir.path(), Conversation(kFirst, kDrop)), 0);
    ASSERT_EQ(KeepConversation(dir.path(), Conversation(kSecond, kDrop)), 0);
    // The first again, opened a second time with another drop named.
    ASSERT_EQ(KeepConversation(dir.path(), Conversation(kFirst, "http://127.0.0.1:8080/drop")), 0);
    const std::string token(64, 'a');
    // Keeping the first box again removes its old line and adds the new one at the end, so the
    // second box now comes first and the first has its new drop.
    EXPECT_EQ(ReadFile(dir / ".conversations"), kSecond + " " + token + " 30820122AB " + kDrop + "\n" +
                                                    kFirst + " " + token +
                                                    " 30820122AB http://127.0.0.1:8080/drop\n");
    EXPECT_EQ(ModeOf(dir / ".conversations"), 0600u);
    // No temporary file may stay behind in the folder after three writes.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{".conversations"});

    const FoundConversation found = FindConversation(dir.path(), kSecond);
    EXPECT_EQ(found.error, 0);
    ASSERT_TRUE(found.block);
    EXPECT_EQ(found.block->box, kSecond);
    EXPECT_EQ(found.block->token, token);
    EXPECT_EQ(found.block->keyHex, "30820122AB");
    EXPECT_EQ(found.block->keyLine, "Key:reply:30820122AB");
    EXPECT_EQ(found.block->drop, kDrop);
    EXPECT_EQ(FindConversation(dir.path(), kFirst).block->drop, "http://127.0.0.1:8080/drop");
}

TEST(ConversationIndex, AnUnknownBoxAndAMissingFileHoldNone) {
    TempDir dir;
    const FoundConversation none = FindConversation(dir.path(), kFirst);
    // A missing file is no failure: error stays 0 and the empty block alone says that nothing was
    // found.
    EXPECT_EQ(none.error, 0);
    EXPECT_FALSE(none.block);
    ASSERT_EQ(KeepConversation(dir.path(), Conversation(kFirst, kDrop)), 0);
    EXPECT_FALSE(FindConversation(dir.path(), kSecond).block);
    // A damaged line is no conversation, and goes when the file is written.
    WriteFile(dir / ".conversations", ReadFile(dir / ".conversations") + kSecond + " short\n");
    // The damaged line does begin with the box asked for, but it has neither a whole token nor a
    // key and drop, so it must not match.
    EXPECT_FALSE(FindConversation(dir.path(), kSecond).block);
    ASSERT_EQ(KeepConversation(dir.path(), Conversation(kFirst, kDrop)), 0);
    EXPECT_EQ(ReadFile(dir / ".conversations").find("short"), std::string::npos);
}

TEST(ConversationIndex, NeverFollowsALinkNorWaitsForAFifo) {
    TempDir dir;
    ASSERT_EQ(symlink("/etc/passwd", (dir / ".conversations").c_str()), 0);
    // The link's target exists, so following it would open a readable file; ELOOP shows that the
    // link itself was refused, for finding and keeping alike.
    EXPECT_EQ(FindConversation(dir.path(), kFirst).error, ELOOP);
    EXPECT_EQ(KeepConversation(dir.path(), Conversation(kFirst, kDrop)), ELOOP);
    ASSERT_EQ(unlink((dir / ".conversations").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / ".conversations").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // blocking open would hang the test. The result is error 0, as for a missing file.
    EXPECT_EQ(FindConversation(dir.path(), kFirst).error, 0);
}

}  // namespace
