// Passphrase-protected private keys as OpenSSL's command line writes them
// (PBES2 with PBKDF2 or scrypt, AES-CBC, PEM or DER) open messages with the
// passphrase from a file; a wrong passphrase, a scheme not read here and a
// key derivation asking for too much work each end in one line and status 1
// before anything is written. The key derivation's cost is checked before
// the passphrase is asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "opener_run.h"

namespace {

const std::string kPassphrase = "correct horse";

struct Protected {
    const char* name;
    const char* command;  // writes $OUT from the key in $IN, passphrase $PASS
};

void PrintTo(const Protected& key, std::ostream* os) {
    *os << key.name;
}

const Protected kProtected[] = {
    {"PkeyAes256", "openssl pkey -in \"$IN\" -aes256 -passout pass:\"$PASS\" -out \"$OUT\""},
    {"Pkcs8Sha1Aes128",
     "openssl pkcs8 -topk8 -in \"$IN\" -v2 aes-128-cbc -v2prf hmacWithSHA1 -iter 1000 -passout "
     "pass:\"$PASS\" "
     "-out \"$OUT\""},
    {"Pkcs8Sha512Aes192Der",
     "openssl pkcs8 -topk8 -in \"$IN\" -v2 aes-192-cbc -v2prf hmacWithSHA512 -iter 1000 -passout "
     "pass:\"$PASS\" -outform DER -out \"$OUT\""},
    {"ScryptAes256",
     "openssl pkcs8 -topk8 -in \"$IN\" -scrypt -scrypt_N 1024 -scrypt_r 8 -scrypt_p 1 -passout "
     "pass:\"$PASS\" "
     "-out \"$OUT\""},
    {"ScryptDer",
     "openssl pkcs8 -topk8 -in \"$IN\" -scrypt -scrypt_N 2048 -scrypt_r 4 -scrypt_p 2 -v2 aes-128-cbc "
     "-passout pass:\"$PASS\" -outform DER -out \"$OUT\""},
};

std::string Protect(const TempDir& dir, const Protected& key) {
    const std::string out = dir / key.name;
    Shell("IN='" + KeyPem("rsa1024") + "' OUT='" + out + "' PASS='" + kPassphrase + "'; " + key.command);
    return out;
}

class ProtectedKey : public ::testing::TestWithParam<Protected> {
protected:
    void SetUp() override {
        key_ = Protect(dir_, GetParam());
        WriteFile(dir_ / "message", WriteMessage("rsa1024", "alice", "Meet me at noon."));
        WriteFile(dir_ / "pass", kPassphrase + "\nthe second line is not read\n");
        WriteFile(dir_ / "wrong", "correct horse \n");
    }
    TempDir dir_;
    std::string key_;
};

TEST_P(ProtectedKey, OpensWithThePassphraseFromAFile) {
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--passphrase-file", dir_ / "pass"},
          std::vector<std::string>{"--passphrase-file=" + dir_ / "pass"}}) {
        std::vector<std::string> args{"-k" + key_};
        args.insert(args.end(), option.begin(), option.end());
        args.push_back(dir_ / "message");
        const ProcessResult result = RunOpener(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, Padded("Meet me at noon."));
    }
}

