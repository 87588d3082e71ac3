#include "platform/known_folders.h"

#include <QDir>

#include <cstdlib>

namespace harlix {

namespace {
std::optional<QString> processEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return QString::fromLocal8Bit(v);
}
}  // namespace

KnownFolders::KnownFolders() : env_(processEnv) {}
KnownFolders::KnownFolders(Lookup env) : env_(std::move(env)) {}

std::optional<QString> KnownFolders::get(const char* name) const {
    auto v = env_(name);
    if (v && v->isEmpty()) return std::nullopt;
    return v;
}

QString KnownFolders::home() const { return get("HOME").value_or(QDir::homePath()); }

QString KnownFolders::roamingAppData() const {
    if (auto v = get("APPDATA")) return *v;
    if (auto v = get("XDG_DATA_HOME")) return *v;
    return home() + QStringLiteral("/.local/share");
}

QString KnownFolders::localAppData() const {
    if (auto v = get("LOCALAPPDATA")) return *v;
    if (auto v = get("XDG_STATE_HOME")) return *v;
    return home() + QStringLiteral("/.local/state");
}

QString KnownFolders::temp() const { return get("TMPDIR").value_or(QStringLiteral("/tmp")); }

QString KnownFolders::configHome() const {
    if (auto v = get("XDG_CONFIG_HOME")) return *v;
    return home() + QStringLiteral("/.config");
}

QString KnownFolders::userProfile() const { return get("USERPROFILE").value_or(home()); }

QString KnownFolders::programData() const { return get("ProgramData").value_or(QStringLiteral("/var/lib")); }

QString KnownFolders::serviceState() const {
    if (auto v = get("ProgramData")) return *v + QStringLiteral("/Harlix");
    return QStringLiteral("/var/lib/harlix");
}

QString KnownFolders::programFiles() const { return get("ProgramFiles").value_or(QStringLiteral("/opt")); }

QString KnownFolders::appDataFolder() const {
    return roamingAppData() + QStringLiteral("/com.harlix/Harlix");
}

}  // namespace harlix
