#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace harlix::service {

inline constexpr size_t kMaxRequestLine = 4 * 1024 * 1024;  // the line feed included
inline constexpr const char* kMalformedRequest = "harlix: malformed request";

// One client request line. Keys match without regard to case; absent or null leaves a field empty.
struct Request {
    std::string Op;
    std::string Engine;
    std::string Config;
    std::uint32_t ClientPid = 0;
    std::string Secret;
    std::string MgmtPassword;
};

// One reply line. Empty texts, a zero port, empty features and an unknown exit code are left out.
struct Response {
    bool OK = false;
    std::string Error;
    std::string Detail;
    std::string Version;
    std::map<std::string, bool> Features;
    int Port = 0;
    bool Running = false;
    std::string Engine;
    std::optional<std::int64_t> ExitCode;
    std::string Log;
};

// The request of one line, or none when the line is malformed (not an object of the right types,
// or without an op).
std::optional<Request> ReadRequest(std::string_view line);

// The compact JSON of a reply with its keys in wire order, followed by "\n". Bytes that are not
// UTF-8 are written as U+FFFD.
std::string WriteResponse(const Response& response);

}  // namespace harlix::service
