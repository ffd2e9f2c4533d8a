// A flood against scrivlet-drop with the project's own solver: each thread
// asks for a challenge, solves it (work/work_challenge.h) and posts a
// message with it, as fast as it can, until the time is up. The drop runs
// as a CGI program (started for each request, as a web server starts it) or
// behind a web server at a URL on this machine. Prints one line of figures.
//
//   flood_driver cgi DROP SETTINGS MESSAGE_FILE SECONDS THREADS
//   flood_driver http PORT PATH MESSAGE_FILE SECONDS THREADS
//   flood_driver rate SECONDS THREADS    the solver's hashes per second
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "work/work_challenge.h"

// Measures how many messages a drop takes from clients that do the full proof of work. Main fills
// a Target, starts the threads and hands them one Tally and one deadline; Flood then repeats
// challenge, solution and post until that deadline. Post hides the transport: the CGI and HTTP
// paths both end in Parsed and give a Reply, in which status 0 stands for no usable answer. The
// tally is shared under its mutex and printed once the threads are joined. The rate mode runs the
// solver alone and contacts no drop.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Filled by main before the threads start and only read afterwards, so they share one without a
// lock. The cgi flag decides which fields count; the others keep their defaults.
struct Target {
    bool cgi = true;
    std::string drop, settings;  // cgi
    int port = 0;                // http
    std::string path;
};

struct Reply {
    int status = 0;
    std::string body;
};

// Percent-encodes a form value so that '&', '=', '+' and '%' in it are not taken for form syntax.
// A plus sign, byte 0x2B, becomes %2B: its halves 2 and 11 index kHex.
std::string Encoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char is outside what isalnum accepts and would make c
    // >> 4 a negative index.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// One write may take only part of the bytes, so the loop resumes at done. An error ends it
// silently, and the caller still reads whatever answer there is.
void WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Reads until the other side closes or the read fails. No length is looked at, so the peer has to
// close its end.
std::string ReadAll(int fd) {
    std::string out;
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<size_t>(n));
    return out;
}

// The status and body of a CGI answer ("Status: N ...") or an HTTP one.
Reply Parsed(const std::string& answer) {
    Reply reply;
    // For "HTTP/1.1 200 OK" the first space is at 8 and the number is read from 9. For "Status:
    // 429" the label is found first, then the space after its colon.
    const size_t status = answer.find(answer.rfind("HTTP/", 0) == 0 ? " " : "Status: ");
    if (status != std::string::npos) reply.status = std::atoi(answer.c_str() + answer.find(' ', status) + 1);
    const size_t end = answer.find("\r\n\r\n");
    if (end != std::string::npos) reply.body = answer.substr(end + 4);
    return reply;
}

Reply PostCgi(const Target& target, const std::string& body) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates come before the closes, since the child needs its pipe ends on 0 and 1 first.
    // A copy of in[1] left open in the child would keep its own input from ever ending.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (const int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    // These strings are the child's whole environment; nothing is inherited. They must outlive
    // envp, which points into them.
    const std::string env[] = {"REQUEST_METHOD=POST", "CONTENT_LENGTH=" + std::to_string(body.size()),
                               "SCRIVLET_DROP_CONFIG=" + target.settings, "HTTP_ACCEPT=application/json"};
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(target.drop.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, target.drop.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copies of the child's ends. With out[1] still open here, ReadAll would
    // wait forever after the child exits.
    close(in[0]);
    close(out[1]);
    if (spawned == 0) WriteAll(in[1], body);
    close(in[1]);
    const std::string answer = ReadAll(out[0]);
    close(out[0]);
    // Collects the exited child; otherwise each request would leave a zombie process behind.
    if (spawned == 0) waitpid(pid, nullptr, 0);
    return Parsed(answer);
}

// Uses one connection per request. HTTP/1.0 without keep-alive has the server close after its
// answer, which is the end ReadAll waits for. A failed connect gives an empty Reply.
Reply PostHttp(const Target& target, const std::string& body) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(target.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return {};
    }
    WriteAll(fd, "POST " + target.path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n" +
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::string answer = ReadAll(fd);
    close(fd);
    return Parsed(answer);
}

Reply Post(const Target& target, const std::string& body) {
    return target.cgi ? PostCgi(target, body) : PostHttp(target, body);
}

// "challenge" and "work" from {"challenge":"...","work":N}.
bool ReadChallenge(const std::string& body, std::string& challenge, uint64_t& work) {
    const size_t start = body.find("\"challenge\":\"");
    const size_t workAt = body.find("\"work\":");
    if (start == std::string::npos || workAt == std::string::npos) return false;
    // The 13 is the length of the searched text up to the value. In {"challenge":"ab.1","work":50}
    // start is 1, the value begins at 14 and the closing quote is at 18, so 18 - 1 - 13 = 4
    // characters are taken, without unescaping.
    challenge = body.substr(start + 13, body.find('"', start + 13) - start - 13);
    work = std::strtoull(body.c_str() + workAt + 7, nullptr, 10);
    // Zero work is refused, which also covers text that strtoull can't read as a number.
    return !challenge.empty() && work > 0;
}

