/*
 * Appends a JSON line per note to the file named by the environment, or does nothing when no file
 * is open.
 */
#include "trace_log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace standin {

TraceLog::TraceLog() {
    const char* path = std::getenv("SINGBOX_STANDIN_TRACE");
    // An empty value counts as unset.
    if (path && *path) file_ = std::fopen(path, "a");
}

TraceLog::~TraceLog() {
    if (file_) std::fclose(file_);
}

void TraceLog::note(const std::string& kind, const std::string& user, const std::string& outbound,
                    const std::string& target) {
    if (!file_) return;
    const std::string line =
        nlohmann::json{{"kind", kind}, {"user", user}, {"outbound", outbound}, {"target", target}}.dump() +
        "\n";
    std::lock_guard<std::mutex> lock(mu_);
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed per line so that another process can read it immediately.
    std::fflush(file_);
}

}  // namespace standin
