#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace harlix::test {

// A program that reads command lines on standard input and writes one JSON object a line: started
// without a shell with the given environment, its standard error to a file, killed with the test
// if it dies (PR_SET_PDEATHSIG) and by pid when the object goes unless it has exited.
class PipedProgram {
public:
    using Json = nlohmann::ordered_json;

    PipedProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::filesystem::path& errors);
    ~PipedProgram();
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    void send(const std::string& line);
    void closeInput();

    // The first line from index `from` on that matches, waiting at most `limit`.
    std::optional<Json> waitFor(const std::function<bool(const Json&)>& match,
                                std::chrono::milliseconds limit, std::size_t from = 0);
    // Waits until the last line holding `key` satisfies `match`; that line's value of `key`.
    std::optional<Json> latestWhen(const std::string& key, const std::function<bool(const Json&)>& match,
                                   std::chrono::milliseconds limit = std::chrono::seconds(60));
    std::optional<Json> latest(const std::string& key) const;
    // The values of `key` in the lines from index `from` on.
    std::vector<Json> valuesSince(const std::string& key, std::size_t from) const;
    // How many lines have come so far (after taking in what is waiting).
    std::size_t count();
    // The exit code (128 + signal when killed) once it has ended within `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    std::string all() const;

private:
    bool read(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool exited_ = false;
    std::string pending_;
    std::vector<Json> lines_;
};

}  // namespace harlix::test
