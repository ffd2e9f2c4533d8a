// Keys that scrivlet-keygen makes: OpenSSL reads the private key file, its
// public half is the key text that was printed, and the writer takes that key
// text and writes messages the private key opens. Each key is made once for
// the whole program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "message_opener.h"
#include "process.h"

namespace {

const std::string kKeygen = SCRIVLET_KEYGEN_BINARY;
const std::string kWriter = SCRIVLET_BINARY;
const std::string kOpenSsl = "/usr/bin/openssl";

struct MadeKey {
    std::string privateKeyFile;
    ProcessResult run;
};

ProcessResult OpenSsl(const std::vector<std::string>& args) {
    ProcessRun run;
    run.argv0 = "openssl";
    run.args = args;
    return RunProgram(kOpenSsl, run);
}

std::string WithoutPrefix(const std::string& keyText) {
    const std::string line = keyText.substr(0, keyText.find('\n'));
    return line.rfind("Key:", 0) == 0 ? line.substr(line.find(':', 4) + 1) : line;
}

class GeneratedKey : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        named_ = Make({"-i", "alice", *dir_ / "alice.pem"});
        bare_ = Make({"-b", "2048", *dir_ / "bare.pem"});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static MadeKey Make(const std::vector<std::string>& args) {
        ProcessRun run;
        run.argv0 = "scrivlet-keygen";
        run.args = args;
        return {args.back(), RunProgram(kKeygen, run)};
    }

    // Writes `text` with the key text as key file and opens the message with
    // the private key.
    static OpenedMessage WriteAndOpen(const MadeKey& key, const std::string& text) {
        WriteFile(*dir_ / "key.txt", key.run.out);
        ProcessRun run;
        run.args = {"-k" + *dir_ / "key.txt"};
        run.stdinText = text;
        const ProcessResult written = RunProgram(kWriter, run);
        EXPECT_EQ(written.status, 0) << written.err;
        OpenedMessage opened;
        EXPECT_EQ(OpenMessage(written.out, key.privateKeyFile, opened), "");
        return opened;
    }

    static std::unique_ptr<TempDir> dir_;
    static MadeKey named_;
    static MadeKey bare_;
};

std::unique_ptr<TempDir> GeneratedKey::dir_;
MadeKey GeneratedKey::named_;
MadeKey GeneratedKey::bare_;

TEST_F(GeneratedKey, PrintsOneLineOfKeyTextAndNothingElse) {
    EXPECT_EQ(named_.run.status, 0);
    EXPECT_EQ(named_.run.err, "");
    EXPECT_TRUE(std::regex_match(named_.run.out, std::regex("Key:alice:[0-9a-f]+\n"))) << named_.run.out;
    EXPECT_EQ(bare_.run.status, 0);
    EXPECT_EQ(bare_.run.err, "");
    EXPECT_TRUE(std::regex_match(bare_.run.out, std::regex("[0-9a-f]+\n"))) << bare_.run.out;
}

