#pragma once

#include "data/models/json.h"

#include <QString>

#include <optional>

namespace harlix {

// One configuration as the lists and the connection controller see it. Rows are told apart by
// link or connection key, never by object, so there is deliberately no equality.
struct ConfigEntry {
    QString remark;
    QString uri;

    // The name in a link's fragment; "config" without one.
    static QString remarkFromUri(const QString& link);
};

// One row of a list.
struct PingedConfig {
    ConfigEntry entry;
    std::optional<int> ping;  // milliseconds; none when not measured or the last try failed
    bool pinging = false;     // never stored

    bool isInfo() const;     // a subscription's information line, not a server
    bool isDnsOnly() const;  // a "dns://" entry

    // {"remark", "uri", "ping"} in this order, ping null without a latency.
    Json toJson() const;
    // None when a known key holds a value of the wrong JSON type: such a cache does not read.
    static std::optional<PingedConfig> fromJson(const Json& object);
};

// The address of one row: a group id ("sub_" + id, "imported" or "free") and its link.
struct RowTarget {
    QString groupId;
    QString uri;
};

}  // namespace harlix
