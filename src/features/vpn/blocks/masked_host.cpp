/*
 * Finds the server host in a pasted configuration and returns it with its middle hidden. The text
 * is trimmed, then its form picks the reader: DNS URI, vmess link, JSON, WireGuard profile or,
 * failing these, a plain URI. An empty host means none was found and gives an empty result. DNS
 * hosts are returned whole; others are shortened according to their kind, with IPv4 and IPv6
 * tested before dotted names.
 */
#include "features/vpn/blocks/masked_host.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "vpn_core/parse/config_parser.h"

namespace harlix {

namespace {

QString uriHost(const QString& text) {
    const QUrl url(text);
    return url.isValid() ? url.host() : QString();
}

QString vmessHost(const QString& text) {
    QString payload = text.mid(QStringLiteral("vmess://").size());
    const qsizetype hash = payload.indexOf(QLatin1Char('#'));
    // A fragment after '#' is not part of the Base64 data and would make the strict decoding fail.
    // Padding is then restored to a multiple of four, so 10 characters gain two '='.
    if (hash >= 0) payload.truncate(hash);
    while (payload.size() % 4 != 0) payload.append(QLatin1Char('='));
    const QByteArray bytes = payload.toLatin1();
    // The standard alphabet is tried first, then the URL one with '-' and '_'. Aborting on errors
    // matters: a lenient decode would skip foreign characters and return wrong bytes instead of
    // letting the second attempt run.
    auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(
            bytes, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    const std::optional<Json> doc = parseJson(QString::fromUtf8(*decoded));
    if (!doc || !doc->is_object()) return {};
    const auto add = doc->find("add");
    if (add == doc->end() || add->is_null()) return {};
    // An address that is not a string is still given, as its JSON text.
    return add->is_string() ? toQ(add->get<std::string>()) : dumpJson(*add);
}

// The host of a WireGuard profile's endpoint, bracketed IPv6 literals included.
std::optional<QString> wgEndpointHost(const QString& text) {
    // No value means the text is not a WireGuard profile and hostOf goes on looking; an empty
    // string means it is one without an endpoint, and the search ends there.
    if (!text.toLower().contains(QLatin1StringView("[peer]"))) return std::nullopt;
    // Allocated once and never freed, so no destructor runs for it at program exit.
    static const QRegularExpression& endpoint = *new QRegularExpression(
        QStringLiteral("endpoint\\s*=\\s*(\\S+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = endpoint.match(text);
    if (!m.hasMatch()) return QString();
    return ConfigParser::_splitHostPort(m.captured(1)).first;
}

QString hostOf(const QString& text) {
    if (ConfigParser::isDnsUri(text)) return uriHost(text);
    if (text.startsWith(QLatin1StringView("vmess://"))) return vmessHost(text);
    if (text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('['))) {
        // Text that parses as JSON is settled here, even when it holds no server; a top-level list
        // therefore gives an empty host.
        if (const std::optional<Json> doc = parseJson(text)) return _jsonServer(*doc).value_or(QString());
        // "[Interface]" opens a WireGuard profile, not a JSON list.
        if (text.startsWith(QLatin1Char('{'))) return {};
    }
    if (const std::optional<QString> wg = wgEndpointHost(text)) return *wg;
    return uriHost(text);
}

QString hideMiddle(const QString& label) { return label.left(1) + QStringLiteral("***") + label.right(1); }

QString mask(const QString& host) {
    static const QRegularExpression& ipv4 =
        *new QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    if (ipv4.match(host).hasMatch()) {
        const QStringList parts = host.split(QLatin1Char('.'));
        return parts.first() + QStringLiteral(".***.***.") + parts.last();
    }
    if (host.contains(QLatin1Char(':'))) {
        QString bare = host;
        if (bare.startsWith(QLatin1Char('['))) bare.remove(0, 1);
        if (bare.endsWith(QLatin1Char(']'))) bare.chop(1);
        // Skipping empty parts copes with "::": [2001:db8::1] gives 2001, db8 and 1, and is shown
        // as 2001:****:1. With fewer than two parts left, as in ::1, the label rules below apply.
        const QStringList parts = bare.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() >= 2) return parts.first() + QStringLiteral(":****:") + parts.last();
    }
    const QStringList labels = host.split(QLatin1Char('.'));
    // A single label of up to four characters stays as it is; "localhost" becomes l***t.
    if (labels.size() == 1) return host.size() <= 4 ? host : hideMiddle(host);
    // The last label stays readable: example.com becomes e***e.com, while a first label under
    // three characters is left whole.
    if (labels.size() == 2) {
        const QString first = labels[0].size() >= 3 ? hideMiddle(labels[0]) : labels[0];
        return first + QLatin1Char('.') + labels[1];
    }
    // With three or more labels only the outer two remain, so a.b.example.com becomes a.****.com.
    return labels.first() + QStringLiteral(".****.") + labels.last();
}

std::optional<QString> firstAddress(const Json& settings, const char* key) {
    const auto list = settings.find(key);
    if (list == settings.end() || !list->is_array() || list->empty()) return std::nullopt;
    const Json& first = list->front();
    if (!first.is_object()) return std::nullopt;
    return stringAt(first, "address");
}

}  // namespace

// Looks from the most direct place to the most nested: a "server" field, then the first entry of
// settings.vnext, then of settings.servers, then each outbound by calling itself.
std::optional<QString> _jsonServer(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    if (std::optional<QString> server = stringAt(value, "server")) return server;
    const auto settings = value.find("settings");
    if (settings != value.end() && settings->is_object()) {
        if (std::optional<QString> a = firstAddress(*settings, "vnext")) return a;
        if (std::optional<QString> a = firstAddress(*settings, "servers")) return a;
    }
    const auto outbounds = value.find("outbounds");
    if (outbounds != value.end() && outbounds->is_array()) {
        for (const Json& o : *outbounds) {
            const std::optional<QString> found = _jsonServer(o);
            // An outbound with no address or an empty one is passed over, so the first usable one
            // in list order wins.
            if (found && !found->isEmpty()) return found;
        }
    }
    return std::nullopt;
}

QString maskedHost(const QString& text) {
    const QString t = ConfigParser::_trim(text);
    const QString host = hostOf(t);
    if (host.isEmpty()) return {};
    // Tested on the trimmed text, the same that hostOf saw, so both agree on what a DNS URI is.
    if (ConfigParser::isDnsUri(t)) return host;
    return mask(host);
}

}  // namespace harlix
