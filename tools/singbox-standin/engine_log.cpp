/*
 * Formats log lines and writes them to the file named by the last configure, or to standard error
 * when there is none. The public calls each take the mutex and then use the private helpers, which
 * expect it to be held, so lines from several threads don't mix.
 */
#include "engine_log.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace standin {

EngineLog::EngineLog() : started_(std::chrono::steady_clock::now()) {}

EngineLog::~EngineLog() {
    if (file_) std::fclose(file_);
}

void EngineLog::configure(bool timestamp, bool disabled, const std::string& outputPath) {
    std::lock_guard lock(mu_);
    timestamp_ = timestamp;
    disabled_ = disabled;
    if (file_) std::fclose(file_);
    // A file that cannot be opened leaves file_ null, so write falls back to standard error.
    file_ = outputPath.empty() ? nullptr : std::fopen(outputPath.c_str(), "a");
}

std::string EngineLog::prefix(const std::string& level) const {
    std::string upper = level;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (timestamp_) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%z %Y-%m-%d %H:%M:%S", &local);
        return std::string(stamp) + " " + upper + " ";
    }
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count();
    char head[32];
    std::snprintf(head, sizeof head, "[%04lld] ", static_cast<long long>(seconds));
    return upper + head;
}

void EngineLog::line(const std::string& level, const std::string& message) {
    std::lock_guard lock(mu_);
    // Fatal and panic lines get through even when logging is disabled, and so does raw, which
    // skips this check.
    if (disabled_ && level != "fatal" && level != "panic") return;
    write(prefix(level) + message);
}

void EngineLog::raw(const std::string& text) {
    std::lock_guard lock(mu_);
    write(text);
}

void EngineLog::write(const std::string& text) {
    std::FILE* out = file_ ? file_ : stderr;
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace standin
