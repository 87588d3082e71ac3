// Pairing through nginx on loopback with two harlix-inspect tv processes: the TV's panel
// (tv pair, declining each offer so that the same link is offered every round) and a sender
// (tv send) per round. Prints, over 20 rounds, the time from the sender's submit being answered
// to the TV showing the offer, both read off the programs' output as it comes.
//
//     tv_pairing_bench [--rounds N]
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/tv/pairing_backend.h"

namespace {

namespace t = harlix::test;
using Clock = std::chrono::steady_clock;
using harlix::Json;

// A program whose standard output is read line by line as it comes, each line stamped.
class Reader {
public:
    // Starts args[0] with its standard output on a pipe; its standard error stays this program's.
    // If the pipe cannot be made, pid_ and fd_ keep -1, and next() then returns none at once.
    explicit Reader(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execvp needs a null pointer at the end of the array. The other pointers borrow from
            // `args`, which the child still has in its own copy of memory.
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only when execvp fails. _exit leaves out the exit handlers and buffered
            // output that the child copied from the parent.
            _exit(127);
        }
        // The parent must drop its write end, or read() would never report the end of output after
        // the child is gone.
        close(fds[1]);
        fd_ = fds[0];
    }
    // Asks the program to end and waits until it has, so no zombie is left and no program outlives
    // its Reader.
    ~Reader() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // A copy would signal the same process and close the same descriptor a second time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next JSON line and when it was read; none at the end or after `within`.
    std::optional<std::pair<Json, Clock::time_point>> next(std::chrono::milliseconds within) {
        // One deadline for the whole call: lines that are skipped and partial reads do not extend
        // it.
        const auto until = Clock::now() + within;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                Json j = Json::parse(line, nullptr, false);
                // The pipe is read only when no full line is buffered, so stamp_ is the time of
                // the chunk that completed this line. Lines that came in one chunk share one time.
                if (!j.is_discarded()) return std::pair{std::move(j), stamp_};
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            // Checked after the buffer, so full lines already read are still handed out when the
            // time is up or the output has ended.
            if (left.count() <= 0 || fd_ < 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            // End of output or a read error. The -1 makes the next pass return none; trailing text
            // without a line end is never handed out.
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                continue;
            }
            stamp_ = Clock::now();
            buffer_.append(chunk, std::size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    Clock::time_point stamp_;
};

// A missing key and a value that is not a string both read as empty, so callers can compare
// without checking first.
std::string textAt(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    // At least one round is run, because the median below indexes into `spans`; text that is not a
    // number counts as 0 and so becomes 1.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    t::PairingBackend pairing;
    pairing.up(600);
    // A fatal GoogleTest assertion only returns from the function it stands in, so main has to ask
    // after each step.
    if (::testing::Test::HasFatalFailure()) return 1;
    pairing.senderHasHome();
    if (::testing::Test::HasFatalFailure()) return 1;

    Reader tv(pairing.commandOf("tv", {"tv", "pair", "--confirm", "decline", "--max", "900"}));
    std::set<std::string> seen;
    std::vector<double> spans;
    for (int round = 0; round < rounds; ++round) {
        std::string code;
        while (code.empty()) {
            auto line = tv.next(std::chrono::seconds(30));
            if (!line) {
                std::fprintf(stderr, "round %d: the TV showed no new code\n", round + 1);
                return 1;
            }
            const std::string session = textAt(line->first, "session");
            // The TV may report the same session more than once. Only a session not seen before
            // starts a round, so a code from an earlier round is not sent again.
            if (textAt(line->first, "phase") == "waiting" && !session.empty() && !seen.count(session)) {
                seen.insert(session);
                // Keeps the digits alone, so a code shown as "123 456" is sent as "123456".
                for (char c : textAt(line->first, "code"))
                    if (c >= '0' && c <= '9') code += c;
            }
        }
        // Lives for one round: its destructor ends and reaps this sender before the next round
        // waits for a new code.
        Reader sender(pairing.commandOf("sender", {"tv", "send", code}));
        auto sent = sender.next(std::chrono::seconds(30));
        if (!sent || textAt(sent->first, "sent").empty()) {
            std::fprintf(stderr, "round %d: not sent: %s\n", round + 1,
                         sent ? sent->first.dump().c_str() : "");
            return 1;
        }
        for (;;) {
            auto line = tv.next(std::chrono::seconds(30));
            if (!line) {
                std::fprintf(stderr, "round %d: no offer on the TV\n", round + 1);
                return 1;
            }
            if (textAt(line->first, "phase") == "confirm") {
                // Both stamps come from this process's steady clock, so they can be subtracted.
                // They mark when the lines were read here, not when the programs wrote them.
                spans.push_back(
                    std::chrono::duration<double, std::milli>(line->second - sent->second).count());
                break;
            }
        }
    }
    // Sorting puts the ends first and last and the median in the middle. With 20 rounds the index
    // is 10, the upper of the two middle values.
    std::sort(spans.begin(), spans.end());
    std::printf("submit answered to offer shown, %zu pairings: median %.0f ms  max %.0f ms  min %.0f ms\n",
                spans.size(), spans[spans.size() / 2], spans.back(), spans.front());
    pairing.down();
    return 0;
}
