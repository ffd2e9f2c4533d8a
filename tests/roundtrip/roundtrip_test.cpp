// Round trips through all three programs: scrivlet-keygen makes the key pair,
// scrivlet writes a message for the key text it printed, and scrivlet-open
// opens the message with the private key file. Texts of the sizes where the
// format changes (the 17-byte minimum, the writer's pieces) and of every byte
// value come back byte for byte, through files and through pipes. Each key
// size is made once per run.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "child.h"
#include "crypt/text_cipher.h"
#include "process.h"
#include "round_trip_texts.h"

namespace {

const std::string kKeygen = SCRIVLET_KEYGEN_BINARY;
const std::string kWriter = SCRIVLET_BINARY;
const std::string kOpener = SCRIVLET_OPEN_BINARY;

const unsigned int kKeySizes[] = {2048, 3072, 4096};
const size_t kPiece = kTextPieceSize;

struct Text {
    const char* name;
    std::string bytes;
};

void PrintTo(const Text& text, std::ostream* os) {
    *os << text.name;
}

const Text kTexts[] = {
    {"Empty", ""},
    {"OneByte", "x"},
    {"SixteenBytes", "sixteen bytes..."},
    {"SeventeenBytes", "seventeen bytes.."},
    {"EighteenBytes", "eighteen bytes...\n"},
    {"EveryByteValue", EveryByteValue()},
    {"JustBelowSecondPiece", Pattern(kPiece + 16)},
    {"FillsFirstPiece", Pattern(kPiece + 17)},
    {"OneBlockIntoSecondPiece", Pattern(kPiece + 33)},
    {"ThreePiecesAndATail", Pattern(3 * kPiece + 40)},
    {"SixMebibytes", Pattern((6 << 20) + 5)},
};

struct MadeKey {
    std::string privateKeyFile;
    std::string keyFile;
};

// The three key pairs, made on first use and kept for the whole run.
class KeyPairs {
public:
    static const MadeKey& Get(unsigned int bits) {
        static KeyPairs pairs;
        return pairs.keys_.at(bits);
    }

private:
    KeyPairs() {
        for (const unsigned int bits : kKeySizes) {
            const std::string name = "rsa" + std::to_string(bits);
            MadeKey key{dir_ / (name + ".pem"), dir_ / (name + ".key")};
            ProcessRun run;
            run.argv0 = "scrivlet-keygen";
            run.args = {"-b", std::to_string(bits), "-i", name, key.privateKeyFile};
            run.stdoutPath = key.keyFile;
            const ProcessResult made = RunProgram(kKeygen, run);
            if (made.status != 0) throw std::runtime_error("scrivlet-keygen failed: " + made.err);
            keys_[bits] = key;
        }
    }

    TempDir dir_;
    std::map<unsigned int, MadeKey> keys_;
};

ChildRun ProgramRun(const std::string& binary, const std::vector<std::string>& args) {
    ChildRun run;
    run.binary = binary;
    run.argv = {binary};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.deadline = std::chrono::seconds(120);
    return run;
}

void ExpectClean(const ChildResult& result, const char* program) {
    EXPECT_FALSE(result.timedOut) << program;
    EXPECT_EQ(result.status, 0) << program;
    EXPECT_EQ(result.err, "") << program;
}

using RoundTripCase = std::tuple<unsigned int, Text>;

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    const MadeKey& key() const { return KeyPairs::Get(std::get<0>(GetParam())); }
    const std::string& text() const { return std::get<1>(GetParam()).bytes; }
};

// Input, message and opened text are named files.
TEST_P(RoundTrip, ThroughFiles) {
    TempDir dir;
    WriteFile(dir / "in.txt", text());
    const ChildResult written =
        RunChild(ProgramRun(kWriter, {"-k" + key().keyFile, dir / "in.txt", dir / "msg.txt"}));
    ExpectClean(written, "scrivlet");
    const ChildResult opened =
        RunChild(ProgramRun(kOpener, {"-k" + key().privateKeyFile, dir / "msg.txt", dir / "out.txt"}));
    ExpectClean(opened, "scrivlet-open");
    EXPECT_EQ(opened.out, "");
    EXPECT_TRUE(ReadFile(dir / "out.txt") == Padded(text())) << "the opened text differs";
}

// Text and message go through pipes, in pieces that do not line up with
// anything in the format.
TEST_P(RoundTrip, ThroughPipes) {
    ChildRun writer = ProgramRun(kWriter, {"-k" + key().keyFile});
    writer.stdinPieces = Pieces(text(), 65521);
    const ChildResult written = RunChild(writer);
    ExpectClean(written, "scrivlet");

    ChildRun opener = ProgramRun(kOpener, {"-k" + key().privateKeyFile});
    opener.stdinPieces = Pieces(written.out, 4093);
    const ChildResult opened = RunChild(opener);
    ExpectClean(opened, "scrivlet-open");
    EXPECT_TRUE(opened.out == Padded(text())) << "the opened text differs";
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kKeySizes), ::testing::ValuesIn(kTexts)),
                         [](const auto& info) {
                             return "Rsa" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The key ID given to scrivlet-keygen travels in every message for its key.
TEST(KeyId, TravelsFromKeygenToOpener) {
    for (const unsigned int bits : kKeySizes) {
        const MadeKey& key = KeyPairs::Get(bits);
        ChildRun writer = ProgramRun(kWriter, {"-k" + key.keyFile});
        writer.stdinPieces = {"who is it for?"};
        const ChildResult written = RunChild(writer);
        ExpectClean(written, "scrivlet");

        ChildRun opener = ProgramRun(kOpener, {"-i", "-k" + key.privateKeyFile});
        opener.stdinPieces = {written.out};
        const ChildResult shown = RunChild(opener);
        ExpectClean(shown, "scrivlet-open");
        const std::string expected = "Key ID: rsa" + std::to_string(bits) + "\nWritten: ";
        EXPECT_EQ(shown.out.substr(0, expected.size()), expected) << bits;
    }
}

}  // namespace
