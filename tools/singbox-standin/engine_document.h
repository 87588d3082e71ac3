#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct Outbound {
    std::string tag;
    std::string type;
    std::string server;
    int serverPort = 0;
    std::vector<std::string> members;  // selector / urltest
    std::string defaultMember;         // selector "default"
};

// Test controls that only the stand-in reads, from the top-level "standin" object:
//   "log_lines": ["verbatim line", {"level": "fatal", "message": "..."}, ...]  printed at start
//   "exit_after_ms": N   exit N ms after start (0: before the controller listens)
//   "exit_code": N       the code of that exit (default 0)
//   "traffic_404": true  /traffic answers 404, as an engine without the stream
//   "traffic": {"up": N, "down": N}  bytes per second reported by /traffic and /connections
//   "now": {"group": "member"}       the member a urltest/selector group reports as chosen
struct StandinOptions {
    nlohmann::json logLines = nlohmann::json::array();
    std::optional<int64_t> exitAfterMs;
    int exitCode = 0;
    bool traffic404 = false;
    int64_t upPerSecond = 0;
    int64_t downPerSecond = 0;
    nlohmann::json now = nlohmann::json::object();
};

struct EngineDocument {
    std::optional<std::string> controllerHost;  // set when the controller API is enabled
    int controllerPort = 0;
    std::string secret;
    bool logTimestamp = false;
    bool logDisabled = false;
    std::string logOutput;
    std::vector<Outbound> outbounds;  // outbounds and endpoints, in document order
    StandinOptions standin;

    const Outbound* find(const std::string& tag) const;
};

struct DocumentError {
    std::string message;  // the text after "FATAL[0000] "
};

struct LoadResult {
    std::optional<EngineDocument> document;
    std::optional<DocumentError> error;
};

// Reads and checks the configuration document as the engine would before starting anything.
LoadResult loadDocument(const std::string& path);
LoadResult parseDocument(const std::string& text, const std::string& path);

}  // namespace standin
