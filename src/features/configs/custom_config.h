#pragma once

#include "data/models/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

// One configuration added by hand.
struct CustomConfig {
    QString id;  // never empty
    QString remark;
    QString uri;
    QDateTime addedAt;
    QString groupId;  // empty: in no group

    // {"id", "remark", "uri", "addedAt", "groupId"}, every key always written.
    Json toJson() const;
    // Lenient: a missing id is a new one, a missing remark comes from the link's fragment, a
    // date that does not read is now.
    static CustomConfig fromJson(const Json& object);
};

// One named group of hand-added configurations.
struct ImportGroup {
    QString id;
    QString name;
    QDateTime createdAt;

    Json toJson() const;
    static ImportGroup fromJson(const Json& object);
};

struct ImportedStateChanges {
    std::optional<std::vector<CustomConfig>> configs = std::nullopt;
    std::optional<std::vector<ImportGroup>> groups = std::nullopt;
};

// The imported store's published state, both lists in display order.
struct ImportedState {
    std::vector<CustomConfig> configs;
    std::vector<ImportGroup> groups;

    using Changes = ImportedStateChanges;
    ImportedState copyWith(Changes changes) const;
    // Exactly that group id; the empty id gives the configurations in no group.
    std::vector<CustomConfig> inGroup(const QString& groupId) const;
};

// What an import did.
struct ImportOutcome {
    int added = 0;
    int duplicates = 0;               // when nothing was added: how many entries the text held
    std::optional<QString> singleId;  // the one added configuration, when it has no name of its own
    QString singleName;               // the name it was given then
    QStringList needsCredentials;     // added OpenVPN links that still need a user name and password
};

}  // namespace harlix
