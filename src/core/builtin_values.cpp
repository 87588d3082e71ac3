/*
 * Loads one JSON object of built-in values from a file, once per process, and answers lookups by
 * member name. A file that is missing, too large or not an object is reported to the debug console
 * and leaves default values, so callers meet absent members rather than an error.
 */
#include "core/builtin_values.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include "platform/debug_console.h"

namespace harlix {

namespace {
constexpr qint64 kMaxFileBytes = 1 << 20;  // a handful of addresses and keys

QString programFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Used while no application object exists, since applicationDirPath() needs one; the link is
    // resolved to the running program's real path.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}
}  // namespace

BuiltinValues::BuiltinValues(Json document) {
    if (document.is_object()) document_ = std::move(document);
}

BuiltinValues BuiltinValues::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dbg::print(u"builtin", QStringLiteral("no built-in values at %1").arg(path));
        return {};
    }
    // One byte past the limit is enough to detect an oversized file without reading it whole:
    // 1048576 bytes are still parsed, 1048577 are refused.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    auto doc = bytes.size() > kMaxFileBytes ? std::nullopt : parseJson(bytes);
    if (!doc || !doc->is_object()) {
        dbg::print(u"builtin", QStringLiteral("built-in values at %1 are not a JSON object").arg(path));
        return {};
    }
    return BuiltinValues(std::move(*doc));
}

QString BuiltinValues::defaultPath() {
    if (const char* v = std::getenv("HARLIX_BUILTIN"); v && *v) return QString::fromLocal8Bit(v);
    return programFolder() + QStringLiteral("/builtin.json");
}

const BuiltinValues& BuiltinValues::instance() {
    // Read at the first call; later changes to the file or the environment variable have no effect
    // in this process.
    static const BuiltinValues values = fromFile(defaultPath());
    return values;
}

std::optional<QString> BuiltinValues::text(const char* member) const {
    auto v = stringAt(document_, member);
    if (v && v->isEmpty()) return std::nullopt;
    return v;
}

std::optional<Json> BuiltinValues::value(const char* member) const {
    auto it = document_.find(member);
    if (it == document_.end()) return std::nullopt;
    return *it;
}

std::optional<QStringList> BuiltinValues::list(const char* member) const {
    auto it = document_.find(member);
    if (it == document_.end() || !it->is_array() || it->empty()) return std::nullopt;
    QStringList items;
    for (const Json& item : *it) {
        // One bad item rejects the whole list: ["a", ""] gives nothing, not ["a"].
        if (!item.is_string() || item.get_ref<const std::string&>().empty()) return std::nullopt;
        items.append(toQ(item.get<std::string>()));
    }
    return items;
}

}  // namespace harlix
