// A PendingFile puts exactly its target in place, private, or leaves
// nothing: not on a failed step, not when it is abandoned, not when a signal
// ends the process while it is asked to.
#include "posix/pending_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"

namespace {

using Naming = PendingFile::Naming;
using OnSignal = PendingFile::OnSignal;

// Takes PendingFile through its life in a temporary folder: create, Finish with the bytes, then
// RenameTo, or LinkTo and Keep. Tables of steps drive the parameterized tests, which stop at
// different points and compare the names left in the folder with those expected. Most checks stand
// after an inner scope, because the destructor is what clears up an unfinished file. Where a
// signal has to end the writer, the work is done in a forked child and the parent reads its wait
// status.
const std::string kBytes = "the whole of the file\n";

// The umask most users have, which would leave a file made with 0644 readable
// by all.
class CommonUmask {
public:
    // umask sets the new mask and returns the old one, which is the sole way it reports it. The
    // mask belongs to the whole process, so it has to be put back for later tests.
    CommonUmask() : previous_(umask(022)) {}
    ~CommonUmask() { umask(previous_); }

private:
    mode_t previous_;
};

struct Success {
    const char* name;
    Naming naming;
    // For kFresh a pattern whose X's are replaced; for the other namings a plain name.
    const char* pendingName;
    // Puts the finished file at `target`; 0 or the error.
    std::function<int(PendingFile&, const std::string&)> put;
};

// After a rename the pending name has become the target. A link makes a second name, and Keep
// settles that the target stays while the pending one goes. The link's error is saved before Keep
// and returned after it, so a failed link still fails the test.
const Success kSuccesses[] = {
    {"FreshNameRenamed", Naming::kFresh, ".out.XXXXXX",
     [](PendingFile& file, const std::string& target) { return file.RenameTo(target); }},
    {"FreshNameLinkedAndKept", Naming::kFresh, ".out.XXXXXX",
     [](PendingFile& file, const std::string& target) {
         const int error = file.LinkTo(target);
         file.Keep();
         return error;
     }},
    {"ExactNameLinkedAndKept", Naming::kExact, "staged",
     [](PendingFile& file, const std::string& target) {
         const int error = file.LinkTo(target);
         file.Keep();
         return error;
     }},
    {"AnonymousLinkedAndKept", Naming::kAnonymous, "staged",
     [](PendingFile& file, const std::string& target) {
         const int error = file.LinkTo(target);
         file.Keep();
         return error;
     }},
};

class PutInPlace : public ::testing::TestWithParam<Success> {};

TEST_P(PutInPlace, LeavesExactlyTheTargetPrivateAndWhole) {
    const CommonUmask umask;
    TempDir dir;
    {
        // The inner scope ends the file's life before the folder is listed; a pending name left by
        // the destructor would show up beside "out".
        PendingFile file(dir / GetParam().pendingName, GetParam().naming);
        ASSERT_EQ(file.CreateError(), 0);
        struct stat status {};
        ASSERT_EQ(fstat(file.fd(), &status), 0);
        // The mask 07777 drops the file type bits and keeps the permissions. They are checked here
        // before any bytes are written, and again on the target at the end.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        ASSERT_EQ(file.Finish(kBytes.data(), kBytes.size()), 0);
        ASSERT_EQ(GetParam().put(file, dir / "out"), 0);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadFile(dir / "out"), kBytes);
    EXPECT_EQ(ModeOf(dir / "out"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Ways, PutInPlace, ::testing::ValuesIn(kSuccesses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PendingFile, AFreshNameIsMadeFromThePattern) {
    TempDir dir;
    const PendingFile file(dir / ".out.XXXXXX", Naming::kFresh);
    ASSERT_EQ(file.CreateError(), 0);
    const std::string name = std::filesystem::path(file.name()).filename();
    EXPECT_EQ(name.size(), std::string(".out.XXXXXX").size());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The length check before it covers the rest: 5 fixed characters and 6 replaced ones make 11.
    EXPECT_EQ(name.rfind(".out.", 0), 0u);
    EXPECT_NE(name, ".out.XXXXXX");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
}

// Until it is linked, an anonymous file has no name in its folder: a process
// killed while it writes (even by SIGKILL, which no handler sees) leaves
// nothing behind.
TEST(PendingFile, AnAnonymousFileHasNoNameUntilLinked) {
    TempDir dir;
    PendingFile file(dir / "staged", Naming::kAnonymous);
    ASSERT_EQ(file.CreateError(), 0);
    ASSERT_EQ(file.Finish(kBytes.data(), kBytes.size()), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    ASSERT_EQ(file.LinkTo(dir / "out"), 0);
    // Looked at while the file is still in scope: without Keep, the destructor takes the linked
    // name away again.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadFile(dir / "out"), kBytes);
}

TEST(PendingFile, AKilledWriterOfAnAnonymousFileLeavesNothing) {
    TempDir dir;
    const pid_t child = fork();
    if (child == 0) {
        PendingFile file(dir / "staged", Naming::kAnonymous);
        // _exit ends the child without running destructors or the test framework's exit code,
        // which belong to the parent. Status 2 means that the file could not be prepared, 4 that
        // the process outlived its signal; both fail the WIFSIGNALED check.
        if (file.CreateError() != 0 || file.Finish(kBytes.data(), kBytes.size()) != 0) _exit(2);
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(PendingFile, AnExactNameThatIsTakenIsRefused) {
    TempDir dir;
    WriteFile(dir / "staged", "another's\n");
    const PendingFile file(dir / "staged", Naming::kExact);
    EXPECT_EQ(file.CreateError(), EEXIST);
    EXPECT_EQ(ReadFile(dir / "staged"), "another's\n");
}

TEST(PendingFile, AMissingFolderIsACreationFailure) {
    TempDir dir;
    const PendingFile file(dir / "missing/.out.XXXXXX", Naming::kFresh);
    EXPECT_EQ(file.CreateError(), ENOENT);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(PendingFile, ALinkNeverReplacesAnExistingTarget) {
    TempDir dir;
    WriteFile(dir / "key.pem", "the old key\n");
    {
        PendingFile file(dir / ".key.XXXXXX", Naming::kFresh);
        ASSERT_EQ(file.Finish(kBytes.data(), kBytes.size()), 0);
        // Linking fails when the name exists, where a rename would replace the file. The listing
        // after the scope shows that the refused file's own pending name is gone as well.
        EXPECT_EQ(file.LinkTo(dir / "key.pem"), EEXIST);
    }
    EXPECT_EQ(ReadFile(dir / "key.pem"), "the old key\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"key.pem"});
}

// The old file is swapped for the new one, not written into: a reader that
// has it open keeps reading the old bytes.
TEST(PendingFile, ARenameReplacesTheTargetWhole) {
    TempDir dir;
    WriteFile(dir / "text.txt", "the old text\n");
    std::ifstream oldReader(dir / "text.txt");
    {
        PendingFile file(dir / ".text.txt.XXXXXX", Naming::kFresh);
        ASSERT_EQ(file.Finish(kBytes.data(), kBytes.size()), 0);
        ASSERT_EQ(file.RenameTo(dir / "text.txt"), 0);
    }
    EXPECT_EQ(ReadFile(dir / "text.txt"), kBytes);
    // This is the reader's first read, made after the rename, so the old bytes come through its
    // open file and not by the name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oldReader), {}), "the old text\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"text.txt"});
}

// A limit on file sizes in this process for the length of a scope; the
// signal it would send is ignored, so the write fails instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Ignored before the limit is set and restored after it is lifted, so that no write can
        // meet the limit with the signal's default action, which ends the process.
        previousAction_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousAction_);
    }

private:
    rlimit previous_{};
    void (*previousAction_)(int);
};

struct Failure {
    const char* name;
    // Takes the file through its steps until one fails; returns that error.
    std::function<int(PendingFile&, const TempDir&)> steps;
    // 0 where the steps all succeed and the file is still dropped, because nothing kept or renamed
    // it.
    int error;
    bool anonymous = true;  // whether an anonymous file takes these steps
};

// Each entry stops short of a finished file, and the folder must end up empty whatever the error.
// "LinkedButNotKept" has its target in place without an error, yet the target goes too, since Keep
// was not called.
const Failure kFailures[] = {
    {"AbandonedUnwritten", [](PendingFile&, const TempDir&) { return 0; }, 0},
    {"AbandonedWritten",
     [](PendingFile& file, const TempDir&) { return file.Finish(kBytes.data(), kBytes.size()); }, 0},
    {"WriteFails",
     [](PendingFile& file, const TempDir&) {
         // kBytes has 22 bytes, so the limit of 8 cuts the write part way. The limit ends with
         // this function, before the test lists the folder.
         const FileSizeLimit limit(8);
         return file.Finish(kBytes.data(), kBytes.size());
     },
     EFBIG},
    {"LinkFails",
     [](PendingFile& file, const TempDir& dir) {
         if (const int error = file.Finish(kBytes.data(), kBytes.size())) return error;
         return file.LinkTo(dir / "missing/out");
     },
     ENOENT},
    {"RenameFails",
     [](PendingFile& file, const TempDir& dir) {
         if (const int error = file.Finish(kBytes.data(), kBytes.size())) return error;
         return file.RenameTo(dir / "missing/out");
     },
     ENOENT, false},
    {"LinkedButNotKept",
     [](PendingFile& file, const TempDir& dir) {
         if (const int error = file.Finish(kBytes.data(), kBytes.size())) return error;
         return file.LinkTo(dir / "out");
     },
     0},
};

class Unfinished : public ::testing::TestWithParam<Failure> {};

TEST_P(Unfinished, LeavesNothing) {
    TempDir dir;
    // The namings share one folder, so whatever one round left behind would also spoil the next.
    for (const Naming naming : {Naming::kFresh, Naming::kExact, Naming::kAnonymous}) {
        // An anonymous file has no name to rename, so the rename case leaves it out.
        if (naming == Naming::kAnonymous && !GetParam().anonymous) continue;
        {
            PendingFile file(dir / (naming == Naming::kFresh ? ".out.XXXXXX" : "staged"), naming);
            ASSERT_EQ(file.CreateError(), 0);
            EXPECT_EQ(GetParam().steps(file, dir), GetParam().error);
        }
        EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, Unfinished, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Each stage includes the steps of the one before; EndedChild relies on this when it links for
// every stage but kPending.
enum class Stage { kPending, kLinked, kKept };

struct Interruption {
    const char* name;
    Stage stage;
    int signal;
    // The names expected in the folder once the child is dead.
    std::vector<std::string> left;
};

// Each of these signals ends a process by default. Before Keep the linked "out" must vanish along
// with the pending name; after it, "out" must survive.
const Interruption kInterruptions[] = {
    {"PendingByInterrupt", Stage::kPending, SIGINT, {}},
    {"PendingByTimer", Stage::kPending, SIGALRM, {}},
    {"LinkedByTermination", Stage::kLinked, SIGTERM, {}},
    {"LinkedByUserSignal", Stage::kLinked, SIGUSR1, {}},
    {"KeptByTermination", Stage::kKept, SIGTERM, {"out"}},
};

// Takes a file to `stage` in a child process that the signal then ends.
int EndedChild(const TempDir& dir, Stage stage, int signal) {
    const pid_t child = fork();
    if (child == 0) {
        // kRemove asks for the clean-up on a signal, which kills the process without running this
        // destructor.
        PendingFile file(dir / ".out.XXXXXX", Naming::kFresh, OnSignal::kRemove);
        if (file.CreateError() != 0 || file.Finish(kBytes.data(), kBytes.size()) != 0) _exit(2);
        if (stage != Stage::kPending && file.LinkTo(dir / "out") != 0) _exit(3);
        if (stage == Stage::kKept) file.Keep();
        // The signal must still end the child after the clean-up, as the parent checks for death
        // by this very signal. Coming back from raise leads to status 4.
        raise(signal);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

class EndedBySignal : public ::testing::TestWithParam<Interruption> {};

TEST_P(EndedBySignal, LeavesWhatWasKeptAlone) {
    TempDir dir;
    const int status = EndedChild(dir, GetParam().stage, GetParam().signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_EQ(dir.Names(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(kInterruptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PendingFile, GivesTheSignalsBackAsItFoundThem) {
    TempDir dir;
    // Starts from SIG_IGN, which differs from the default, so that merely resetting the signal to
    // its default would be noticed at the end.
    void (*const previous)(int) = std::signal(SIGUSR2, SIG_IGN);
    {
        const PendingFile file(dir / ".out.XXXXXX", Naming::kFresh, OnSignal::kRemove);
        ASSERT_EQ(file.CreateError(), 0);
        struct sigaction during {};
        // With a null new action, sigaction reads the current handling and changes nothing.
        sigaction(SIGUSR2, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
    }
    // signal returns the handling it replaces, so one call both checks what PendingFile left and
    // restores what the test found.
    EXPECT_EQ(std::signal(SIGUSR2, previous), SIG_IGN);
}

}  // namespace
