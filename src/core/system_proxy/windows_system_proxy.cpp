#include "core/system_proxy/windows_system_proxy.h"

#include "core/system_proxy/gnome_proxy_settings.h"
#include "platform/debug_console.h"

#include <QRegularExpression>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace harlix {

namespace {

constexpr int kDirect = 1;
constexpr int kProxyServer = 2;
constexpr int kScript = 4;
constexpr int kAutoDetect = 8;

const char* const kSchemes[] = {"http", "https", "ftp", "socks"};
// In the order of writing: the mode last, so that readers who follow it find the rest in place.
const char* const kTopKeys[] = {"autoconfig-url", "ignore-hosts", "use-same-proxy", "mode"};

GnomeProxyKey topKey(const char* name) { return {QString(), QString::fromLatin1(name)}; }
GnomeProxyKey schemeKey(const char* scheme, const char* name) {
    return {QString::fromLatin1(scheme), QString::fromLatin1(name)};
}

// The keys a scheme's sub-schema contributes; only http carries the credentials switch.
std::vector<const char*> schemeKeys(const char* scheme) {
    if (QLatin1String(scheme) == QLatin1String("http")) return {"host", "port", "use-authentication"};
    return {"host", "port"};
}

std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// "host:port" of a scheme that names a server, else empty.
QString serverOf(const GnomeProxySettings& settings, const char* scheme) {
    QString host = toQ(text(settings.value(schemeKey(scheme, "host"))));
    Json port = settings.value(schemeKey(scheme, "port"));
    if (host.isEmpty() || !port.is_number_integer() || port.get<int>() <= 0) return {};
    return host + QLatin1Char(':') + QString::number(port.get<int>());
}

// Windows's server text: one "host:port" when the schemes agree, else one entry per scheme.
Json serverText(const GnomeProxySettings& settings) {
    QStringList entries;
    QString http = serverOf(settings, "http");
    bool same = !http.isEmpty();
    for (const char* scheme : kSchemes) {
        QString server = serverOf(settings, scheme);
        if (server.isEmpty()) continue;
        same = same && server == http;
        entries << QString::fromLatin1(scheme) + QLatin1Char('=') + server;
    }
    if (entries.isEmpty()) return nullptr;
    return toStd(same ? http : entries.join(QLatin1Char(';')));
}

// The flags as an integer: any number, truncated; none for another kind.
std::optional<long long> flagsOf(const Json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (std::isfinite(d) && std::fabs(d) < 9.0e15) return static_cast<long long>(d);
    }
    return std::nullopt;
}

struct Address {
    QString host;
    int port = 0;
};

// One address of a Windows server entry: "host:port", "[v6]:port", "host" (port 80 as WinINet
// takes it), with or without a leading "scheme://".
std::optional<Address> addressOf(QString text) {
    text = text.trimmed();
    if (int at = text.indexOf(QStringLiteral("://")); at >= 0) text = text.mid(at + 3);
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    QString host = text;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        int close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return std::nullopt;
        host = text.left(close + 1);
        QString rest = text.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            port = rest.mid(1);
        else if (!rest.isEmpty())
            return std::nullopt;
    } else if (text.count(QLatin1Char(':')) == 1) {
        int colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    if (host.isEmpty()) return std::nullopt;
    int number = 80;
    if (!port.isNull()) {
        bool ok = false;
        number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535) return std::nullopt;
    }
    return Address{host, number};
}

// The server text per GNOME scheme ("" holds an entry for every scheme).
std::map<QString, Address> serverEntries(const QString& server) {
    static const QRegularExpression& separators = *new QRegularExpression(QStringLiteral("[;\\s]+"));
    std::map<QString, Address> entries;
    for (const QString& token : server.split(separators, Qt::SkipEmptyParts)) {
        int eq = token.indexOf(QLatin1Char('='));
        QString scheme = eq < 0 ? QString() : token.left(eq).trimmed().toLower();
        auto address = addressOf(eq < 0 ? token : token.mid(eq + 1));
        if (!address) continue;
        if (scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("ftp") || scheme == QLatin1String("socks"))
            entries[scheme] = *address;
    }
    return entries;
}

struct Plan {
    std::vector<GnomeProxyWrite> writes;
    QString refused;
};

// The "gnome" member as written by capture: a missing key is left alone, null resets it.
Plan fromGnome(const Json& gnome) {
    if (!gnome.is_object()) return {{}, QStringLiteral("\"gnome\" is not an object")};
    Plan plan;
    for (const char* scheme : kSchemes) {
        auto found = gnome.find(scheme);
        if (found == gnome.end()) continue;
        if (!found->is_object()) return {{}, QStringLiteral("\"gnome.%1\" is not an object").arg(scheme)};
        for (const char* name : schemeKeys(scheme)) {
            auto value = found->find(name);
            if (value == found->end()) continue;
            plan.writes.push_back(
                {schemeKey(scheme, name), value->is_null() ? std::nullopt : std::optional(*value)});
        }
    }
    for (const char* name : kTopKeys) {
        auto value = gnome.find(name);
        if (value == gnome.end()) continue;
        plan.writes.push_back({topKey(name), value->is_null() ? std::nullopt : std::optional(*value)});
    }
    return plan;
}

