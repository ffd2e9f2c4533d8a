// Faults from outside: anything standing in for the random device, a folder
// that cannot be written to, a full disk, a file size limit, a standard
// output that cannot take the key line, and a signal in the middle of a long
// generation. Each failure ends in its one line and status 1 within a
// bounded time, and leaves no private key file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "process.h"

namespace {

const std::string kKeygen = SCRIVLET_KEYGEN_BINARY;
const char kShellPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

// Runs scrivlet-keygen with `args` in a private mount namespace, after the
// shell commands `preparation` (with $DIR the test's folder), then the shell
// commands `afterwards`; the exit status is the program's.
ChildRun InNamespace(const std::string& preparation, const std::vector<std::string>& args,
                     const std::string& afterwards, const TempDir& dir) {
    ChildRun run;
    run.binary = "/usr/bin/unshare";
    run.argv = {
        "unshare",
        "-m",
        "/bin/sh",
        "-c",
        "set -e; " + preparation + "; status=0; \"$0\" \"$@\" || status=$?; " + afterwards + "; exit $status",
        kKeygen};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = {"DIR=" + dir.path(), kShellPath};
    run.deadline = std::chrono::seconds(30);
    return run;
}

class NeedsPrivateMounts : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool allowed = PrivateMountsAllowed();
        if (!allowed) GTEST_SKIP() << "unshare -m is not permitted here: no private mount namespace";
    }
};

// The random device is no longer read: whatever stands at /dev/urandom,
// every run makes a key of its own, in the time a 2048-bit key takes.
struct DeviceStandIn {
    const char* name;
    const char* preparation;
};

void PrintTo(const DeviceStandIn& standIn, std::ostream* os) {
    *os << standIn.name;
}

const DeviceStandIn kDeviceStandIns[] = {
    {"RegularFile",
     "head -c 1048576 /dev/zero | tr '\\0' x > \"$DIR/fixed\" && mount --bind \"$DIR/fixed\" /dev/urandom"},
    {"Zero", "mount --bind /dev/zero /dev/urandom"},
    {"Empty", ": > \"$DIR/empty\" && mount --bind \"$DIR/empty\" /dev/urandom"},
    {"Missing", "mount -t tmpfs none /dev"},
};

class RandomDeviceStandIn : public NeedsPrivateMounts, public ::testing::WithParamInterface<DeviceStandIn> {};

TEST_P(RandomDeviceStandIn, EveryRunMakesItsOwnKey) {
    TempDir dir;
    std::string keys[2];
    for (int run = 0; run < 2; ++run) {
        const std::string key = dir / ("key" + std::to_string(run) + ".pem");
        const ChildResult result =
            RunChild(InNamespace(GetParam().preparation, {"-b", "2048", key}, ":", dir));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        keys[run] = ReadFile(key);
        EXPECT_EQ(keys[run].rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    }
    EXPECT_NE(keys[0], keys[1]);
}

INSTANTIATE_TEST_SUITE_P(Keygen, RandomDeviceStandIn, ::testing::ValuesIn(kDeviceStandIns),
                         [](const auto& info) { return std::string(info.param.name); });

// The full file system lives only inside the namespace, so what it holds
// after the run is listed there, on standard output.
TEST_F(NeedsPrivateMounts, FullDiskFailsAndLeavesNoFile) {
    TempDir dir;
    const std::string full = dir / "full";
    std::filesystem::create_directory(full);
    const ChildResult result = RunChild(InNamespace(
        "mount -t tmpfs -o size=4k none \"$DIR/full\" && head -c 4096 /dev/zero > \"$DIR/full/filler\"",
        {"-b", "2048", full + "/key.pem"}, "ls -A \"$DIR/full\"", dir));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "filler\n");
    EXPECT_EQ(result.err,
              kKeygen + ": cannot write private key file '" + full + "/key.pem': No space left on device\n");
}

// Root writes anywhere, so as root the program runs as nobody.
TEST(FolderFault, FolderNotWritableFails) {
    TempDir dir;
    const std::string folder = dir / "locked";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ChildRun run;
    run.binary = kKeygen;
    run.argv = {kKeygen, "-b", "2048", folder + "/key.pem"};
    if (geteuid() == 0) {
        run.binary = "/usr/bin/setpriv";
        run.argv.insert(run.argv.begin(),
                        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              kKeygen + ": cannot create private key file '" + folder + "/key.pem': Permission denied\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/key.pem"));
}

struct OutputFault {
    const char* name;
    bool readerGone;
    const char* reason;
};

void PrintTo(const OutputFault& fault, std::ostream* os) {
    *os << fault.name;
}

const OutputFault kOutputFaults[] = {
    {"FullDisk", false, "No space left on device"},
    {"ReaderGone", true, "Broken pipe"},
};

class KeyTextOutputFault : public ::testing::TestWithParam<OutputFault> {};

TEST_P(KeyTextOutputFault, FailsAndRemovesThePrivateKeyFile) {
    TempDir dir;
    ChildRun run;
    run.binary = kKeygen;
    run.argv = {kKeygen, "-b", "2048", dir / "key.pem"};
    if (GetParam().readerGone) {
        run.stdoutReaderGone = true;
    } else {
        run.stdoutPath = "/dev/full";
    }
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              kKeygen + ": cannot write the key line to standard output: " + GetParam().reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "key.pem"));
}

INSTANTIATE_TEST_SUITE_P(Keygen, KeyTextOutputFault, ::testing::ValuesIn(kOutputFaults),
                         [](const auto& info) { return std::string(info.param.name); });

bool IsEmpty(const std::string& folder) {
    return std::filesystem::is_empty(folder);
}

// A 7887-bit key takes seconds at least, so the signal is sure to come while the
// key is made; the program never gets to finish it. A signal it can catch
// removes the temporary file too; after SIGKILL only that file is left, and
// the next run is not hindered by it.
class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, SignalDuringGenerationLeavesNoKeyFile) {
    TempDir dir;
    const std::string key = dir / "key.pem";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(kKeygen.c_str(), kKeygen.c_str(), "-b", "7887", key.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (IsEmpty(dir.path()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool started = !IsEmpty(dir.path());
    kill(pid, GetParam());
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(raw));
    EXPECT_EQ(WTERMSIG(raw), GetParam());
    EXPECT_FALSE(std::filesystem::exists(key));
    EXPECT_EQ(IsEmpty(dir.path()), GetParam() != SIGKILL);

    ChildRun again;
    again.binary = kKeygen;
    again.argv = {kKeygen, "-b", "2048", key};
    const ChildResult result = RunChild(again);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(key).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keygen, Interrupted,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Under a file size limit the write fails with its line; nothing is left.
TEST(FileSizeLimit, FailsAndLeavesNoFile) {
    TempDir dir;
    ChildRun run;
    run.binary = "/bin/sh";
    run.argv = {"sh", "-c", "ulimit -f 1 && exec \"$0\" \"$@\"", kKeygen, "-b", "2048", dir / "key.pem"};
    const ChildResult result = RunChild(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              kKeygen + ": cannot write private key file '" + dir / "key.pem" + "': File too large\n");
    EXPECT_TRUE(IsEmpty(dir.path()));
}

}  // namespace
