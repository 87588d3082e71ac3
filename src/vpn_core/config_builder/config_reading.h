#pragma once

// The pieces fromUri reads links with. Each remembers what the writers need to give the link
// back as it came: key spellings, unknown keys in their order, the hop form.

#include "vpn_core/config_builder/manual_config.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

namespace harlix::config_builder::reading {

// A link's query, keyed by the lower-cased key: the last value of a key, the spelling the link
// gave it, and the keys in the order of their first appearance.
class LinkQuery {
public:
    void add(const QString& spelling, QString value);

    bool has(const QString& key) const { return slots_.contains(key); }
    // Empty when absent.
    QString value(const QString& key) const;
    const QString* find(const QString& key) const;
    QString spelling(const QString& key) const;
    // The first of the lower-case keys that is present, or nullptr.
    const QString* firstOf(std::initializer_list<const char*> keys, QString* found = nullptr) const;

    // Keys outside known, as spelled, with their values, in order.
    TextMap extraFrom(const QStringList& known) const;

private:
    struct Entry {
        QString key;  // lower case
        QString spelling;
        QString value;
    };
    std::vector<Entry> entries_;
    QHash<QString, std::size_t> slots_;
};

// Strict percent-decoding; the raw text when the escapes are bad.
QString _decode(const QString& text);
// "1", "true" or "yes", any case.
bool _truthy(const QString& text);

// Reads the value of canonical key K from the first present candidate (lower case, in order)
// and records in aliases the link's spelling when it is not exactly K.
QString _alias(const LinkQuery& query, TextMap& aliases, const QString& canonical,
               std::initializer_list<const char*> candidates);

// The tolerant query of socks, http and ssh links: after the first "?" at or past the last "@",
// up to the first "#"; "+" is a blank in values.
LinkQuery _linkQuery(const QString& text);

struct UserPass {
    QString user;
    QString password;
    bool base64 = false;
};
// Socks and http user info: "user:password" percent-encoded, or in base64.
UserPass _userPassOf(const QString& userInfo);

// "host:port", "[v6]:port" or a bare host, with the default port when none is readable.
std::pair<QString, QString> _splitHostPort(const QString& text, int defaultPort);

// A port list in a hysteria authority ("host:443,20000-30000"): the link with its first
// number as the port, and the list; the link unchanged and an empty list otherwise.
struct HopSplit {
    QString link;
    QString spec;
};
HopSplit _splitHopAuthority(const QString& link);

std::optional<ManualConfig> _parseWgIni(const QString& text);
std::optional<ManualConfig> _openVpnFrom(const QString& text, const QString& remark);

// Per-kind readers over the trimmed text; they may throw, fromUri turns that into nothing.
std::optional<ManualConfig> _vless(const QString& link);
std::optional<ManualConfig> _trojan(const QString& link);
std::optional<ManualConfig> _vmess(const QString& link);
std::optional<ManualConfig> _shadowsocks(const QString& link);
std::optional<ManualConfig> _hysteria2(const QString& link);
std::optional<ManualConfig> _hysteria1(const QString& link);
std::optional<ManualConfig> _tuic(const QString& link);
std::optional<ManualConfig> _anytls(const QString& link);
std::optional<ManualConfig> _wireguardLink(const QString& link);
std::optional<ManualConfig> _socks(const QString& link);
std::optional<ManualConfig> _http(const QString& link);
std::optional<ManualConfig> _ssh(const QString& link);
std::optional<ManualConfig> _dns(const QString& link);

}  // namespace harlix::config_builder::reading
