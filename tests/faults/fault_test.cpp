// Faults from outside the program: a missing or broken random device, an
// output that cannot take the message, an input that fails while being read,
// and CGI clients that send too little, too slowly or too much. Each ends in
// its own report line and status, with nothing partial on the output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "child.h"
#include "message_opener.h"
#include "process.h"

namespace {

const std::string kBinary = SCRIVLET_BINARY;
const std::string kKeys = SCRIVLET_TESTDATA "/keys";
const std::string kCgiHeader = "Content-type: text/plain\n\n";
const std::string kText = "The vault code is 4471.\n";

std::string KeyHex() {
    std::string hex = ReadFile(kKeys + "/rsa2048.hex");
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    return hex;
}

std::string Padded(std::string text) {
    if (text.size() < 17) text.resize(17, ' ');
    return text;
}

std::string WriterFailure(const std::string& detail) {
    return kBinary + ": encryption process failed: " + detail + "\n";
}

void ExpectOpensTo(const std::string& message, const std::string& text) {
    OpenedMessage opened;
    ASSERT_EQ(OpenMessage(message, kKeys + "/rsa2048.pem", opened), "");
    EXPECT_EQ(opened.text, Padded(text));
}

std::vector<std::string> CgiEnvironment(const std::string& contentLength) {
    return {"REQUEST_METHOD=POST", "CONTENT_LENGTH=" + contentLength};
}

std::string FormBody(const std::string& data) {
    return "key=" + KeyHex() + "&data=" + data;
}

// Command-line run with the key file and standard input from files in `dir`.
ChildRun CommandLineRun(const TempDir& dir) {
    WriteFile(dir / "key.txt", "Key:fault:" + KeyHex() + "\n");
    WriteFile(dir / "in.txt", kText);
    ChildRun run;
    run.binary = kBinary;
    run.argv = {kBinary, "-k" + dir / "key.txt"};
    run.stdinPath = dir / "in.txt";
    return run;
}

// ---- the random device ----------------------------------------------------

struct DeviceFault {
    const char* name;
    const char* preparation;  // shell commands run in a private mount namespace
    const char* detail;       // the library's text for the failed operation
};

// Anything at /dev/urandom but the system's random device (character device
// 1, 9) is refused before a byte of it is read: a file or /dev/zero there
// would give keys that others can know.
const char kNotTheDevice[] = "OS_Rng: /dev/urandom is not the system's random device (character device 1, 9)";

const DeviceFault kDeviceFaults[] = {
    {"DeviceMissing", "mount -t tmpfs none /dev", "OS_Rng: open /dev/urandom operation failed with error 2"},
    {"DeviceEmpty", ": > \"$DIR/empty\" && mount --bind \"$DIR/empty\" /dev/urandom", kNotTheDevice},
    {"DeviceEndsBeforeSeed", "printf 0123456789 > \"$DIR/short\" && mount --bind \"$DIR/short\" /dev/urandom",
     kNotTheDevice},
    {"DeviceIsAFolder", "mount -t tmpfs none /dev && mkdir /dev/urandom", kNotTheDevice},
    {"DeviceIsZero", "mount --bind /dev/zero /dev/urandom", kNotTheDevice},
    {"DeviceIsAFileOfRandomBytes",
     "head -c 4096 /dev/urandom > \"$DIR/random\" && mount --bind \"$DIR/random\" /dev/urandom",
     kNotTheDevice},
    {"DeviceIsTheBlockingOne", "mount --bind /dev/random /dev/urandom", kNotTheDevice},
    {"DeviceIsAPipe", "mkfifo \"$DIR/pipe\" && mount --bind \"$DIR/pipe\" /dev/urandom", kNotTheDevice},
};

void PrintTo(const DeviceFault& fault, std::ostream* os) {
    *os << fault.name;
}

// Wraps `run` so the program starts inside a private mount namespace after
// `preparation` has changed what /dev holds there.
ChildRun InNamespace(ChildRun run, const std::string& preparation, const TempDir& dir) {
    std::vector<std::string> argv = {"unshare", "-m", "/bin/sh", "-c",
                                     "set -e; " + preparation + "; exec \"$0\" \"$@\""};
    argv.push_back(run.binary);
    argv.insert(argv.end(), run.argv.begin() + 1, run.argv.end());
    run.binary = "/usr/bin/unshare";
    run.argv = argv;
    run.env.push_back("DIR=" + dir.path());
    run.env.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    run.deadline = std::chrono::seconds(20);
    return run;
}

class RandomDeviceFault : public ::testing::TestWithParam<DeviceFault> {
protected:
    void SetUp() override {
        static const bool allowed = PrivateMountsAllowed();
        if (!allowed) GTEST_SKIP() << "unshare -m is not permitted here: no private mount namespace";
    }
};

TEST_P(RandomDeviceFault, CommandLineFailsWithTheDeviceText) {
    TempDir dir;
    const ChildResult result = RunChild(InNamespace(CommandLineRun(dir), GetParam().preparation, dir));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, WriterFailure(GetParam().detail));
}

