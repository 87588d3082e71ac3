/*
 * Builds the engines' argument lists and reads versions out of what they print. The version
 * readers return nothing when the output does not match, while shortVersion falls back to its
 * input, so its result can always be shown. Nothing here starts a program or keeps state beyond
 * the compiled patterns.
 */
#include "vpn_core/runtime/engine_facts.h"

#include <QRegularExpression>

namespace harlix {

QString EngineFacts::singBoxProgram() { return QStringLiteral("sing-box"); }
QString EngineFacts::openVpnProgram() { return QStringLiteral("openvpn"); }
QString EngineFacts::openVpnSystemProgram() { return QStringLiteral("/usr/sbin/openvpn"); }

QStringList EngineFacts::singBoxVersionArgs() { return {QStringLiteral("version")}; }

// Each argument is its own list element, so a path with spaces needs no quoting.
QStringList EngineFacts::singBoxRunArgs(const QString& configPath, const std::optional<QString>& workDir) {
    QStringList args = {QStringLiteral("run"), QStringLiteral("-c"), configPath};
    if (workDir) args << QStringLiteral("-D") << *workDir;
    return args;
}

QStringList EngineFacts::openVpnVersionArgs() { return {QStringLiteral("--version")}; }

namespace {
std::optional<QString> nonEmpty(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}
}  // namespace

std::optional<QString> EngineFacts::singBoxVersionText(const QString& output) {
    // Allocated once and never freed, so no destructor runs at exit while other code might still
    // use the pattern. The first match wins: "sing-box version 1.12.4" gives "1.12.4".
    static const QRegularExpression& pattern = *new QRegularExpression(QStringLiteral("version\\s+(\\S+)"));
    const QRegularExpressionMatch m = pattern.match(output);
    if (!m.hasMatch()) return std::nullopt;
    return nonEmpty(m.captured(1));
}

std::optional<QString> EngineFacts::openVpnVersionText(const QString& output) {
    // The digit after the name keeps out other lines that merely begin with "OpenVPN". The output
    // is split first, so ^ and $ apply to one line, and that whole line is returned, not just its
    // number.
    static const QRegularExpression& banner = *new QRegularExpression(QStringLiteral("^OpenVPN\\s+\\d.*$"));
    static const QRegularExpression& lineBreak = *new QRegularExpression(QStringLiteral("\r?\n"));
    for (const QString& line : output.split(lineBreak))
        if (banner.match(line).hasMatch()) return nonEmpty(line);
    return std::nullopt;
}

// Takes the first two- or three-part number: "OpenVPN 2.6.12 x86_64" gives "2.6.12", and "v1.12"
// gives "1.12". A text without a dotted number, such as "7", comes back unchanged.
QString EngineFacts::shortVersion(const QString& raw) {
    static const QRegularExpression& pattern =
        *new QRegularExpression(QStringLiteral("v?(\\d+\\.\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch m = pattern.match(raw);
    return m.hasMatch() ? m.captured(1) : raw;
}

}  // namespace harlix
