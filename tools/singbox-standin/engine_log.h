#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace standin {

// Writes log lines the way the engine does: "+0000 2006-01-02 15:04:05 LEVEL message" with
// timestamps, "LEVEL[0012] message" (seconds since start) without.
class EngineLog {
public:
    EngineLog();
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Output settings from the document's "log" object; an empty path means standard error.
    void configure(bool timestamp, bool disabled, const std::string& outputPath);

    void line(const std::string& level, const std::string& message);
    void raw(const std::string& text);  // a line exactly as given

private:
    std::string prefix(const std::string& level) const;
    void write(const std::string& text);

    std::mutex mu_;
    std::chrono::steady_clock::time_point started_;
    bool timestamp_ = false;
    bool disabled_ = false;
    std::FILE* file_ = nullptr;
};

}  // namespace standin