TEST_P(RandomDeviceFault, CgiAnswersEncryptionFailed) {
    TempDir dir;
    ChildRun run;
    run.binary = kBinary;
    run.argv = {kBinary};
    run.stdinPieces = {FormBody("secret")};
    run.env = CgiEnvironment(std::to_string(run.stdinPieces[0].size()));
    const ChildResult result = RunChild(InNamespace(run, GetParam().preparation, dir));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kCgiHeader + "Encryption process failed\n");
    EXPECT_EQ(result.err, WriterFailure(GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(Faults, RandomDeviceFault, ::testing::ValuesIn(kDeviceFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- output and input -----------------------------------------------------

TEST(OutputFault, ReaderGoneIsAWriteFailure) {
    for (const size_t size : {kText.size(), size_t{4} << 20}) {
        TempDir dir;
        ChildRun run = CommandLineRun(dir);
        WriteFile(dir / "in.txt", std::string(size, 'x'));
        run.stdoutReaderGone = true;
        const ChildResult result = RunChild(run);
        EXPECT_EQ(result.status, 1) << size;
        EXPECT_EQ(result.err, WriterFailure("FileSink: error writing file")) << size;
    }
}

TEST(OutputFault, FullDiskIsAWriteFailure) {
    TempDir dir;
    ChildRun run = CommandLineRun(dir);
    run.stdoutPath = "/dev/full";
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, WriterFailure("FileSink: error writing file"));
}

TEST(OutputFault, CgiReaderGoneEndsWithStatusOne) {
    ChildRun run;
    run.binary = kBinary;
    run.argv = {kBinary};
    run.stdinPieces = {FormBody("secret")};
    run.env = CgiEnvironment(std::to_string(run.stdinPieces[0].size()));
    run.stdoutReaderGone = true;
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, WriterFailure("FileSink: error writing file"));
}

// ---- a write that fails part way ------------------------------------------

// The output fills up after part of the message: the program reports the
// failed write and cuts a regular file back to what it held before, so no
// partial message is left behind. A private 1 MiB tmpfs, or a file size
// limit (which needs no mount), stops a message of a 2 MiB text part way.
struct PartialWrite {
    const char* name;
    bool privateDisk;      // a 1 MiB tmpfs on $DIR/disk, else a file size limit
    const char* redirect;  // how the output reaches the program
    const char* before;    // what the output file holds beforehand
    const char* after;     // and afterwards
};

const char kEarlier[] = "an earlier message, which stays whole\n";

const PartialWrite kPartialWrites[] = {
    {"FullDiskNamedOutput", true, "\"$OUT\"", "a file the message replaces\n", ""},
    {"FullDiskStandardOutput", true, "> \"$OUT\"", "", ""},
    {"FullDiskAppendedOutput", true, ">> \"$OUT\"", kEarlier, kEarlier},
    {"SizeLimitNamedOutput", false, "\"$OUT\"", "a file the message replaces\n", ""},
    {"SizeLimitStandardOutput", false, "> \"$OUT\"", "", ""},
    {"SizeLimitAppendedOutput", false, ">> \"$OUT\"", kEarlier, kEarlier},
};

void PrintTo(const PartialWrite& fault, std::ostream* os) {
    *os << fault.name;
}

class PartialWriteFault : public ::testing::TestWithParam<PartialWrite> {};

TEST_P(PartialWriteFault, LeavesNoPartialMessage) {
    const PartialWrite& fault = GetParam();
    if (fault.privateDisk && !PrivateMountsAllowed()) GTEST_SKIP() << "unshare -m is not permitted here";
    TempDir dir;
    mkdir((dir / "disk").c_str(), 0755);
    ChildRun run = CommandLineRun(dir);
    WriteFile(dir / "in.txt", std::string(size_t{2} << 20, 'x'));
    WriteFile(dir / "before", fault.before);
    WriteFile(dir / "after", fault.after);
    // The file is compared from inside, where a private disk can be seen.
    const std::string script = std::string("set -e; ") +
                               (fault.privateDisk ? "mount -t tmpfs -o size=1m none \"$DIR/disk\"; " : "") +
                               "cp \"$DIR/before\" \"$OUT\"; set +e; (" +
                               (fault.privateDisk ? "" : "ulimit -f 1024; ") +
                               "exec \"$0\" -k\"$DIR/key.txt\" \"$DIR/in.txt\" " + fault.redirect +
                               "); echo \"status $?\"; cmp \"$DIR/after\" \"$OUT\" && echo \"as expected\"";
    run.binary = fault.privateDisk ? "/usr/bin/unshare" : "/bin/sh";
    run.argv = {"/bin/sh", "-c", script, kBinary};
    if (fault.privateDisk) run.argv.insert(run.argv.begin(), {"unshare", "-m"});
    run.stdinPath.clear();
    run.env = {"DIR=" + dir.path(), "OUT=" + dir / "disk/out.msg", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    const ChildResult result = RunChild(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "status 1\nas expected\n");
    EXPECT_EQ(result.err, WriterFailure("FileSink: error writing file"));
}

INSTANTIATE_TEST_SUITE_P(Faults, PartialWriteFault, ::testing::ValuesIn(kPartialWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputFault, StandardInputOnAFolderIsAReadFailure) {
    TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    ChildRun run = CommandLineRun(dir);
    run.stdinPath = dir / "folder";
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, WriterFailure("FileStore: error reading file"));
}

TEST(InputFault, CgiBodyOnAFolderHasNoBytes) {
    TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    ChildRun run;
    run.binary = kBinary;
    run.argv = {kBinary};
    run.env = CgiEnvironment("10");
    run.stdinPath = dir / "folder";
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kCgiHeader + "Input failed after 0 bytes\n");
    EXPECT_EQ(result.err, "");
}

// ---- secrets -------------------------------------------------------------

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
        const size_t used = std::min<size_t>(3, bytes.size() - i) + 1;  // characters that carry bits
        for (size_t k = 0; k < 4; ++k) encoded += k < used ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return encoded;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The message key may appear in no form but RSA-encrypted, the IV only as its
// one base64 line, on any stream, in either mode.
TEST(Secrets, AppearOnlyEncryptedOrEncoded) {
    TempDir dir;
    const ChildRun commandLine = CommandLineRun(dir);
    ChildRun cgi;
    cgi.binary = kBinary;
    cgi.argv = {kBinary};
    cgi.stdinPieces = {FormBody("The+vault+code+is+4471.%0A")};
    cgi.env = CgiEnvironment(std::to_string(cgi.stdinPieces[0].size()));
    for (const ChildRun& run : {commandLine, cgi}) {
        const ChildResult result = RunChild(run);
        ASSERT_EQ(result.status, 0);
        const bool isCgi = !run.env.empty();
        const std::string message =
            isCgi ? result.out.substr(kCgiHeader.size(), result.out.size() - kCgiHeader.size() - 7)
                  : result.out;
        OpenedMessage opened;
        ASSERT_EQ(OpenMessage(message, kKeys + "/rsa2048.pem", opened), "");
        EXPECT_EQ(opened.text, kText);
        const std::string streams = result.out + result.err;
        for (const std::string& secret : {opened.messageKey, opened.iv}) {
            EXPECT_EQ(streams.find(secret), std::string::npos);
            EXPECT_EQ(Lower(streams).find(Lower(ToHex(secret))), std::string::npos);
        }
        EXPECT_EQ(streams.find(Base64(opened.messageKey).substr(0, 20)), std::string::npos);
        EXPECT_EQ(streams.find("*" + Base64(opened.iv) + "\n"), streams.rfind("*" + Base64(opened.iv)));
        EXPECT_NE(streams.find("*" + Base64(opened.iv) + "\n"), std::string::npos);
    }
}

// ---- CGI clients ----------------------------------------------------------

struct ClientCase {
    const char* name;
    size_t pieceSize;  // the body arrives in pieces of this size
    int pauseMs;       // with this pause between two pieces
    long extra;        // bytes beyond the announced length (negative: missing)
    bool keptOpen;     // the client never closes its end
};

const ClientCase kClients[] = {
    {"WholeBody", 1 << 20, 0, 0, false},
    {"SlowClient", 7, 15, 0, true},
    {"OneByteAtATime", 1, 1, 0, true},
    {"FarLargerThanAnnounced", 1 << 16, 0, 4 << 20, true},
    {"LargerThanAnnouncedThenEnd", 1 << 16, 0, 5000, false},
    {"EndsEarly", 1 << 20, 0, -1, false},
    {"EndsEarlySlowly", 9, 10, -25, false},
};

void PrintTo(const ClientCase& client, std::ostream* os) {
    *os << client.name;
}

class CgiClient : public ::testing::TestWithParam<ClientCase> {};

TEST_P(CgiClient, GetsItsDefinedAnswer) {
    const ClientCase& client = GetParam();
    const std::string data = "pay+Bob+%2410%26more";
    const std::string decoded = "pay Bob $10&more";
    const std::string body = FormBody(data);
    std::string sent = body;
    if (client.extra > 0) sent += std::string(static_cast<size_t>(client.extra), '&');
    if (client.extra < 0) sent.resize(body.size() - static_cast<size_t>(-client.extra));

    ChildRun run;
    run.binary = kBinary;
    run.argv = {kBinary};
    run.env = CgiEnvironment(std::to_string(body.size()));
    run.stdinPieces = Pieces(sent, client.pieceSize);
    run.pause = std::chrono::milliseconds(client.pauseMs);
    run.stdinKeptOpen = client.keptOpen;
    run.deadline = std::chrono::seconds(30);
    const ChildResult result = RunChild(run);

    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, "");
    if (client.extra < 0) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kCgiHeader + "Input failed after " + std::to_string(sent.size()) + " bytes\n");
        return;
    }
    EXPECT_EQ(result.status, 0);
    const std::string ok = "__OK__\n";
    ASSERT_GT(result.out.size(), kCgiHeader.size() + ok.size());
    EXPECT_EQ(result.out.substr(0, kCgiHeader.size()), kCgiHeader);
    EXPECT_EQ(result.out.substr(result.out.size() - ok.size()), ok);
    ExpectOpensTo(result.out.substr(kCgiHeader.size(), result.out.size() - kCgiHeader.size() - ok.size()),
                  decoded);
}

INSTANTIATE_TEST_SUITE_P(Faults, CgiClient, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CgiClientFault, LengthBeyondAnyMemoryIsAShortBody) {
    const std::string body = FormBody("x");
    std::vector<std::string> lengths = {"99999999999999999999", "9223372036854775807"};
#ifndef SCRIVLET_SANITIZED
    // Too large to reserve but not past the string's limit: the allocation
    // fails. AddressSanitizer ends the process there instead of throwing
    // std::bad_alloc, so only the normal build can show this one.
    lengths.push_back("4000000000000");
#endif
    for (const std::string& length : lengths) {
        ChildRun run;
        run.binary = kBinary;
        run.argv = {kBinary};
        run.env = CgiEnvironment(length);
        run.stdinPieces = {body};
        const ChildResult result = RunChild(run);
        EXPECT_EQ(result.status, 1) << length;
        EXPECT_EQ(result.out, kCgiHeader + "Input failed after " + std::to_string(body.size()) + " bytes\n")
            << length;
        EXPECT_EQ(result.err, "") << length;
    }
}

}  // namespace