std::optional<Json> textOrNone(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    return Json(toStd(*value));
}

// A snapshot of the Windows members alone, as GNOME can say it. What a member leaves unsaid
// (null) goes back to GNOME's default.
Plan fromWindows(const Json& snapshot) {
    auto member = [&](const char* name) -> const Json* {
        auto found = snapshot.find(name);
        return found == snapshot.end() || found->is_null() ? nullptr : &*found;
    };
    long long flags = kDirect;
    if (const Json* f = member("flags")) {
        auto number = flagsOf(*f);
        if (!number) return {{}, QStringLiteral("\"flags\" is not a number")};
        flags = *number;
    }
    std::optional<QString> texts[3];
    const char* const textNames[] = {"server", "bypass", "pac"};
    for (int i = 0; i < 3; ++i) {
        const Json* t = member(textNames[i]);
        if (!t) continue;
        if (!t->is_string()) return {{}, QStringLiteral("\"%1\" is not a string").arg(textNames[i])};
        texts[i] = toQ(t->get<std::string>());
    }
    const auto& [server, bypass, pac] = texts;

    Plan plan;
    std::map<QString, Address> entries = server ? serverEntries(*server) : std::map<QString, Address>{};
    for (const char* scheme : kSchemes) {
        auto entry = entries.find(QString::fromLatin1(scheme));
        if (entry == entries.end()) entry = entries.find(QString());
        bool named = server && entry != entries.end();
        plan.writes.push_back({schemeKey(scheme, "host"),
                               named ? std::optional(Json(toStd(entry->second.host))) : std::nullopt});
        plan.writes.push_back(
            {schemeKey(scheme, "port"), named ? std::optional(Json(entry->second.port)) : std::nullopt});
    }
    plan.writes.push_back({schemeKey("http", "use-authentication"), std::nullopt});

    bool script = (flags & kScript) && pac && !pac->isEmpty();
    QString mode = QStringLiteral("none");
    if (script || (flags & kAutoDetect))
        mode = QStringLiteral("auto");
    else if ((flags & kProxyServer) && !entries.empty())
        mode = QStringLiteral("manual");

    // GNOME runs any script it names in auto mode, so a script Windows holds unused stays out then.
    bool keepPac = pac && (script || mode != QLatin1String("auto"));
    plan.writes.push_back({topKey("autoconfig-url"), keepPac ? textOrNone(pac) : std::nullopt});
    std::optional<Json> ignore;
    if (bypass) {
        ignore = Json::array();
        for (const QString& entry : bypass->split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (QString host = WindowsSystemProxy::_gnomeHost(entry.trimmed()); !host.isEmpty())
                ignore->push_back(toStd(host));
    }
    plan.writes.push_back({topKey("ignore-hosts"), ignore});
    std::optional<Json> same;
    if (server) same = entries.size() == 1 && entries.count(QString()) == 1;
    plan.writes.push_back({topKey("use-same-proxy"), same});
    plan.writes.push_back({topKey("mode"), Json(toStd(mode))});
    return plan;
}

}  // namespace

Json WindowsSystemProxy::_capture(const GnomeProxySettings& settings) {
    QString mode = toQ(text(settings.value(topKey("mode"))));
    QString pac = toQ(text(settings.value(topKey("autoconfig-url"))));
    int flags = kDirect;
    if (mode == QLatin1String("manual"))
        flags |= kProxyServer;
    else if (mode == QLatin1String("auto"))
        flags |= pac.isEmpty() ? kAutoDetect : kScript;

    QStringList ignore;
    for (const Json& host : settings.value(topKey("ignore-hosts"))) ignore << toQ(text(host));

    // A key the schema lacks stays out, so that restore leaves it alone.
    Json earlier = Json::object();
    for (const char* name : kTopKeys)
        if (settings.has(topKey(name))) earlier[name] = settings.userValue(topKey(name)).value_or(nullptr);
    for (const char* scheme : kSchemes) {
        Json& keys = earlier[scheme] = Json::object();
        for (const char* name : schemeKeys(scheme))
            if (settings.has(schemeKey(scheme, name)))
                keys[name] = settings.userValue(schemeKey(scheme, name)).value_or(nullptr);
    }

    Json snapshot = Json::object();
    snapshot["backend"] = "gnome";
    snapshot["flags"] = flags;
    snapshot["server"] = serverText(settings);
    snapshot["bypass"] = ignore.isEmpty() ? Json(nullptr) : Json(toStd(ignore.join(QLatin1Char(';'))));
    snapshot["pac"] = pac.isEmpty() ? Json(nullptr) : Json(toStd(pac));
    snapshot["gnome"] = std::move(earlier);
    return snapshot;
}

QCoro::Task<std::optional<Json>> WindowsSystemProxy::capture() {
    auto settings = GnomeProxySettings::open();
    if (!settings) {
        dbg::print(dbg::proxyMode,
                   QStringLiteral("system proxy not read: GNOME's proxy schema is not installed"));
        co_return std::nullopt;
    }
    co_return _capture(*settings);
}

