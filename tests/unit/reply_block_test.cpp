// The reply block at the end of an opened text: read with its fields and
// the text before it, and refused whenever any part of it is not as the
// visitor's page writes it.
#include "format/reply_block.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Thirty-two lower-case hex digits. The refused boxes below are cut from it or added to it, 31
// digits for the short one and 33 for the long one, so a change of length here moves those cases
// as well.
const std::string kBox = "0123456789abcdef0123456789abcdef";
// Sixty-four characters, of which the first two become "fe" and the other 62 stay "e". The leading
// letters matter: the upper-case case swaps them for "FE", which would test nothing if they were
// digits.
const std::string kToken = std::string(64, 'e').replace(0, 2, "fe");
// The capital A and B are meant: the key's hex may be upper case, while the box and the token are
// refused for it. Ten digits are enough here because the reader accepts the hex without its being
// a whole RSA key.
const std::string kKeyHex = "30820122AB";
const std::string kDrop = "https://example.org/cgi-bin/scrivlet-drop";

// The block's lines, each ended by `end`.
std::string Block(const std::string& end = "\n", const std::string& box = kBox,
                  const std::string& token = kToken, const std::string& keyLine = "Key:reply:" + kKeyHex,
                  const std::string& drop = kDrop) {
    // `end` also closes the last line, which the reader insists on. The empty line that must come
    // before a block is not part of the result, so each caller puts it in front itself.
    return "Reply-Box: " + box + end + "Reply-Token: " + token + end + keyLine + end + "Reply-Drop: " + drop +
           end;
}

TEST(ReplyBlock, ComesOffTheTextItFollows) {
    // Exactly two line ends go with the block: the one closing the text's last line and the one of
    // the empty line. So "Hello" with three line feeds keeps one of them, and with CR LF four
    // characters go. What is left of the text is not altered, neither its own line breaks nor an
    // earlier line that starts like a block.
    const struct {
        std::string opened;
        std::string text;
    } cases[] = {
        {"Hello\n\n" + Block(), "Hello"},
        {"Hello\n\n\n" + Block(), "Hello\n"},
        {"\n\n" + Block(), ""},
        {"two\n\nparagraphs\n\n\n\n" + Block(), "two\n\nparagraphs\n\n"},
        {"Reply-Box: typed\n\n" + Block(), "Reply-Box: typed"},
        // As the page's writer sends it: every line break CR LF.
        {"Hello\r\nthere\r\n\r\n" + Block("\r\n"), "Hello\r\nthere"},
        {"\r\n\r\n" + Block("\r\n"), ""},
        {"a text\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, "http://127.0.0.1:8080/drop?x=1"),
         "a text"},
    };
    for (const auto& c : cases) {
        const auto block = ReadReplyBlock(c.opened);
        // This must stop the test, since the lines below dereference the result.
        ASSERT_TRUE(block) << c.opened;
        EXPECT_EQ(block->text, c.text);
        EXPECT_EQ(block->box, kBox);
        EXPECT_EQ(block->token, kToken);
        EXPECT_EQ(block->keyHex, kKeyHex);
        EXPECT_EQ(block->keyLine, "Key:reply:" + kKeyHex);
        // The expected drop is worked out from the input instead of being a column of the table. A
        // new case with a drop of its own needs either a change here or the same local address.
        EXPECT_EQ(block->drop,
                  c.opened.find("127.0.0.1") == std::string::npos ? kDrop : "http://127.0.0.1:8080/drop?x=1");
    }
}

