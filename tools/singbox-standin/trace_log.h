#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace standin {

// One JSON line per connection the stand-in forwards or measures, in the file that
// SINGBOX_STANDIN_TRACE names: {"kind": "forward"|"delay"|"dns", "user": ..., "outbound": ...,
// "target": "host:port"}. Lets a test see which server was really asked for a document the app
// wrote, which carries no test controls of its own.
class TraceLog {
public:
    TraceLog();  // from the environment; silent without the variable
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void note(const std::string& kind, const std::string& user, const std::string& outbound,
              const std::string& target);

private:
    std::mutex mu_;
    std::FILE* file_ = nullptr;
};

}  // namespace standin