// The local inbound listens on 127.0.0.1 alone, whatever name the caller has for it.
QCoro::Task<bool> WindowsSystemProxy::apply(QString, int port) {
    auto settings = GnomeProxySettings::open();
    if (!settings) {
        dbg::print(dbg::proxyMode,
                   QStringLiteral("system proxy not set: GNOME's proxy schema is not installed"));
        co_return false;
    }
    std::vector<GnomeProxyWrite> writes;
    for (const char* scheme : kSchemes) {
        writes.push_back({schemeKey(scheme, "host"), Json("127.0.0.1")});
        writes.push_back({schemeKey(scheme, "port"), Json(port)});
    }
    // Our inbound takes no credentials; the user's would only be handed to it.
    writes.push_back({schemeKey("http", "use-authentication"), Json(false)});
    Json ignore = Json::array();
    for (const QString& host : _gnomeIgnoreHosts()) ignore.push_back(toStd(host));
    writes.push_back({topKey("autoconfig-url"), Json("")});
    writes.push_back({topKey("ignore-hosts"), std::move(ignore)});
    writes.push_back({topKey("use-same-proxy"), Json(true)});
    writes.push_back({topKey("mode"), Json("manual")});
    GnomeWriteOutcome outcome = settings->write(writes);
    if (!outcome.refused.isEmpty())
        dbg::print(dbg::proxyMode, QStringLiteral("system proxy not set: ") + outcome.refused);
    else if (!outcome.written)
        dbg::print(dbg::proxyMode, QStringLiteral("system proxy not set: the settings are not writable"));
    co_return outcome.written;
}

QCoro::Task<void> WindowsSystemProxy::restore(Json snapshot) {
    if (!snapshot.is_object()) {
        dbg::print(dbg::proxyMode,
                   QStringLiteral("system proxy not restored: the snapshot is not an object"));
        co_return;
    }
    auto settings = GnomeProxySettings::open();
    if (!settings) {
        dbg::print(dbg::proxyMode,
                   QStringLiteral("system proxy not restored: GNOME's proxy schema is not installed"));
        co_return;
    }
    auto gnome = snapshot.find("gnome");
    Plan plan = gnome != snapshot.end() ? fromGnome(*gnome) : fromWindows(snapshot);
    GnomeWriteOutcome outcome;
    if (plan.refused.isEmpty()) outcome = settings->write(plan.writes);
    QString refused = plan.refused.isEmpty() ? outcome.refused : plan.refused;
    if (!refused.isEmpty())
        dbg::print(dbg::proxyMode, QStringLiteral("system proxy not restored: ") + refused);
    else if (!outcome.written)
        dbg::print(dbg::proxyMode,
                   QStringLiteral("system proxy partly restored: some settings are not writable"));
}

bool WindowsSystemProxy::isLocalProxy(const Json& snapshot) {
    if (!snapshot.is_object()) return false;
    auto flags = snapshot.find("flags");
    auto server = snapshot.find("server");
    if (flags == snapshot.end() || server == snapshot.end() || !server->is_string()) return false;
    auto number = flagsOf(*flags);
    if (!number || !(*number & kProxyServer)) return false;
    QString lower = toQ(server->get<std::string>()).toLower();
    return lower.contains(QLatin1String("127.0.0.1")) || lower.contains(QLatin1String("localhost"));
}

QString WindowsSystemProxy::bypassList() {
    QStringList entries{QStringLiteral("localhost"), QStringLiteral("127.*"), QStringLiteral("10.*")};
    for (int n = 16; n <= 31; ++n) entries << QStringLiteral("172.%1.*").arg(n);
    entries << QStringLiteral("192.168.*") << QStringLiteral("169.254.*") << QStringLiteral("<local>");
    return entries.join(QLatin1Char(';'));
}

QString WindowsSystemProxy::_gnomeHost(const QString& entry) {
    // Windows's "a.b.*" is a network by its leading octets; GNOME and libproxy read CIDR.
    static const QRegularExpression& prefix =
        *new QRegularExpression(QStringLiteral("^((?:\\d{1,3}\\.){1,3})\\*$"));
    QRegularExpressionMatch match = prefix.match(entry);
    if (!match.hasMatch()) return entry;
    QStringList octets = match.captured(1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& octet : octets)
        if (octet.toInt() > 255) return entry;
    int bits = 8 * static_cast<int>(octets.size());
    while (octets.size() < 4) octets << QStringLiteral("0");
    return octets.join(QLatin1Char('.')) + QLatin1Char('/') + QString::number(bits);
}

QStringList WindowsSystemProxy::_gnomeIgnoreHosts() {
    QStringList hosts;
    for (const QString& entry : bypassList().split(QLatin1Char(';'))) {
        hosts << _gnomeHost(entry);
        // Windows leaves the IPv6 loopback out of the proxy by itself; GNOME must be told.
        if (entry == QLatin1String("127.*")) hosts << QStringLiteral("::1");
    }
    return hosts;
}

}  // namespace harlix
