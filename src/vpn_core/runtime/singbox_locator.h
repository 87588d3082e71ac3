#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// Finds the sing-box program the app runs itself (proxy mode, measuring, the run without the service).
class SingboxLocator {
public:
    SingboxLocator(QProcessEnvironment environment, QString appFolder);
    static SingboxLocator system();  // the process environment and the running program's folder

    // TOLMAR_SINGBOX (skipped when unset or empty), sing-box in the app's folder, data/assets/bin/sing-box
    // under the app's folder, then a developer's copy under HOME (else USERPROFILE): the first that is a
    // file.
    std::optional<QString> resolve() const;

    // The candidates in the order resolve() tries them, present or not.
    QStringList candidates() const;

    // The engine a run as root may use. An app that is root itself takes the first candidate that
    // no other user could replace; through the elevation prompt only sing-box in the app's folder
    // counts, and it must be root's. None: `why` says what was refused.
    struct RootChoice {
        std::optional<QString> program;
        QString why;
    };
    RootChoice resolveForRoot(bool appIsRoot) const;
    // A program no user but root could replace; the reason when another could.
    static std::optional<QString> untrusted(const QString& program);

    // Where a developer keeps a copy of the engine, under the home folder.
    static constexpr const char* kDeveloperFolder = ".local/share/harlix-dev/bin";

private:
    QProcessEnvironment environment_;
    QString appFolder_;
};

}  // namespace harlix
