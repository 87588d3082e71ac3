#pragma once

#include "support/test_paths.h"

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace harlix::test {

// The stand-in engine built with the tests (<build>/bin/singbox-standin).
std::filesystem::path standinProgram();

// Copies the stand-in into `folder` under the engine's name `sing-box` and returns its path.
std::filesystem::path installStandin(const std::filesystem::path& folder);

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();

// A socket connected to 127.0.0.1:port, or -1.
int connectLoopback(int port);

// Connects to 127.0.0.1:port until it answers or `limit` passes.
bool waitForLoopbackPort(int port, std::chrono::milliseconds limit);

// One stand-in engine process: copied into a temporary install folder as `sing-box`, started with
// a document, stopped by pid (SIGTERM, then SIGKILL) when the object goes.
class StandinEngine {
public:
    StandinEngine();
    ~StandinEngine();
    StandinEngine(const StandinEngine&) = delete;
    StandinEngine& operator=(const StandinEngine&) = delete;

    const std::filesystem::path& program() const { return program_; }
    const std::filesystem::path& folder() const { return dir_.path(); }

    // A document whose controller API listens on 127.0.0.1:port with the secret (none when empty).
    static nlohmann::json document(int port, const std::string& secret = "");

    // Writes the document to config.json in the folder and runs `sing-box run -c <file>`.
    bool start(const nlohmann::json& doc);
    // As start(), then waits until the controller port accepts connections.
    bool startAndWait(const nlohmann::json& doc, int port,
                      std::chrono::milliseconds limit = std::chrono::seconds(5));

    pid_t pid() const { return pid_; }
    bool running();
    // The exit code once the process ended within `limit` (128 + signal for a signal).
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    // SIGTERM, and SIGKILL when it is still there after `grace`; gives the exit code.
    std::optional<int> stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    std::string output() const;  // everything the program wrote to stdout and stderr

private:
    TempDir dir_;
    std::filesystem::path program_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

}  // namespace harlix::test
