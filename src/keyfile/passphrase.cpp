#include "keyfile/passphrase.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "posix/descriptor.h"
#include "posix/write_all.h"

namespace {

const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Reads up to a line feed or the end; false when the line is longer than
// kLongestPassphrase. `error` is set when a read fails.
bool ReadLine(int fd, CryptoPP::SecByteBlock& line, bool& ended, int& error) {
    CryptoPP::SecByteBlock buffer(kLongestPassphrase);
    size_t size = 0;
    ended = false;
    error = 0;
    for (;;) {
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            return true;
        }
        if (got == 0) {
            ended = true;
            break;
        }
        if (c == '\n') break;
        if (size == buffer.size()) return false;
        buffer[size++] = static_cast<CryptoPP::byte>(c);
    }
    line.Assign(buffer, size);
    return true;
}

// The terminal whose echo is off, for the signal handler.
int gTerminal = -1;
termios gSaved;

void RestoreAndResignal(int signal) {
    tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off while it lives; a signal that ends the process turns it back on.
class EchoOff {
public:
    explicit EchoOff(int terminal) {
        if (tcgetattr(terminal, &gSaved) != 0) return;
        termios quiet = gSaved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        gTerminal = terminal;
        for (const int signal : kEndingSignals) std::signal(signal, RestoreAndResignal);
        active_ = tcsetattr(terminal, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
        for (const int signal : kEndingSignals) std::signal(signal, SIG_DFL);
        gTerminal = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
};

// A prompt that cannot be shown is no reason to stop: the reading that
// follows tells whether there is a terminal to type on.
void Say(int terminal, const std::string& text) {
    static_cast<void>(WriteAll(terminal, text.data(), text.size()));
}

std::string TooLong(const std::string& where) {
    return "the passphrase " + where + " is longer than " + std::to_string(kLongestPassphrase) + " bytes";
}

}  // namespace

CryptoPP::SecByteBlock ReadPassphraseFile(const std::string& path) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.IsOpen())
        throw PassphraseProblem("cannot open passphrase file '" + path + "': " + std::strerror(errno));
    CryptoPP::SecByteBlock line;
    bool ended = false;
    int error = 0;
    if (!ReadLine(file.get(), line, ended, error)) throw PassphraseProblem(TooLong("in '" + path + "'"));
    if (error != 0)
        throw PassphraseProblem("cannot read passphrase file '" + path + "': " + std::strerror(error));
    return line;
}

CryptoPP::SecByteBlock AskPassphrase(const std::string& prompt, const std::string& noTerminal) {
    const Descriptor terminal(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!terminal.IsOpen()) throw PassphraseProblem(noTerminal);
    CryptoPP::SecByteBlock line;
    bool ended = false;
    int error = 0;
    bool fits = false;
    {
        // Echo goes off before the prompt shows, so nothing typed after it
        // can appear.
        const EchoOff quiet(terminal.get());
        Say(terminal.get(), prompt);
        fits = ReadLine(terminal.get(), line, ended, error);
    }
    Say(terminal.get(), "\n");
    if (!fits) throw PassphraseProblem(TooLong("typed"));
    if (error != 0)
        throw PassphraseProblem(std::string("cannot read the passphrase: ") + std::strerror(error));
    if (ended && line.empty()) throw PassphraseProblem("no passphrase was typed");
    return line;
}