TEST(ReplyBlock, IsNotReadFromAnythingElse) {
    std::string lastUnended = "Hello\n\n" + Block();
    // Takes off the final line feed only, so the block is complete but for the end of its last
    // line.
    lastUnended.pop_back();
    const struct {
        const char* name;
        // The line ends must agree throughout. In the mixed case three lines end in LF and the
        // last in CR LF; in the one after it the block is CR LF throughout but the empty line
        // before it is not. Replacing 11 characters takes "Reply-Box: " with its space, and puts
        // the name back without it.
        std::string opened;
    } cases[] = {
        {"no block", "Hello\n"},
        {"nothing", ""},
        {"the block alone", Block()},
        {"no empty line before it", "Hello\n" + Block()},
        {"a line with a space before it", "Hello\n \n" + Block()},
        {"last line unended", lastUnended},
        {"a line after it", "Hello\n\n" + Block() + "PS\n"},
        {"an empty line after it", "Hello\n\n" + Block() + "\n"},
        {"mixed line ends", "Hello\n\n" + Block("\n").substr(0, Block("\n").size() - 1) + "\r\n"},
        {"CR LF block after a line feed", "Hello\n\n" + Block("\r\n")},
        {"short box", "x\n\n" + Block("\n", kBox.substr(1))},
        {"long box", "x\n\n" + Block("\n", kBox + "0")},
        {"upper-case box", "x\n\n" + Block("\n", "0123456789ABCDEF0123456789abcdef")},
        {"short token", "x\n\n" + Block("\n", kBox, kToken.substr(1))},
        {"upper-case token", "x\n\n" + Block("\n", kBox, "FE" + kToken.substr(2))},
        {"a token that is no hex", "x\n\n" + Block("\n", kBox, "g" + kToken.substr(1))},
        {"another key ID", "x\n\n" + Block("\n", kBox, kToken, "Key:alice:" + kKeyHex)},
        {"no key hex", "x\n\n" + Block("\n", kBox, kToken, "Key:reply:")},
        {"a key that is no hex", "x\n\n" + Block("\n", kBox, kToken, "Key:reply:30820122 AB")},
        {"a drop that is no web address",
         "x\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, "file:///etc/passwd")},
        {"an upper-case scheme",
         "x\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, "HTTPS://example.org/")},
        {"a scheme alone", "x\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, "https://")},
        {"a space in the drop", "x\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, kDrop + " x")},
        {"a tab in the drop", "x\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, kDrop + "\tx")},
        {"a byte past ASCII in the drop",
         "x\n\n" + Block("\n", kBox, kToken, "Key:reply:" + kKeyHex, "https://caf\xc3\xa9.example/")},
        {"no space after the box's name", "x\n\n" + Block().replace(0, 11, "Reply-Box:")},
        {"lines swapped", "x\n\nReply-Token: " + kToken + "\nReply-Box: " + kBox + "\nKey:reply:" + kKeyHex +
                              "\nReply-Drop: " + kDrop + "\n"},
    };
    // A failed case does not end the loop, so one run names every input that was wrongly accepted.
    for (const auto& c : cases) EXPECT_FALSE(ReadReplyBlock(c.opened)) << c.name;
}

// A follow-up as the visitor's page writes it back: the text's own line
// breaks CR LF, then a line feed, an empty line and the box's line.
TEST(FollowUp, NamesItsConversationByTheBox) {
    // The separator is judged by the box line's own ending, not by the breaks inside the text. In
    // the second case only the last two line feeds are removed and the CR LF before them stays
    // with the text; in the last case the box line ends in CR LF, and so two CR LF pairs are
    // removed.
    const struct {
        std::string opened;
        std::string text;
    } cases[] = {
        {"One more thing.\r\nThe date was wrong.\n\nReply-Box: " + kBox + "\n",
         "One more thing.\r\nThe date was wrong."},
        {"A line.\r\n\n\nReply-Box: " + kBox + "\n", "A line.\r\n"},
        {"\n\nReply-Box: " + kBox + "\n", ""},
        {"CR LF\r\n\r\nReply-Box: " + kBox + "\r\n", "CR LF"},
    };
    for (const auto& c : cases) {
        const auto followUp = ReadFollowUp(c.opened);
        ASSERT_TRUE(followUp) << c.opened;
        EXPECT_EQ(followUp->text, c.text);
        EXPECT_EQ(followUp->box, kBox);
        // The two readers must not both accept one text, or a follow-up could pass for a first
        // message. The last case of the next test checks the same the other way round.
        EXPECT_FALSE(ReadReplyBlock(c.opened)) << c.opened;
    }
}

TEST(FollowUp, IsNotReadFromAnythingElse) {
    // The box line has to be the very last line, ended, and with nothing between the box's last
    // digit and the line end. A whole block fails because its last line is the drop's.
    const struct {
        const char* name;
        std::string opened;
    } cases[] = {
        {"nothing", ""},
        {"no line", "Hello\n"},
        {"the line alone", "Reply-Box: " + kBox + "\n"},
        {"no empty line before it", "Hello\nReply-Box: " + kBox + "\n"},
        {"last line unended", "Hello\n\nReply-Box: " + kBox},
        {"a line after it", "Hello\n\nReply-Box: " + kBox + "\nPS\n"},
        {"short box", "Hello\n\nReply-Box: " + kBox.substr(1) + "\n"},
        {"upper-case box", "Hello\n\nReply-Box: 0123456789ABCDEF0123456789abcdef\n"},
        {"a space after the box", "Hello\n\nReply-Box: " + kBox + " \n"},
        {"a first message's whole block", "Hello\n\n" + Block()},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadFollowUp(c.opened)) << c.name;
}

}  // namespace
