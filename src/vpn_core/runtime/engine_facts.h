#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// What the app relies on of the two outside engines: their program names, how they are invoked
// and how their version output reads. Their inner working is not ours.
class EngineFacts {
public:
    EngineFacts() = delete;

    static QString singBoxProgram();        // "sing-box", in the install folder
    static QString openVpnProgram();        // "openvpn", in the install folder ...
    static QString openVpnSystemProgram();  // ... else the system's one

    static QStringList singBoxVersionArgs();  // version
    // run -c FILE, and -D DIR when a working folder is given.
    static QStringList singBoxRunArgs(const QString& configPath, const std::optional<QString>& workDir = {});
    static QStringList openVpnVersionArgs();  // --version

    // From a program's output (standard output, a line feed, standard error): the version text as
    // the program wrote it, trimmed; none when the output holds none.
    static std::optional<QString> singBoxVersionText(const QString& output);
    static std::optional<QString> openVpnVersionText(const QString& output);
    // The digits-and-dots version inside a raw text ("1.12.4" of "v1.12.4-beta"), else the text.
    static QString shortVersion(const QString& raw);
};

}  // namespace harlix
