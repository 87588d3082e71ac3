#pragma once

// Renders profile fields as text so that a table row can list just the fields it cares about:
// absent values are "<none>", lists are joined with "|", maps are "key=value" joined with ";".

#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/config_parser.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace harlix::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string text(const QString& s) { return s.toStdString(); }
inline std::string text(const OptText& s) { return s ? s->toStdString() : "<none>"; }
inline std::string text(bool b) { return b ? "true" : "false"; }
inline std::string text(const std::optional<int>& v) { return v ? std::to_string(*v) : "<none>"; }
inline std::string text(const QStringList& l) { return l.join(QLatin1Char('|')).toStdString(); }
inline std::string text(const QList<int>& l) {
    std::string out;
    for (int v : l) out += (out.empty() ? "" : "|") + std::to_string(v);
    return out;
}
inline std::string text(const TextMap& m) {
    std::string out;
    for (const auto& [k, v] : m) out += (out.empty() ? "" : ";") + k.toStdString() + "=" + v.toStdString();
    return out;
}

inline const std::map<std::string, std::function<std::string(const ProxyProfile&)>>& fieldReaders() {
#define HARLIX_FIELD(name)                                        \
    {                                                             \
#name, [](const ProxyProfile& p) { return text(p.name); } \
    }
    static const std::map<std::string, std::function<std::string(const ProxyProfile&)>> readers = {
        {"type", [](const ProxyProfile& p) { return proxyTypeName(p.type).toStdString(); }},
        {"port", [](const ProxyProfile& p) { return std::to_string(p.port); }},
        {"alterId", [](const ProxyProfile& p) { return std::to_string(p.alterId); }},
        HARLIX_FIELD(tag),
        HARLIX_FIELD(server),
        HARLIX_FIELD(uuid),
        HARLIX_FIELD(password),
        HARLIX_FIELD(method),
        HARLIX_FIELD(vmessSecurity),
        HARLIX_FIELD(flow),
        HARLIX_FIELD(encryption),
        HARLIX_FIELD(network),
        HARLIX_FIELD(path),
        HARLIX_FIELD(host),
        HARLIX_FIELD(serviceName),
        HARLIX_FIELD(xhttpMode),
        HARLIX_FIELD(tls),
        HARLIX_FIELD(sni),
        HARLIX_FIELD(alpn),
        HARLIX_FIELD(fingerprint),
        HARLIX_FIELD(insecure),
        HARLIX_FIELD(realityPublicKey),
        HARLIX_FIELD(realityShortId),
        HARLIX_FIELD(realitySpiderX),
        HARLIX_FIELD(upMbps),
        HARLIX_FIELD(downMbps),
        HARLIX_FIELD(obfsPassword),
        HARLIX_FIELD(serverPorts),
        HARLIX_FIELD(hopInterval),
        HARLIX_FIELD(authStr),
        HARLIX_FIELD(obfs),
        HARLIX_FIELD(congestionControl),
        HARLIX_FIELD(udpRelayMode),
        HARLIX_FIELD(zeroRttHandshake),
        HARLIX_FIELD(heartbeat),
        HARLIX_FIELD(username),
        HARLIX_FIELD(socksVersion),
        HARLIX_FIELD(sshPrivateKey),
        HARLIX_FIELD(sshKeyPassphrase),
        HARLIX_FIELD(sshHostKeys),
        HARLIX_FIELD(plugin),
        HARLIX_FIELD(pluginOpts),
        HARLIX_FIELD(xPaddingBytes),
        HARLIX_FIELD(headers),
        HARLIX_FIELD(noGrpcHeader),
        HARLIX_FIELD(echConfig),
        HARLIX_FIELD(echQueryServerName),
        HARLIX_FIELD(tlsFragment),
        HARLIX_FIELD(wgPrivateKey),
        HARLIX_FIELD(wgPeerPublicKey),
        HARLIX_FIELD(wgPreSharedKey),
        HARLIX_FIELD(wgAddress),
        HARLIX_FIELD(wgAllowedIps),
        HARLIX_FIELD(wgReserved),
        HARLIX_FIELD(wgMtu),
        HARLIX_FIELD(wgKeepalive),
        HARLIX_FIELD(wgDns),
        HARLIX_FIELD(awgParams),
        HARLIX_FIELD(raw),
        HARLIX_FIELD(hasName),
    };
#undef HARLIX_FIELD
    return readers;
}

inline std::string fieldText(const ProxyProfile& p, const std::string& field) {
    const auto& readers = fieldReaders();
    const auto it = readers.find(field);
    if (it == readers.end()) {
        ADD_FAILURE() << "unknown field " << field;
        return {};
    }
    return it->second(p);
}

inline void expectFields(const ProxyProfile& p, const Fields& fields) {
    for (const auto& [field, expected] : fields)
        EXPECT_EQ(fieldText(p, field), expected) << "field " << field;
}

// Every field except the named ones, as text.
inline std::map<std::string, std::string> allFieldsExcept(const ProxyProfile& p,
                                                          std::initializer_list<std::string> skip) {
    std::map<std::string, std::string> out;
    for (const auto& [name, read] : fieldReaders())
        if (std::find(skip.begin(), skip.end(), name) == skip.end()) out[name] = read(p);
    return out;
}

// One row of a share-link table: the link and the fields it must give.
struct LinkCase {
    const char* name;
    QString link;
    Fields fields;  // empty: the link must be refused
};

inline void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
inline std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& p) { return p.param.name; }

// The link reads to the row's fields and keeps its text, or is refused when the row lists none.
inline void expectLinkReads(const LinkCase& c) {
    const std::optional<ProxyProfile> p = ConfigParser::parse(c.link);
    if (c.fields.empty()) {
        EXPECT_FALSE(p.has_value()) << "read as " << (p ? p->tag.toStdString() : "");
        return;
    }
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->raw, c.link.trimmed());
    expectFields(*p, c.fields);
}

}  // namespace harlix::testing