TEST_F(GeneratedKey, PrivateKeyFileIsReadableByItsOwnerOnly) {
    for (const MadeKey* key : {&named_, &bare_}) {
        struct stat info {};
        ASSERT_EQ(stat(key->privateKeyFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << key->privateKeyFile;
    }
}

// OpenSSL writes the key back byte for byte: the same PKCS #8 DER, the same
// header, footer and 64-character base64 lines.
TEST_F(GeneratedKey, OpenSslReadsAndRewritesThePrivateKeyUnchanged) {
    for (const MadeKey* key : {&named_, &bare_}) {
        const ProcessResult check = OpenSsl({"pkey", "-in", key->privateKeyFile, "-check", "-noout"});
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(check.out, "Key is valid\n");
        const ProcessResult rewritten = OpenSsl({"pkey", "-in", key->privateKeyFile});
        EXPECT_EQ(rewritten.status, 0) << rewritten.err;
        EXPECT_EQ(rewritten.out, ReadFile(key->privateKeyFile));
        EXPECT_EQ(rewritten.out.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    }
}

TEST_F(GeneratedKey, SizeAndExponentAreAsAsked) {
    const std::pair<const MadeKey*, std::string> expected[] = {{&named_, "3072"}, {&bare_, "2048"}};
    for (const auto& [key, bits] : expected) {
        const ProcessResult text = OpenSsl({"pkey", "-in", key->privateKeyFile, "-text", "-noout"});
        EXPECT_NE(text.out.find("Private-Key: (" + bits + " bit, 2 primes)\n"), std::string::npos) << bits;
        EXPECT_NE(text.out.find("publicExponent: 65537 (0x10001)\n"), std::string::npos) << bits;
    }
}

TEST_F(GeneratedKey, KeyTextIsThePublicHalfOfThePrivateKey) {
    for (const MadeKey* key : {&named_, &bare_}) {
        const ProcessResult der = OpenSsl({"pkey", "-in", key->privateKeyFile, "-pubout", "-outform", "DER"});
        ASSERT_EQ(der.status, 0) << der.err;
        EXPECT_EQ(WithoutPrefix(key->run.out), ToHex(der.out)) << key->privateKeyFile;
    }
}

TEST_F(GeneratedKey, WriterTakesTheKeyTextAndTheKeyOpensItsMessages) {
    const OpenedMessage named = WriteAndOpen(named_, "Meet me at noon.");
    EXPECT_EQ(named.keyId, "alice");
    EXPECT_EQ(named.text, "Meet me at noon. ");
    EXPECT_EQ(named.keyCipher.size(), 384u);

    const OpenedMessage bare = WriteAndOpen(bare_, "A text longer than one block of AES.\n");
    EXPECT_EQ(bare.keyId, "");
    EXPECT_EQ(bare.text, "A text longer than one block of AES.\n");
    EXPECT_EQ(bare.keyCipher.size(), 256u);
}

// A key protected by a passphrase from a file: OpenSSL reads it with that
// passphrase and finds the same key as scrivlet-keygen -y does.
TEST(ProtectedKey, OpenSslReadsItWithThePassphrase) {
    TempDir dir;
    WriteFile(dir / "pass", "correct horse\nnot this line\n");
    ProcessRun keygen;
    keygen.argv0 = "scrivlet-keygen";
    keygen.args = {"-b", "2048", "--passphrase-file", dir / "pass", "-i", "bob", dir / "bob.pem"};
    const ProcessResult made = RunProgram(kKeygen, keygen);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const std::string pem = ReadFile(dir / "bob.pem");
    EXPECT_EQ(pem.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);

    const ProcessResult wrong =
        OpenSsl({"pkey", "-in", dir / "bob.pem", "-passin", "pass:correct horse ", "-noout"});
    EXPECT_NE(wrong.status, 0);
    const ProcessResult der = OpenSsl(
        {"pkey", "-in", dir / "bob.pem", "-passin", "file:" + dir / "pass", "-pubout", "-outform", "DER"});
    ASSERT_EQ(der.status, 0) << der.err;
    EXPECT_EQ(made.out, "Key:bob:" + ToHex(der.out) + "\n");
    const ProcessResult parameters = OpenSsl({"asn1parse", "-in", dir / "bob.pem"});
    EXPECT_NE(parameters.out.find(":PBKDF2\n"), std::string::npos);
    EXPECT_NE(parameters.out.find("INTEGER           :0927C0\n"), std::string::npos);  // 600000
    EXPECT_NE(parameters.out.find(":hmacWithSHA256\n"), std::string::npos);
    EXPECT_NE(parameters.out.find(":aes-256-cbc\n"), std::string::npos);

    ProcessRun show;
    show.argv0 = "scrivlet-keygen";
    show.args = {"-y", dir / "bob.pem", "-i", "bob", "--passphrase-file=" + dir / "pass"};
    const ProcessResult shown = RunProgram(kKeygen, show);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, made.out);
}

// Every form of a key -y takes gives the same key line: the private key as
// PEM and DER, PKCS #8 and PKCS #1, protected or not, and the public key as
// PEM "PUBLIC KEY", PEM "RSA PUBLIC KEY" and DER of either, each made by
// OpenSSL's command line.
TEST(ShowKeyLine, EveryFormOfTheKeyGivesTheSameLine) {
    TempDir dir;
    const std::string pem = std::string(SCRIVLET_TESTDATA) + "/keys/rsa2048.pem";
    WriteFile(dir / "pass", "secret\n");
    const std::vector<std::vector<std::string>> forms = {
        {"pkey", "-in", pem, "-outform", "DER", "-out", dir / "private.der"},
        {"rsa", "-in", pem, "-traditional", "-out", dir / "pkcs1.pem"},
        {"rsa", "-in", pem, "-traditional", "-outform", "DER", "-out", dir / "pkcs1.der"},
        {"pkey", "-in", pem, "-aes256", "-passout", "pass:secret", "-out", dir / "protected.pem"},
        {"pkcs8", "-topk8", "-in", pem, "-scrypt", "-scrypt_N", "1024", "-passout", "pass:secret", "-outform",
         "DER", "-out", dir / "protected.der"},
        {"pkey", "-in", pem, "-pubout", "-out", dir / "public.pem"},
        {"pkey", "-in", pem, "-pubout", "-outform", "DER", "-out", dir / "public.der"},
        {"rsa", "-in", pem, "-RSAPublicKey_out", "-out", dir / "rsa-public.pem"},
        {"rsa", "-in", pem, "-RSAPublicKey_out", "-outform", "DER", "-out", dir / "rsa-public.der"},
    };
    for (const auto& form : forms) ASSERT_EQ(OpenSsl(form).status, 0) << form.back();
    const std::string expected =
        "Key:k 1:" + ToHex(OpenSsl({"pkey", "-in", pem, "-pubout", "-outform", "DER"}).out) + "\n";
    for (const std::string name : {"private.der", "pkcs1.pem", "pkcs1.der", "protected.pem", "protected.der",
                                   "public.pem", "public.der", "rsa-public.pem", "rsa-public.der"}) {
        ProcessRun show;
        show.argv0 = "scrivlet-keygen";
        show.args = {"-y", dir / name, "-i", "k 1", "--passphrase-file", dir / "pass"};
        const ProcessResult shown = RunProgram(kKeygen, show);
        EXPECT_EQ(shown.status, 0) << name << ": " << shown.err;
        EXPECT_EQ(shown.err, "") << name;
        EXPECT_EQ(shown.out, expected) << name;
    }
    ProcessRun bare;
    bare.args = {"-y", pem};
    EXPECT_EQ(RunProgram(kKeygen, bare).out, expected.substr(std::string("Key:k 1:").size()));
}

// Spaces in an ID, leading and trailing too, reach the key line as given.
TEST(ShowKeyLine, IdIsWrittenExactlyAsGiven) {
    const std::string pem = std::string(SCRIVLET_TESTDATA) + "/keys/rsa2048.pem";
    ProcessRun show;
    show.args = {"-y", pem, "-i", " alice "};
    const ProcessResult shown = RunProgram(kKeygen, show);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "Key: alice :" + ReadFile(std::string(SCRIVLET_TESTDATA) + "/keys/rsa2048.hex") + "\n");
}

// A key made elsewhere may be too long for a key file, which the writer and
// the drop would then refuse: it is refused here as a size too large for
// -b is, in the same words, and nothing is shown.
TEST(ShowKeyLine, TooLongForAKeyFileIsRefusedAsTheSizeIs) {
    const std::string id(943, 'i');
    ProcessRun show;
    show.argv0 = "scrivlet-keygen";
    show.args = {"-y", std::string(SCRIVLET_TESTDATA) + "/keys/rsa4096.pem", "-i", id};
    const ProcessResult shown = RunProgram(kKeygen, show);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err,
              "scrivlet-keygen: a 4096-bit key makes a key line of 2048 characters, more than the 2047 that "
              "scrivlet reads of a key file's first line; the largest size that fits with this key ID is "
              "4095 bits\n");
    ProcessRun make;
    make.argv0 = "scrivlet-keygen";
    make.args = {"-b", "4096", "-i", id, "never.pem"};
    make.workDir = ::testing::TempDir();
    EXPECT_EQ(RunProgram(kKeygen, make).err, shown.err);
}

}  // namespace

// The writer reads no more than 2047 characters of a key file's first line.
// A 2048-bit key line with a 1454-character ID is that long and works; one
// character more is refused before any key is made (see keygen_cli_test).
TEST(KeyFileLimit, LongestKeyLineIsMadeAndTaken) {
    TempDir dir;
    ProcessRun keygen;
    keygen.argv0 = "scrivlet-keygen";
    keygen.args = {"-b", "2048", "-i", std::string(1454, 'n'), dir / "key.pem"};
    const ProcessResult made = RunProgram(kKeygen, keygen);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out.size(), 2047u + 1);
    EXPECT_EQ(made.err, "");

    WriteFile(dir / "key.txt", made.out);
    ProcessRun writer;
    writer.args = {"-k" + dir / "key.txt"};
    writer.stdinText = "text";
    const ProcessResult written = RunProgram(kWriter, writer);
    EXPECT_EQ(written.status, 0) << written.err;
}
