// WriteAll goes on through short writes and signals until every byte is
// written, and reports a failure as its error number, never as a death.
#include "posix/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "posix/descriptor.h"
#include "process.h"

namespace {

// A signal's handling for the length of a scope.
class SignalHandled {
public:
    SignalHandled(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction handling {};
        handling.sa_handler = handler;
        sigemptyset(&handling.sa_mask);
        sigaction(signal_, &handling, &previous_);
    }
    ~SignalHandled() { sigaction(signal_, &previous_, nullptr); }
    SignalHandled(const SignalHandled&) = delete;
    SignalHandled& operator=(const SignalHandled&) = delete;

private:
    int signal_;
    struct sigaction previous_;
};

void Interrupt(int) {}

struct Pipe {
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        reading = Descriptor(fds[0]);
        writing = Descriptor(fds[1]);
    }
    Descriptor reading;
    Descriptor writing;
};

// Bytes that differ from their neighbours, so that a lost or repeated piece
// shows.
std::string Numbered(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

int Waiting(int fd) {
    int waiting = 0;
    EXPECT_EQ(ioctl(fd, FIONREAD, &waiting), 0);
    return waiting;
}

void ReadInto(int fd, size_t size, std::string& received) {
    std::string part(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, &part[got], size - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    received += part;
}

// Each time the pipe is full the writer, blocked in write, gets a signal
// whose handler does not restart the call: the system returns the part it
// took (a short write) or, when it took nothing, fails it with EINTR.
TEST(WriteAll, GoesOnThroughShortWritesAndSignals) {
    const SignalHandled interrupted(SIGUSR1, Interrupt);
    Pipe pipe;
    const int capacity = fcntl(pipe.writing.get(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string bytes = Numbered(static_cast<size_t>(capacity) * 16 + 1000);
    std::atomic<bool> done{false};
    int result = -1;
    std::thread writer([&] {
        result = WriteAll(pipe.writing.get(), bytes.data(), bytes.size());
        pipe.writing.Close();
        done = true;
    });
    std::string received;
    for (;;) {
        const int waiting = Waiting(pipe.reading.get());
        if (waiting == capacity && !done) {
            pthread_kill(writer.native_handle(), SIGUSR1);
            ReadInto(pipe.reading.get(), static_cast<size_t>(waiting), received);
        } else if (done) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    writer.join();
    ReadInto(pipe.reading.get(), static_cast<size_t>(Waiting(pipe.reading.get())), received);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

TEST(WriteAll, AReaderThatIsGoneIsAFailureNotADeath) {
    const SignalHandled ignored(SIGPIPE, SIG_IGN);
    Pipe pipe;
    pipe.reading.Close();
    errno = 0;
    EXPECT_EQ(WriteAll(pipe.writing.get(), "text", 4), EPIPE);
    EXPECT_EQ(errno, EPIPE);
}

// The file size limit takes the first part and refuses the rest: what was
// written stays, and the error is the refusal's.
TEST(WriteAll, AFileSizeLimitEndsItPartWay) {
    const SignalHandled ignored(SIGXFSZ, SIG_IGN);
    TempDir dir;
    const Descriptor file(open((dir / "limited").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(file.IsOpen());
    const std::string bytes = Numbered(10000);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = WriteAll(file.get(), bytes.data(), bytes.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    EXPECT_EQ(result, EFBIG);
    EXPECT_TRUE(ReadFile(dir / "limited") == bytes.substr(0, 4096));
}

}  // namespace
