/*
 * Works out what an entered text is: a subscription URL, server links, a DNS address or nothing.
 * classifyAddInput first peels off an app link, then tries the readers in a fixed order, and the
 * first that accepts decides the verdict. An empty optional from a helper passes the text on to
 * the next test. The order matters because the forms overlap, so a reader moved up can take text
 * meant for another.
 */
#include "features/configs/add_input.h"

#include "features/configs/display_names.h"
#include "features/configs/query_params.h"
#include "vpn_core/model/proxy_type.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/uri_reading.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace harlix {

namespace {
bool hasWhiteSpace(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool isWebUrl(const QString& text) {
    return text.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
}

std::optional<QString> _subUrlOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || hasWhiteSpace(t) || !isWebUrl(t)) return std::nullopt;
    // user:pass@host:port with nothing else is a proxy to connect to, not a list to download.
    if (ConfigParser::looksLikeHttpProxyLink(t)) return std::nullopt;
    return t;
}

// A message that names exactly one subscription URL on a line of its own.
std::optional<QString> _subUrlInMessage(const QString& text) {
    std::optional<QString> found;
    for (const QString& line : text.split(u'\n')) {
        const std::optional<QString> url = _subUrlOf(line);
        if (!url) continue;
        // A second URL makes the choice unclear, even if it is the same one again. A line with
        // words beside its URL contains white space and does not count.
        if (found) return std::nullopt;
        found = url;
    }
    return found;
}

std::optional<QString> _dnsUriOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || hasWhiteSpace(t) || isWebUrl(t)) return std::nullopt;
    // Allocated once and never freed, so no destructor runs at exit. Lower case serves the scheme
    // test alone; parseDns gets the text as typed.
    static const QRegularExpression& scheme = *new QRegularExpression(QStringLiteral("^([a-z0-9]+)://"));
    if (const QRegularExpressionMatch m = scheme.match(t.toLower()); m.hasMatch()) {
        // Keeps a link with a foreign scheme from being tried as a DNS address; text without a
        // scheme goes straight to parseDns.
        static const QStringList kDnsSchemes = {
            QStringLiteral("dns"),  QStringLiteral("udp"), QStringLiteral("tcp"),  QStringLiteral("tls"),
            QStringLiteral("quic"), QStringLiteral("h3"),  QStringLiteral("http3")};
        if (!kDnsSchemes.contains(m.captured(1))) return std::nullopt;
    }
    const std::optional<ProxyProfile> dns = ConfigParser::parseDns(t);
    if (!dns) return std::nullopt;
    return dns->raw;
}

AddVerdict subLink(const QString& url, const QString& appLinkName) {
    AddVerdict v;
    v.kind = AddKind::subLink;
    v.url = url;
    // A name found in the URL wins over the one from the app link.
    v.linkName = subNameFromLink(url).value_or(appLinkName);
    v.hostName = subNameFromHost(url);
    return v;
}
}  // namespace

QString addKindName(AddKind kind) {
    switch (kind) {
        case AddKind::none:
            return QStringLiteral("none");
        case AddKind::configs:
            return QStringLiteral("configs");
        case AddKind::subLink:
            return QStringLiteral("subLink");
        case AddKind::dns:
            return QStringLiteral("dns");
    }
    // Reached by a value outside the enumerators.
    return QStringLiteral("none");
}

const AddVerdict& AddVerdict::nothing() {
    static const AddVerdict verdict;
    return verdict;
}

std::pair<QString, QString> unwrapAppLink(const QString& input) {
    const QString t = input.trimmed();
    if (t.startsWith(QLatin1StringView("harlix://"), Qt::CaseInsensitive)) {
        if (const std::optional<UriReading> r = readUri(t)) {
            const QString host = r->host.toLower();
            if (host == QLatin1StringView("import") || host == QLatin1StringView("install-config")) {
                std::optional<QString> url;
                std::optional<QString> name;
                // The last of a repeated parameter counts.
                for (const auto& [k, v] : strictQueryParams(*r)) {
                    if (k == QLatin1StringView("url")) url = v;
                    if (k == QLatin1StringView("name")) name = v;
                }
                // Without a usable url the app link is returned whole with an empty name, as is
                // one with another host, and the later tests see it as plain text.
                if (url && !url->trimmed().isEmpty())
                    return {tidyName(name.value_or(QString())), url->trimmed()};
            }
        }
    }
    return {QString(), t};
}

AddVerdict classifyAddInput(const QString& input) {
    const auto [name, payload] = unwrapAppLink(input);
    if (payload.isEmpty()) return AddVerdict::nothing();
    // Comes before parseSubscription so that a lone URL is a list to download; an HTTP proxy link
    // fails this test and goes on to be read as a server.
    if (const std::optional<QString> url = _subUrlOf(payload)) return subLink(*url, name);

    const std::vector<ProxyProfile> profiles = ConfigParser::parseSubscription(payload);
    if (!profiles.empty()) {
        AddVerdict v;
        v.kind = AddKind::configs;
        v.count = int(profiles.size());
        v.firstServer = profiles.front().server;
        // The three lists run in step: index i in each belongs to profile i, and count is their
        // length.
        for (const ProxyProfile& p : profiles) {
            v.names.push_back(p.tag);
            v.protocols.push_back(proxyTypeName(p.type));
            v.links.push_back(p.raw);
        }
        return v;
    }
    // Tried after the server links, so a message holding both servers and a list URL gives the
    // servers. The app link's name is not passed on here.
    if (const std::optional<QString> url = _subUrlInMessage(payload)) return subLink(*url, QString());
    if (const std::optional<QString> dns = _dnsUriOf(payload)) {
        AddVerdict v;
        v.kind = AddKind::dns;
        v.dnsUri = *dns;
        return v;
    }
    return AddVerdict::nothing();
}

}  // namespace harlix
