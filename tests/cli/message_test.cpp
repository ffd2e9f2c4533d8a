// Messages written by the program, opened with the test keys: layout, line
// lengths, whole lengths, the padded text, the fingerprint and the date.
#include <gtest/gtest.h>

#include <ctime>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "message_opener.h"
#include "process.h"

namespace {

const std::string kKeys = SCRIVLET_TESTDATA "/keys";
const std::string kHost = SCRIVLET_DISTRIBUTION_HOST;

std::string KeyHex(int bits) {
    return ReadFile(kKeys + "/rsa" + std::to_string(bits) + ".hex");
}

std::string KeyPem(int bits) {
    return kKeys + "/rsa" + std::to_string(bits) + ".pem";
}

std::string AllByteValues() {
    std::string bytes;
    // The counter is an int because an 8-bit char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// Holds the clock readings around the run, between which the date stamp in the message must fall.
struct Written {
    ProcessResult result;
    long long before = 0;
    long long after = 0;
};

// Runs "scrivlet -kkey.txt in.txt" with the given key file line and text.
Written Encrypt(const std::string& keyLine, const std::string& text) {
    TempDir dir;
    WriteFile(dir / "key.txt", keyLine + "\n");
    WriteFile(dir / "in.txt", text);
    ProcessRun run;
    run.args = {"-kkey.txt", "in.txt"};
    // The folder is removed when this function returns, so the message has to come from standard
    // output, which the result already holds.
    run.workDir = dir.path();
    Written written;
    written.before = std::time(nullptr);
    written.result = RunProgram(SCRIVLET_BINARY, run);
    written.after = std::time(nullptr);
    return written;
}

std::vector<size_t> LineLengths(const std::vector<std::string>& lines) {
    std::vector<size_t> lengths;
    for (const auto& line : lines) lengths.push_back(line.size());
    return lengths;
}

struct Shape {
    const char* name;
    // Picks the key files and also gives the expected size of the encrypted message key.
    int keyBits;
    std::string keyId;
    std::string text;
    std::vector<size_t> keyLines;   // base64 characters per key block line, "*" not counted
    std::vector<size_t> textLines;  // base64 characters per text block line
    size_t wholeLength;             // 0 when not pinned
};

// Has to stay above kShapes, whose initialiser adds it to the whole lengths.
const size_t H = kHost.size();

// A full line of 72 base64 characters carries 54 bytes. A 2048-bit key gives 256 bytes, so 344
// characters: four full lines and 56. A 1024-bit key gives 128 bytes and 172 characters: 72, 72,
// 28. An empty text is padded to 17 bytes, which makes 24 characters. A key ID adds its own length
// to the whole, 5 for "carol". A 457-bit modulus takes 58 bytes; less the 42 of OAEP with SHA-1,
// that leaves exactly 16.
const Shape kShapes[] = {
    {"empty_text_2048_no_id", 2048, "", "", {72, 72, 72, 72, 56}, {24}, 525 + H},
    {"sixteen_bytes_1024", 1024, "bob", "0123456789abcdef", {72, 72, 28}, {24}, 351 + H + 3},
    {"seventeen_bytes_2048", 2048, "carol", "0123456789abcdefg", {72, 72, 72, 72, 56}, {24}, 525 + H + 5},
    {"thirty_two_bytes", 2048, "", std::string(32, 'x'), {72, 72, 72, 72, 56}, {44}, 0},
    {"fifty_four_bytes_fill_a_line", 1024, "", std::string(54, 'y'), {72, 72, 28}, {72}, 0},
    {"hundred_bytes_two_lines", 2048, "", std::string(100, 'z'), {72, 72, 72, 72, 56}, {72, 64}, 0},
    {"trailing_space_and_line_feed_kept", 2048, "", "ends with a space \n", {72, 72, 72, 72, 56}, {28}, 0},
    {"binary_bytes", 1024, "bin", AllByteValues() + std::string(3, '\0'), {72, 72, 28}, {72, 72, 72, 72, 60}, 0},
    {"smallest_usable_key_457", 457, "tiny", "fits", {72, 8}, {24}, 0},
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class MessageShape : public ::testing::TestWithParam<Shape> {};

TEST_P(MessageShape, OpensToThePaddedText) {
    const Shape& shape = GetParam();
    // Without an ID the line is the bare hex, with no "Key:" prefix, which covers the other
    // accepted form of a key.
    const std::string keyLine =
        shape.keyId.empty() ? KeyHex(shape.keyBits) : "Key:" + shape.keyId + ":" + KeyHex(shape.keyBits);
    const Written written = Encrypt(keyLine, shape.text);
    ASSERT_EQ(written.result.status, 0) << written.result.err;
    EXPECT_EQ(written.result.err, "");

    OpenedMessage opened;
    ASSERT_EQ(OpenMessage(written.result.out, KeyPem(shape.keyBits), opened), "");
    std::string padded = shape.text;
    // Sixteen bytes still get one space, while seventeen stay as they are; the shapes test both
    // sides of this edge.
    if (padded.size() < 17) padded.resize(17, ' ');
    EXPECT_EQ(opened.text, padded);
    EXPECT_EQ(opened.host, kHost);
    EXPECT_EQ(opened.keyId, shape.keyId);

    EXPECT_EQ(LineLengths(opened.keyBlockLines), shape.keyLines);
    // Rounded up to whole bytes: 457 bits give 464 / 8 = 58.
    EXPECT_EQ(opened.keyCipher.size(), static_cast<size_t>((shape.keyBits + 7) / 8));
    EXPECT_EQ(LineLengths(opened.textBlockLines), shape.textLines);
    // Ciphertext stealing adds no padding block, so both sizes must agree even when the text is
    // not a multiple of 16.
    EXPECT_EQ(opened.textCipher.size(), padded.size());
    if (shape.wholeLength) EXPECT_EQ(written.result.out.size(), shape.wholeLength);

    // Checked with ASSERT because the next lines skip these three characters and parse what
    // follows.
    ASSERT_EQ(opened.dateStamp.substr(0, 3), "dt=");
    ASSERT_EQ(opened.dateStamp.back(), ',');
    const long long stamped = std::stoll(opened.dateStamp.substr(3));
    // stoll stops at the first character that is not a digit, so the stamp is built again from the
    // number. A stamp of "dt=0123," would come back as "dt=123," and fail.
    EXPECT_EQ(opened.dateStamp, "dt=" + std::to_string(stamped) + ",");
    // Equality is allowed because the clock counts whole seconds and a run can start and end
    // within one.
    EXPECT_GE(stamped, written.before);
    EXPECT_LE(stamped, written.after);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MessageShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Reference for the TextBlock tests: plain AES-CBC without padding, so the text must be a multiple
// of 16 bytes. The IV is passed without its size and must hold 16 bytes.
std::string PlainCbc(const std::string& text, const std::string& key, const std::string& iv) {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption mode(reinterpret_cast<const CryptoPP::byte*>(key.data()),
                                                       key.size(),
                                                       reinterpret_cast<const CryptoPP::byte*>(iv.data()));
    std::string cipher;
    // With true the source pumps the whole text inside its constructor, so the cipher is complete
    // on the next line. The source owns the filter and the filter owns the sink, hence no delete.
    CryptoPP::StringSource(text, true,
                           new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(cipher),
                                                                    CryptoPP::BlockPaddingSchemeDef::NO_PADDING));
    return cipher;
}

TEST(TextBlock, LastTwoBlocksAreExchangedForWholeBlocks) {
    // Exactly 32 bytes, so two whole blocks and no padding.
    const std::string text = "sixteen bytes...and sixteen more";
    const Written written = Encrypt(KeyHex(2048), text);
    OpenedMessage opened;
    ASSERT_EQ(OpenMessage(written.result.out, KeyPem(2048), opened), "");
    const std::string cbc = PlainCbc(text, opened.messageKey, opened.iv);
    // Stealing swaps the last two blocks even when nothing has to be stolen: C2 comes first, then
    // C1.
    EXPECT_EQ(opened.textCipher, cbc.substr(16, 16) + cbc.substr(0, 16));
}

TEST(TextBlock, StolenTailFollowsTheLastFullBlock) {
    const std::string text = "forty bytes of text, not a block multiple";
    const Written written = Encrypt(KeyHex(2048), text);
    OpenedMessage opened;
    ASSERT_EQ(OpenMessage(written.result.out, KeyPem(2048), opened), "");
    std::string zeroFilled = text;
    // The text is 41 bytes long and is filled with 7 zero bytes to 48. The expected tail is then
    // 41 - 32 = 9 bytes of C2, and 16 + 16 + 9 gives 41 again.
    zeroFilled.resize(48, '\0');
    const std::string cbc = PlainCbc(zeroFilled, opened.messageKey, opened.iv);
    // Plain CBC over the zero-filled text: C1 C2 C3. Stealing writes C1 C3 and
    // the first bytes of C2.
    EXPECT_EQ(opened.textCipher, cbc.substr(0, 16) + cbc.substr(32, 16) + cbc.substr(16, text.size() - 32));
}

TEST(Messages, TwoRunsShareOnlyTheFixedParts) {
    const std::string key = "Key:same:" + KeyHex(1024);
    const Written first = Encrypt(key, "the same text twice");
    const Written second = Encrypt(key, "the same text twice");
    OpenedMessage a;
    OpenedMessage b;
    ASSERT_EQ(OpenMessage(first.result.out, KeyPem(1024), a), "");
    ASSERT_EQ(OpenMessage(second.result.out, KeyPem(1024), b), "");
    // The message key and IV must be new for each run; with the same pair, equal texts would give
    // equal ciphertexts.
    EXPECT_NE(a.messageKey, b.messageKey);
    EXPECT_NE(a.keyCipher, b.keyCipher);
    EXPECT_NE(a.iv, b.iv);
    EXPECT_NE(a.textCipher, b.textCipher);
    // The fingerprint stays the same because both runs use the same public key.
    EXPECT_EQ(a.fingerprint, b.fingerprint);
    EXPECT_EQ(a.text, b.text);
    // The part before the first "*" must not vary between runs, so the date cannot be in it.
    const std::string head = first.result.out.substr(0, first.result.out.find('*'));
    EXPECT_EQ(head, "Scrivlet Encoder/Decoder Version: 1.6\nAvailable from " + kHost + "\nID:same\n\n");
    EXPECT_EQ(second.result.out.substr(0, head.size()), head);
}

}  // namespace