// The mutex guards the other fields while threads run. A challenge request that got no answer also
// counts in challengesRefused, and lastWork is from whichever thread stored last.
struct Tally {
    std::mutex lock;
    std::map<int, long> statuses;  // of the posts
    long challengesRefused = 0;
    uint64_t hashes = 0;
    uint64_t lastWork = 0;
};

void Flood(const Target& target, const std::string& message, Clock::time_point end, Tally& tally) {
    while (Clock::now() < end) {
        std::string challenge;
        uint64_t work = 0, tried = 0;
        if (!ReadChallenge(Post(target, "challenge=new").body, challenge, work)) {
            {
                // The inner block frees the lock before the sleep, so the other threads aren't
                // held up for 200 ms.
                const std::lock_guard<std::mutex> hold(tally.lock);
                ++tally.challengesRefused;
            }
            // A full hour: a flooder loses nothing by asking again soon.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        const uint64_t solution = SolveChallenge(challenge, work, 0, 1, tried);
        // Solving can outlast the deadline, so the clock is read again. A late solution isn't
        // sent: status 0 keeps it out of the counts, though its hashes are still added.
        const int status = Clock::now() < end ? Post(target, "challenge=" + Encoded(challenge) +
                                                                 "&work=" + std::to_string(solution) +
                                                                 "&message=" + Encoded(message))
                                                    .status
                                              : 0;
        const std::lock_guard<std::mutex> hold(tally.lock);
        tally.hashes += tried;
        tally.lastWork = work;
        if (status != 0) ++tally.statuses[status];
    }
}

// Hashes per second of the solver on `threads` threads, alone.
int Rate(double seconds, int threads) {
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::atomic<uint64_t> hashes{0};
    std::vector<std::thread> workers;
    // The loop changes i while workers run, so each takes its own copy.
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            for (uint64_t round = 0; Clock::now() < end; ++round) {
                // The round number changes the challenge on each pass, so a thread doesn't repeat
                // the same search.
                const std::string challenge =
                    ChallengeBody(1 << 20, 1797545412, std::string(31, 'a') + std::to_string(i)) + "." +
                    std::to_string(round);
                uint64_t tried = 0;
                SolveChallenge(challenge, 1 << 20, 0, 1, tried);
                hashes += tried;
            }
        });
    for (std::thread& worker : workers) worker.join();
    // A solve under way at the deadline runs to its end, so the divisor is the time taken:
    // 5,000,000 hashes in 2.5 s print 2000000, even if 2 s were asked for.
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.0f\n", hashes / took);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "rate") return Rate(std::atof(argv[2]), std::atoi(argv[3]));
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: %s cgi DROP SETTINGS MESSAGE SECONDS THREADS\n"
                     "       %s http PORT PATH MESSAGE SECONDS THREADS\n",
                     argv[0], argv[0]);
        return 2;
    }
    Target target;
    target.cgi = std::string(argv[1]) == "cgi";
    if (target.cgi) {
        target.drop = argv[2];
        target.settings = argv[3];
    } else {
        target.port = std::atoi(argv[2]);
        target.path = argv[3];
    }
    std::ifstream file(argv[4], std::ios::binary);
    std::stringstream message;
    message << file.rdbuf();
    const double seconds = std::atof(argv[5]);
    const int threads = std::atoi(argv[6]);
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Tally tally;
    std::vector<std::thread> workers;
    // Each worker gets its own copy of the message from str(). The captured references stay valid
    // because main joins the threads before it returns.
    for (int i = 0; i < threads; ++i) workers.emplace_back([&] { Flood(target, message.str(), end, tally); });
    for (std::thread& worker : workers) worker.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Indexing with 200 adds a zero entry if nothing was delivered, so 0 is printed; the loop
    // below skips that entry.
    std::printf("seconds %.1f threads %d delivered %ld", took, threads, tally.statuses[200]);
    for (const auto& [status, count] : tally.statuses)
        if (status != 200) std::printf(" refused_%d %ld", status, count);
    // This hash rate is spread over the whole run, requests and pauses included, so it isn't the
    // bare solver speed that Rate prints.
    std::printf(" challenges_refused %ld hashes %llu hashes_per_second %.0f last_work %llu\n",
                tally.challengesRefused, static_cast<unsigned long long>(tally.hashes), tally.hashes / took,
                static_cast<unsigned long long>(tally.lastWork));
    return 0;
}
