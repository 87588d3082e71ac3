#pragma once

#include "data/models/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace harlix {

struct ConfigEntry;

// The figures of a download's usage header; at least one of the three is present.
struct SubscriptionUserinfo {
    std::optional<qint64> used;    // upload + download, bytes
    std::optional<qint64> total;   // quota, bytes
    std::optional<qint64> expire;  // seconds since the Unix epoch

    // None for an absent or blank header, or one that names none of the figures.
    static std::optional<SubscriptionUserinfo> parse(const std::optional<QString>& header);
};

// What copyWith changes; designated initializers pick the fields. The clear flags win over a
// value given for the same field.
struct SubscriptionChanges {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> url = std::nullopt;
    std::optional<QDateTime> updatedAt = std::nullopt;
    std::optional<QStringList> configUris = std::nullopt;
    std::optional<qint64> usedBytes = std::nullopt;
    std::optional<qint64> totalBytes = std::nullopt;
    std::optional<qint64> expireEpoch = std::nullopt;
    std::optional<QDateTime> emptyFetchAt = std::nullopt;
    std::optional<QString> announce = std::nullopt;
    std::optional<QString> speedTest = std::nullopt;
    std::optional<QString> webPageUrl = std::nullopt;
    std::optional<QString> supportUrl = std::nullopt;
    std::optional<bool> userNamed = std::nullopt;
    std::optional<QDateTime> endedAt = std::nullopt;
    bool clearUserinfo = false;
    bool clearEmptyFetchAt = false;
    bool clearAnnounce = false;
    bool clearSpeedTest = false;
    bool clearWebPageUrl = false;
    bool clearSupportUrl = false;
    bool clearEndedAt = false;
};

// Figures of one list of links that are costly for a large list: worked out once, off the event
// loop where the list arrives, and carried by every copy that keeps the same links.
struct SubscriptionLinksMemo {
    std::optional<int> configCount;
    // The compact JSON array of the links, UTF-8; shared by copies, it is large.
    std::optional<QByteArray> json;

    static SubscriptionLinksMemo of(const QStringList& links);
};

// One subscription as the store keeps it. Immutable: a change is a copyWith.
struct Subscription {
    QString id;
    QString name;
    QString url;
    std::optional<QDateTime> updatedAt;
    QStringList configUris;
    std::optional<qint64> usedBytes;
    std::optional<qint64> totalBytes;
    std::optional<qint64> expireEpoch;
    std::optional<QDateTime> emptyFetchAt;
    std::optional<QString> announce;
    std::optional<QString> speedTest;
    std::optional<QString> webPageUrl;
    std::optional<QString> supportUrl;
    bool userNamed = false;
    std::optional<QDateTime> endedAt;

    using Changes = SubscriptionChanges;
    Subscription copyWith(const Changes& changes) const;

    // "quota", "expired" or none, judged at `now`.
    std::optional<QString> endedReason(const QDateTime& now = QDateTime::currentDateTime()) const;
    bool isEnded(const QDateTime& now = QDateTime::currentDateTime()) const {
        return endedReason(now).has_value();
    }
    QList<ConfigEntry> entries() const;
    // Links that are not information lines; counted once per list of links.
    int configCount() const;
    std::optional<QString> browserUrl() const;

    Json toJson() const;
    static Subscription fromJson(const Json& object);
    // The compact JSON text of toJson, with the links' part taken from the memo.
    std::string itemText() const;

    // Hands in the figures of configUris worked out elsewhere (off the event loop).
    void adoptLinksMemo(SubscriptionLinksMemo memo) const;

private:
    // Shared by copies with the same links; filled on the event loop only.
    mutable std::shared_ptr<SubscriptionLinksMemo> links_ = std::make_shared<SubscriptionLinksMemo>();
};

}  // namespace harlix
