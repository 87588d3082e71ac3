#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// What the full tunnel without the service needs of the machine.
struct FallbackRunPlatform {
    QString appFolder;   // the installed programs: sing-box and the wrapper
    qint64 appPid = 0;   // the process whose end stops the engine
    QString tempFolder;  // where the app's own run folder is made

    // The running program's folder and process id, and the system's temporary folder.
    static FallbackRunPlatform system();
};

// The files of one run without the service. The app's own (the configuration and the control
// file) lie in its private run folder; the wrapper, running as root, copies the configuration
// into a root-owned folder of its own and keeps the engine's log, output and its state file there.
struct FallbackRunFiles {
    QString runFolder;
    QString configFile;
    QString controlFile;
    QString rootFolder;  // the wrapper's: <kRootBase>/<app pid>-<token>
    QString token;

    QString logFile() const;    // the engine's standard error
    QString stateFile() const;  // "running" or "stopped", written by the wrapper only
    QString cacheFile() const;  // the engine's cache, where the hardened document puts it
};

class FallbackRun {
public:
    // The wrapper program beside the app; the fixed script takes every per-run value as an argument.
    static constexpr const char* kWrapperName = "harlix-tun-wrapper";
    // The folder the wrapper keeps its runs in, fixed in the script too.
    static constexpr const char* kRootBase = "/run/harlix-tun";

    static FallbackRunFiles files(const QString& runFolder, int counter, qint64 appPid, const QString& token);

    // ENGINE CONFIG CONTROL APP_PID SHA256 RUN, in the wrapper's order.
    static QStringList wrapperArguments(const QString& engine, const FallbackRunFiles& files, qint64 appPid,
                                        const QByteArray& config);
    // The arguments as one text that QProcess::splitCommand reads back into the same list.
    static QString joinForSplit(const QStringList& arguments);

    struct WrapperChoice {
        std::optional<QString> program;
        QString why;  // when there is none
    };
    // The wrapper in the app's folder, unless another user than root could replace it.
    static WrapperChoice wrapper(const QString& appFolder);

    // `preferred` when a loopback listener can take it, else a port the system picks, else
    // `preferred` all the same.
    static int _freePort(int preferred);
};

}  // namespace harlix
