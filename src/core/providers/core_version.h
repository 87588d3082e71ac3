#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>

namespace harlix {

class ProgramRunner;

// One engine program found beside the app.
struct CoreVersion {
    QString name;     // "sing-box" or "OpenVPN"
    QString version;  // digits and dots, or the raw text when it holds none
    QString raw;      // the version text as the program wrote it, trimmed; never empty

    bool operator==(const CoreVersion&) const = default;
};

// Asks the engines in the install folder for their versions; OpenVPN also as the system's
// program when the folder has none.
class CoreVersions {
public:
    CoreVersions(const ProgramRunner& runner, QString installFolder, QString systemOpenVpn);
    // The running program's folder and the system's OpenVPN.
    static CoreVersions installed(const ProgramRunner& runner);

    // sing-box first when found, then OpenVPN; an engine that is missing, does not start or does
    // not answer in time has no entry. Never fails.
    QCoro::Task<QList<CoreVersion>> query() const;

    static constexpr std::chrono::milliseconds kLimit{4000};

private:
    QCoro::Task<QString> _outputOf(QString program, QStringList arguments) const;

    const ProgramRunner& runner_;
    QString folder_;
    QString systemOpenVpn_;
};

}  // namespace harlix
