#include "vpn_core/runtime/start_diagnosis.h"

#include "data/models/json.h"
#include "vpn_core/runtime/desktop_log_tail.h"
#include "vpn_core/runtime/error_keys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <initializer_list>

namespace harlix {

namespace {

constexpr qsizetype kUsedTail = 4000;
constexpr qsizetype kLongestLine = 240;

bool containsAny(const QString& lower, std::initializer_list<const char*> needles) {
    for (const char* needle : needles) {
        if (lower.contains(QLatin1String(needle))) return true;
    }
    return false;
}

QString envValue(const QProcessEnvironment& environment, const char* name) {
    return environment.value(QString::fromLatin1(name));
}

}  // namespace

std::optional<QString> StartDiagnosis::_lastMeaningfulLine(const QString& text) {
    static const QRegularExpression& breaks = *new QRegularExpression(QStringLiteral("[\r\n]+"));
    const QStringList lines = text.split(breaks);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        // A line of nothing but colour sequences says nothing either.
        QString line = DesktopLogTail::stripAnsi(*it).trimmed();
        if (line.isEmpty()) continue;
        if (line.size() > kLongestLine) line = line.left(kLongestLine) + QChar(0x2026);
        return line;
    }
    return std::nullopt;
}

std::optional<QString> StartDiagnosis::_diagnoseLog(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const QString used = text.right(kUsedTail);
    const QString lower = used.toLower();
    if (lower.contains(QLatin1String("xhttp"))) return QStringLiteral("xhttpUnsupported");
    if (containsAny(lower, {"access is denied", "permission denied", "operation not permitted"}))
        return kErrNeedsAdmin;
    if (containsAny(lower, {"wintun", "createfile", ".dll", "configure tun", "create tun", "tun device"}))
        return _lastMeaningfulLine(used).value_or(kErrTunAdapterFailed);
    if (containsAny(lower, {"decode config", "unmarshal", "unknown field", "unknown transport",
                            "invalid config", "parse", "json:"}))
        return _lastMeaningfulLine(used).value_or(QStringLiteral("invalidConfig"));
    return std::nullopt;
}

std::optional<QString> StartDiagnosis::_diagnoseExit(const QString& logPath) {
    QFile file(logPath);
    if (logPath.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return _diagnoseLog(QString::fromUtf8(bytes));
}

QString StartDiagnosis::stripTunV6(const QString& config) {
    std::optional<Json> doc = parseJson(config);
    if (!doc || !doc->is_object()) return config;
    try {
        auto inbounds = doc->find("inbounds");
        if (inbounds != doc->end() && inbounds->is_array()) {
            for (Json& inbound : *inbounds) {
                if (!inbound.is_object()) continue;
                auto type = inbound.find("type");
                if (type == inbound.end() || !type->is_string() || type->get<std::string>() != "tun")
                    continue;
                auto address = inbound.find("address");
                if (address != inbound.end() && address->is_array()) {
                    Json kept = Json::array();
                    for (const Json& item : *address) {
                        const std::string form = item.is_string() ? item.get<std::string>() : item.dump();
                        if (form.find(':') == std::string::npos) kept.push_back(item);
                    }
                    *address = std::move(kept);
                }
                inbound.erase("inet6_address");
            }
        }
        return dumpJson(*doc);
    } catch (const std::exception&) {
        return config;
    }
}

bool StartDiagnosis::isV6TunFailure(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("set ipv6 address")) ||
           (lower.contains(QLatin1String("configure tun")) && lower.contains(QLatin1String("ipv6")));
}

bool StartDiagnosis::isTransientTunFailure(const QString& text) {
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("access is denied"))) return false;
    return containsAny(lower, {"configure tun", "only one usage of each socket address",
                               "forbidden by its access permissions"});
}

std::optional<QString> StartDiagnosis::markerPath(const QProcessEnvironment& environment) {
    QString base = envValue(environment, "LOCALAPPDATA");
    if (base.isEmpty()) base = envValue(environment, "APPDATA");
    if (base.isEmpty()) {
        // The local data folder of this platform stands in for an unset LOCALAPPDATA.
        base = envValue(environment, "XDG_STATE_HOME");
        const QString home = envValue(environment, "HOME");
        if (base.isEmpty() && !home.isEmpty()) base = home + QStringLiteral("/.local/state");
    }
    if (base.isEmpty()) return std::nullopt;
    return base + QStringLiteral("/Harlix/tun_no_v6");
}

bool StartDiagnosis::_tunNoV6(const QProcessEnvironment& environment) {
    const std::optional<QString> path = markerPath(environment);
    return path && QFileInfo::exists(*path);
}

void StartDiagnosis::writeMarker(const QProcessEnvironment& environment) {
    const std::optional<QString> path = markerPath(environment);
    if (!path) return;
    QDir().mkpath(QFileInfo(*path).absolutePath());
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write("1");
    file.commit();
}

}  // namespace harlix