TEST_P(ProtectedKey, WrongPassphraseWritesNothing) {
    const ProcessResult result =
        RunOpener({"-k" + key_, "--passphrase-file", dir_ / "wrong", dir_ / "message", dir_ / "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "scrivlet-open: wrong passphrase for the private key in '" + key_ + "'\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_P(ProtectedKey, WithoutATerminalSaysHowToGiveThePassphrase) {
    const ProcessResult result = RunOpener({"-k" + key_, dir_ / "message"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "scrivlet-open: the private key in '" + key_ +
                  "' is protected by a passphrase and there is no terminal to ask for it; give it "
                  "with --passphrase-file FILE\n");
}

INSTANTIATE_TEST_SUITE_P(OpenSsl, ProtectedKey, ::testing::ValuesIn(kProtected),
                         [](const auto& info) { return std::string(info.param.name); });

// A key file made by OpenSSL's ASN.1 generator: an EncryptedPrivateKeyInfo
// whose parameters are `kdf` (the section [kdf] and any it names) and the
// cipher `cipher`, with junk for the encrypted key.
std::string Crafted(const TempDir& dir, const std::string& name, const std::string& kdf,
                    const std::string& cipher = "aes-256-cbc") {
    WriteFile(dir / (name + ".cnf"),
              "asn1=SEQUENCE:info\n"
              "[info]\nalgorithm=SEQUENCE:pbes2\ndata=FORMAT:HEX,OCTETSTRING:" +
                  std::string(64, 'a') +
                  "\n"
                  "[pbes2]\noid=OID:PBES2\nparams=SEQUENCE:params\n"
                  "[params]\nkdf=SEQUENCE:kdf\ncipher=SEQUENCE:cipher\n"
                  "[cipher]\noid=OID:" +
                  cipher + "\niv=FORMAT:HEX,OCTETSTRING:000102030405060708090a0b0c0d0e0f\n" + kdf);
    Shell("openssl asn1parse -genconf '" + dir / (name + ".cnf") + "' -noout -out '" + dir / name + "'");
    return dir / name;
}

std::string Pbkdf2(const std::string& iterations) {
    return "[kdf]\noid=OID:PBKDF2\nparams=SEQUENCE:pbkdf2\n"
           "[pbkdf2]\nsalt=FORMAT:HEX,OCTETSTRING:0102030405060708\niterations=INTEGER:" +
           iterations + "\n";
}

std::string Scrypt(const std::string& n, const std::string& r, const std::string& p,
                   const std::string& saltHex = "0102030405060708") {
    return "[kdf]\noid=OID:1.3.6.1.4.1.11591.4.11\nparams=SEQUENCE:scrypt\n"
           "[scrypt]\nsalt=FORMAT:HEX,OCTETSTRING:" +
           saltHex + "\nn=INTEGER:" + n + "\nr=INTEGER:" + r + "\np=INTEGER:" + p + "\n";
}

struct Refused {
    const char* name;
    std::string kdf;
    std::string cipher;
    std::string line;  // after "the private key in 'FILE' "
};

void PrintTo(const Refused& refused, std::ostream* os) {
    *os << refused.name;
}

const std::string kNotRead =
    "is protected in a way not read here (PBES2 with PBKDF2 or scrypt and AES-CBC are); convert it with: "
    "openssl pkcs8 -topk8 -v2 aes-256-cbc";
const std::string kDamaged = "is damaged: the parameters of its protection cannot be read";

const Refused kRefused[] = {
    {"Pbkdf2JustTooMany", Pbkdf2("10000001"), "aes-256-cbc",
     "asks for 10000001 iterations of PBKDF2; at most 10000000 are allowed"},
    {"Pbkdf2Huge", Pbkdf2("0x0100000000000000000000"), "aes-256-cbc",
     "asks for 1208925819614629174706176 iterations of PBKDF2; at most 10000000 are allowed"},
    // Writing out a number of 160,000 bits in decimal would take seconds, and
    // one of a MiB half an hour.
    {"Pbkdf2Gigantic", Pbkdf2("0x01" + std::string(40000, '0')), "aes-256-cbc",
     "asks for 2^128 or more iterations of PBKDF2; at most 10000000 are allowed"},
    {"Pbkdf2Zero", Pbkdf2("0"), "aes-256-cbc", kDamaged},
    {"ScryptMemory", Scrypt("262144", "8", "1"), "aes-256-cbc",
     "asks for scrypt with N=262144, r=8, p=1, 257 MiB of memory; at most 256 MiB are allowed"},
    {"ScryptHugeCost", Scrypt("0x010000000000000000", "8", "1"), "aes-256-cbc",
     "asks for scrypt with N=18446744073709551616, r=8, p=1, 18014398509481985 MiB of memory; at most 256 "
     "MiB are "
     "allowed"},
    {"ScryptGiganticCost", Scrypt("0x01" + std::string(40000, '0'), "8", "1"), "aes-256-cbc",
     "asks for scrypt with N=2^128 or more, r=8, p=1, 2^128 or more MiB of memory; at most 256 MiB are "
     "allowed"},
    // The salt is hashed once for each 32 bytes of scrypt's 128*r*p: a long
    // one under a large p would hold the CPU for hours.
    {"ScryptLongSalt", Scrypt("2", "1", "1048576", std::string(130, 'a')), "aes-256-cbc",
     "has a salt of 65 bytes; at most 64 are allowed"},
    {"Pbkdf2LongSalt",
     "[kdf]\noid=OID:PBKDF2\nparams=SEQUENCE:pbkdf2\n[pbkdf2]\nsalt=FORMAT:HEX,OCTETSTRING:" +
         std::string(130, 'a') + "\niterations=INTEGER:2048\n",
     "aes-256-cbc", "has a salt of 65 bytes; at most 64 are allowed"},
    {"ScryptParallelMemory", Scrypt("2", "1", "4194304"), "aes-256-cbc",
     "asks for scrypt with N=2, r=1, p=4194304, 513 MiB of memory; at most 256 MiB are allowed"},
    {"ScryptWork", Scrypt("1024", "8", "1024"), "aes-256-cbc",
     "asks for scrypt with N=1024, r=8, p=1024, N*r*p=8388608; at most 4194304 are allowed"},
    {"ScryptCostNotPowerOfTwo", Scrypt("1000", "8", "1"), "aes-256-cbc", kDamaged},
    {"UnknownKdf", "[kdf]\noid=OID:1.2.3.4\nparams=NULL\n", "aes-256-cbc", kNotRead},
    {"TripleDes", Pbkdf2("2048"), "des-ede3-cbc", kNotRead},
};

class RefusedProtection : public ::testing::TestWithParam<Refused> {};

// No passphrase file and no terminal: the refusal comes before any ask.
TEST_P(RefusedProtection, OneLineBeforeAnyPassphrase) {
    TempDir dir;
    const Refused& refused = GetParam();
    const std::string key = Crafted(dir, "key.der", refused.kdf, refused.cipher);
    WriteFile(dir / "message", WriteMessage("rsa1024", "", "text"));
    const ProcessResult result = RunOpener({"-k" + key, dir / "message", dir / "out"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "scrivlet-open: the private key in '" + key + "' " + refused.line + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(Crafted, RefusedProtection, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Schemes OpenSSL can still be asked for that are not read here.
TEST(OtherProtection, OldSchemesAreNamedWithTheWayOut) {
    TempDir dir;
    const std::string pbes1 = dir / "pbes1.pem";
    const std::string traditional = dir / "traditional.pem";
    Shell("openssl pkcs8 -topk8 -in '" + KeyPem("rsa1024") + "' -v1 PBE-SHA1-3DES -passout pass:x -out '" +
          pbes1 + "' && openssl rsa -in '" + KeyPem("rsa1024") +
          "' -aes256 -traditional -passout pass:x -out '" + traditional + "' 2>/dev/null");
    const ProcessResult first = RunOpener({"-k" + pbes1}, "");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err, "scrivlet-open: the private key in '" + pbes1 + "' " + kNotRead + "\n");
    const ProcessResult second = RunOpener({"-k" + traditional}, "");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "scrivlet-open: the private key in '" + traditional +
                              "' is encrypted in OpenSSL's traditional form, which is not read here; convert "
                              "it with: openssl pkcs8 -topk8 -v2 aes-256-cbc -in '" +
                              traditional + "' -out new.pem\n");
}

TEST(PassphraseFile, ProblemsWithTheFileAreOneLine) {
    TempDir dir;
    const std::string key = Protect(dir, kProtected[0]);
    WriteFile(dir / "long", std::string(1024, 'x'));
    WriteFile(dir / "longest", std::string(1023, 'x'));
    const std::pair<std::string, std::string> cases[] = {
        {dir / "missing", "cannot open passphrase file '" + dir / "missing" + "': No such file or directory"},
        {dir.path(), "cannot read passphrase file '" + dir.path() + "': Is a directory"},
        {dir / "long", "the passphrase in '" + dir / "long" + "' is longer than 1023 bytes"},
        {dir / "longest", "wrong passphrase for the private key in '" + key + "'"},
    };
    for (const auto& [file, line] : cases) {
        const ProcessResult result = RunOpener({"-k" + key, "--passphrase-file", file}, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "scrivlet-open: " + line + "\n");
    }
}

// An empty passphrase file is named as scrivlet-keygen names it, not taken
// for a wrong passphrase; a key protected by an empty passphrase still opens.
TEST(PassphraseFile, AnEmptyOneIsNamedAsEmpty) {
    TempDir dir;
    const std::string key = Protect(dir, kProtected[0]);
    WriteFile(dir / "empty", "\nthe second line is not read\n");
    const ProcessResult refused = RunOpener({"-k" + key, "--passphrase-file", dir / "empty"}, "");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "scrivlet-open: the passphrase in '" + dir / "empty" + "' is empty\n");

    const std::string emptyProtected = dir / "empty-protected.pem";
    Shell("openssl pkey -in '" + KeyPem("rsa1024") + "' -aes256 -passout pass: -out '" + emptyProtected +
          "'");
    WriteFile(dir / "message", WriteMessage("rsa1024", "alice", "Meet me at noon."));
    const ProcessResult opened =
        RunOpener({"-k" + emptyProtected, "--passphrase-file", dir / "empty", dir / "message"}, "");
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out.substr(0, 16), "Meet me at noon.");
}

}  // namespace
