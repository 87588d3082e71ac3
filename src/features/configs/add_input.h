#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace harlix {

// What a pasted, dropped, scanned or linked text is. Callers only compare members.
enum class AddKind { none, configs, subLink, dns };

QString addKindName(AddKind kind);

// The classifier's answer; fields a kind does not use hold their empty value.
struct AddVerdict {
    AddKind kind = AddKind::none;
    int count = 0;          // configs: how many parsed
    QString url;            // subLink: the subscription URL, trimmed
    QString dnsUri;         // dns: the canonical "dns://" link
    QString linkName;       // subLink: the name the link (or the app link around it) carries
    QString hostName;       // subLink: a name from the URL's host
    QStringList names;      // configs: each configuration's display name
    QString firstServer;    // configs: the first one's server
    QStringList protocols;  // configs: each one's protocol member name
    QStringList links;      // configs: each one's source text

    QString derivedName() const { return linkName.isEmpty() ? hostName : linkName; }

    // The one verdict for nothing usable.
    static const AddVerdict& nothing();
};

// Subscription URL first, then configurations, then a message with one URL line, then a DNS
// server, else nothing.
AddVerdict classifyAddInput(const QString& input);

// (name, payload) of a harlix://import or harlix://install-config link; (empty, the trimmed
// input) for anything else.
std::pair<QString, QString> unwrapAppLink(const QString& input);

}  // namespace harlix
