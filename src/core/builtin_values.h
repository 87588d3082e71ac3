#pragma once

#include <QString>

#include <optional>

#include "data/models/json.h"

namespace harlix {

// The outside addresses and other values built into the app, from one JSON file: `builtin.json`
// beside the program, or the file named by HARLIX_BUILTIN in its place. A missing file or member
// gives none.
class BuiltinValues {
public:
    BuiltinValues() = default;  // no values at all
    explicit BuiltinValues(Json document);

    // The file's values; none of them when it is missing, unreadable or not a JSON object.
    static BuiltinValues fromFile(const QString& path);
    // HARLIX_BUILTIN when set, else builtin.json in the program's folder.
    static QString defaultPath();
    // The process's values, read from defaultPath() on first use and then kept.
    static const BuiltinValues& instance();

    // A member that is a non-empty string.
    std::optional<QString> text(const char* member) const;

    // Origin of the maker's rule-set server ("https://host[:port]").
    std::optional<QString> rulesOrigin() const { return text("rulesOrigin"); }
    // The public host name whose A record the DNS probes ask for.
    std::optional<QString> dnsProbeName() const { return text("dnsProbeName"); }
    // The DNS server the measuring engine resolves names with until the settings give one.
    std::optional<QString> pingDnsServer() const { return text("pingDnsServer"); }

private:
    Json document_ = Json::object();
};

}  // namespace harlix
