/*
 * Runs a program with pipes on its standard input and output and parses each line it prints into
 * lines_. Nothing reads in the background: output is taken in only during waitFor(), latestWhen()
 * and count(), while latest(), valuesSince() and all() look at what is already there. To see only
 * the answers to a command, call count() before send() and pass the result as `from`.
 */
#include "support/piped_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/poll.h"

namespace harlix::test {

PipedProgram::PipedProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::filesystem::path& errors) {
    int in[2], out[2];
    if (args.empty() || ::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    std::vector<std::string> argv = args;
    std::vector<std::string> envv = env;
    std::vector<char*> a, e;
    for (std::string& x : argv) a.push_back(x.data());
    a.push_back(nullptr);
    for (std::string& x : envv) e.push_back(x.data());
    e.push_back(nullptr);
    const std::string errorFile = errors.string();
    // Taken before the fork: if the parent dies before the child's prctl() call, no death signal
    // would come, and the changed parent pid is the only sign of it.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, 2);
        ::execvpe(a[0], a.data(), e.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    // Made non-blocking below, so that draining the pipe ends when it is empty instead of hanging.
    output_ = out[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
}

PipedProgram::~PipedProgram() {
    closeInput();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void PipedProgram::send(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ >= 0) (void)!::write(input_, text.data(), text.size());
}

void PipedProgram::closeInput() {
    if (input_ >= 0) ::close(input_);
    // Makes a second call, such as the destructor's, do nothing.
    input_ = -1;
}

std::optional<PipedProgram::Json> PipedProgram::waitFor(const std::function<bool(const Json&)>& match,
                                                        std::chrono::milliseconds limit, std::size_t from) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // `i` outlives each round, so a line is tested once however often more output arrives.
    for (std::size_t i = from;;) {
        for (; i < lines_.size(); ++i)
            if (match(lines_[i])) return lines_[i];
        // Checked after the lines at hand, so a zero limit still finds one already taken in. The
        // end of the output stops the wait early.
        if (std::chrono::steady_clock::now() >= end || !read(std::chrono::milliseconds(50)))
            return std::nullopt;
    }
}

std::optional<PipedProgram::Json> PipedProgram::latestWhen(const std::string& key,
                                                           const std::function<bool(const Json&)>& match,
                                                           std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Only the newest value counts: an earlier match is passed over once a later line holds
        // the key.
        const std::optional<Json> now = latest(key);
        if (now && match(*now)) return now;
        if (std::chrono::steady_clock::now() >= end || !read(std::chrono::milliseconds(50)))
            return std::nullopt;
    }
}

std::optional<PipedProgram::Json> PipedProgram::latest(const std::string& key) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->is_object() && it->contains(key)) return (*it)[key];
    return std::nullopt;
}

std::vector<PipedProgram::Json> PipedProgram::valuesSince(const std::string& key, std::size_t from) const {
    std::vector<Json> out;
    for (std::size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].is_object() && lines_[i].contains(key)) out.push_back(lines_[i][key]);
    return out;
}

std::size_t PipedProgram::count() {
    // Everything written so far, so that lines after the count come after this call.
    char buffer[16384];
    for (ssize_t n; output_ >= 0 && (n = ::read(output_, buffer, sizeof buffer)) > 0;)
        pending_.append(buffer, static_cast<std::size_t>(n));
    // Splits what the loop gathered into lines, even when there is nothing more to read.
    read(std::chrono::milliseconds(0));
    return lines_.size();
}

std::optional<int> PipedProgram::waitExit(std::chrono::milliseconds limit) {
    std::optional<int> code;
    pollUntil(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // Keeps the destructor from killing a pid that has been reaped.
            exited_ = true;
            // A program ended by SIGKILL, signal 9, gives 137.
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        limit);
    return code;
}

std::string PipedProgram::all() const {
    std::string out;
    for (const Json& l : lines_) out += l.dump() + "\n";
    return out;
}

// Takes in what arrived within `wait`; false once the output has ended.
bool PipedProgram::read(std::chrono::milliseconds wait) {
    if (output_ < 0) return false;
    pollfd p{output_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(wait.count()));
    char buffer[16384];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = pending_.find('\n')) != std::string::npos;) {
        // Without exceptions, a line that is not JSON becomes a discarded value. It still counts
        // as a line, but the lookups by key skip it since it is no object.
        lines_.push_back(Json::parse(pending_.substr(0, at), nullptr, false));
        // A half line stays for the next read: after `{"a":1}`, a line break and `{"b"`, one line
        // is stored and `{"b"` remains.
        pending_.erase(0, at + 1);
    }
    // Only 0 means the end; a negative result is also what an empty pipe gives.
    return n != 0;
}

}  // namespace harlix::test
