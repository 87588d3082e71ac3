#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlix::service {

// The fields of one profile line as OpenVPN 2.6's option parser reads them (parse_line and the
// "--" that read_config_file strips from the first field). ok is false where OpenVPN refuses the
// line: a bad backslash, an open quote, a field that does not end, one longer than it takes.
struct OvpnFields {
    bool ok = true;
    std::vector<std::string> fields;
    std::string error;
};

OvpnFields SplitOvpnLine(std::string_view line);

// The characters OpenVPN takes as blanks between fields (isspace in the C locale).
bool IsOvpnBlank(char c);

// The line (without its line feed) that OpenVPN reads back as exactly these fields; none when a
// field holds a line feed or a NUL, which no line can carry.
std::optional<std::string> JoinOvpnFields(const std::vector<std::string>& fields);

// OpenVPN keeps at most this many fields of a line and ignores the rest of it.
constexpr size_t kOvpnMaxFields = 16;
// A longer field is refused.
constexpr size_t kOvpnFieldBytes = 256;

}  // namespace harlix::service
