#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace harlix {

// One sing-box the proxy-mode core launched: its process, its run folder and its output. The
// process is deliberately not tied to the app's lifetime: after a crash the session file names
// it, and the next start of the app ends it.
class ProxyModeChild {
public:
    struct Options {
        QString program;
        QString tempFolder;
        std::chrono::milliseconds configLifetime{8000};
        std::chrono::milliseconds killGrace{3000};
    };

    explicit ProxyModeChild(Options options);
    ~ProxyModeChild();
    ProxyModeChild(const ProxyModeChild&) = delete;
    ProxyModeChild& operator=(const ProxyModeChild&) = delete;

    // Makes the run folder, writes config.json and starts the engine; none when it runs, else
    // the message key.
    QCoro::Task<std::optional<QString>> launch(QString configText);
    std::optional<qint64> pid() const;
    bool exited() const;
    // Called once when the process ends (not when kill() ended it).
    void onExit(std::function<void()> handler);
    QString logTail() const;
    // Terminates the process (killed after the grace period) and deletes the run folder.
    QCoro::Task<void> kill();

    void _append(const QString& text);
    const QString& _log() const;
    QString runFolder() const;

private:
    struct State;
    static void appendTo(State& s, const QString& text);
    std::shared_ptr<State> s_;
};

}  // namespace harlix
