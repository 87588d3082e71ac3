#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlix::service {

// Where a directive stands: in the profile itself or inside a <connection> block, where OpenVPN
// takes only the options of one connection.
enum class OvpnScope { Profile, Connection };

struct OvpnVerdict {
    std::optional<std::vector<std::string>> kept;  // the fields to write; none drops the directive
    std::string note;                              // for the engine's log; empty when kept as it was
};

// Keeps a directive only when a connecting client needs it and it names no file, runs nothing
// and loads nothing. "setenv opt NAME ..." is judged as NAME. devTypeTun: the profile sets
// "dev-type tun", so a device of another plain name is still a tun device.
OvpnVerdict JudgeOvpnDirective(const std::vector<std::string>& fields, OvpnScope scope, bool devTypeTun);

// Whether an inline block of this name is kept.
bool OvpnBlockAllowed(std::string_view name, OvpnScope scope);

// The directive a line stands for: its fields without a leading "setenv opt".
std::vector<std::string> OvpnEffectiveFields(const std::vector<std::string>& fields);

// A name from a profile made safe for a log line: printable, short, no blanks.
std::string OvpnShownName(std::string_view name);

}  // namespace harlix::service
