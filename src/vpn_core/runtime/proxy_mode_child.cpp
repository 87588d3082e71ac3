/*
 * Runs a program as a child process in a private folder of its own and collects its output in a
 * bounded log. launch() makes the folder, writes the configuration, starts the program and arms a
 * timer that deletes the configuration file. kill() or the destructor ends the process and removes
 * the folder. The state is shared: coroutines hold it strongly over their awaits, signal handlers
 * only weakly.
 */
#include "vpn_core/runtime/proxy_mode_child.h"

#include "platform/debug_console.h"
#include "vpn_core/runtime/private_run_folder.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

namespace harlix {

namespace {

// Trimming past 24000 characters down to 12000 leaves room for 12000 more before the next cut, so
// not every append copies the log: 23900 + 200 = 24100 is cut to the last 12000.
constexpr int kLogKeep = 24000;
constexpr int kLogKept = 12000;
constexpr int kLogTail = 6000;

}  // namespace

struct ProxyModeChild::State {
    Options options;
    std::unique_ptr<QProcess> process;
    QString folder;
    bool exited = false;
    QString log;
    QStringDecoder decoder{QStringDecoder::Utf8};
    std::function<void()> onExit;
    std::unique_ptr<QTimer> configTimer;
};

ProxyModeChild::ProxyModeChild(Options options) : s_(std::make_shared<State>()) {
    s_->options = std::move(options);
}

ProxyModeChild::~ProxyModeChild() {
    // A child still held here is killed with its process object; the folder goes with it.
    if (s_->process) {
        // Cuts the signals first, so destroying the process can't call onExit.
        s_->process->disconnect();
        s_->process.reset();
    }
    if (!s_->folder.isEmpty()) QDir(s_->folder).removeRecursively();
}

QCoro::Task<std::optional<QString>> ProxyModeChild::launch(QString configText) {
    const std::shared_ptr<State> s = s_;
    if (!QDir().mkpath(s->options.tempFolder)) co_return QStringLiteral("errCoreLaunchFailed");
    const PrivateRunFolder::Made made =
        PrivateRunFolder::makeStamped(s->options.tempFolder, QStringLiteral("tolmar-proxy-"));
    if (!made.folder) {
        dbg::print(dbg::proxyMode, QStringLiteral("no run folder: ") + made.error);
        co_return QStringLiteral("errCoreLaunchFailed");
    }
    const QString folder = *made.folder;
    // Recorded before the steps that can still fail, so kill() or the destructor removes the
    // folder after a failed launch too.
    s->folder = folder;
    const QString configPath = QDir(folder).filePath(QStringLiteral("config.json"));
    // The document carries the profile's credentials.
    if (const std::optional<QString> failed = PrivateRunFolder::writeFile(configPath, configText.toUtf8())) {
        dbg::print(dbg::proxyMode, QStringLiteral("no configuration file: ") + *failed);
        co_return QStringLiteral("errCoreLaunchFailed");
    }

    auto process = std::make_unique<QProcess>();
    process->setProgram(s->options.program);
    process->setArguments(
        {QStringLiteral("run"), QStringLiteral("-c"), configPath, QStringLiteral("-D"), folder});
    process->setWorkingDirectory(folder);
    // Puts standard error into standard output, so the one read handler below gets both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A strong pointer in the handlers would make a cycle: the state owns the process, the process
    // its connections, and those would hold the state.
    std::weak_ptr<State> weak = s;
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [weak, raw] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        const QString text = state->decoder.decode(raw->readAllStandardOutput());
        if (!text.isEmpty()) ProxyModeChild::appendTo(*state, text);
    });
    QObject::connect(raw, &QProcess::finished, raw, [weak] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->exited) return;
        // Set before the call, so the handler already sees exited() as true.
        state->exited = true;
        if (state->onExit) state->onExit();
    });
    process->start();
    // Awaited, not waited for: the event loop goes on while the program starts.
    auto starting = qCoro(raw).waitForStarted(std::chrono::milliseconds(5000));
    if (!co_await starting) co_return QStringLiteral("errCoreLaunchFailed");
    // Handed over only once started: until then pid() gives none, and a failed start destroys the
    // process with the local pointer.
    s->process = std::move(process);

    s->configTimer = std::make_unique<QTimer>();
    s->configTimer->setSingleShot(true);
    QObject::connect(s->configTimer.get(), &QTimer::timeout, [configPath] { QFile::remove(configPath); });
    s->configTimer->start(s->options.configLifetime);
    co_return std::nullopt;
}

void ProxyModeChild::appendTo(State& s, const QString& text) {
    s.log += text;
    if (s.log.size() > kLogKeep) s.log = s.log.right(kLogKept);
}

std::optional<qint64> ProxyModeChild::pid() const {
    if (!s_->process) return std::nullopt;
    const qint64 id = s_->process->processId();
    if (id <= 0) return std::nullopt;
    return id;
}

bool ProxyModeChild::exited() const { return s_->exited; }

// The handler isn't called for an exit that has already happened, which exited() tells, nor for
// one brought about by kill().
void ProxyModeChild::onExit(std::function<void()> handler) { s_->onExit = std::move(handler); }

QString ProxyModeChild::logTail() const {
    return s_->log.size() <= kLogTail ? s_->log : s_->log.right(kLogTail);
}

void ProxyModeChild::_append(const QString& text) { appendTo(*s_, text); }

const QString& ProxyModeChild::_log() const { return s_->log; }

QString ProxyModeChild::runFolder() const { return s_->folder; }

QCoro::Task<void> ProxyModeChild::kill() {
    std::shared_ptr<State> s = s_;
    s->configTimer.reset();
    // Taken out of the state before the wait, so pid() gives none from here on.
    std::unique_ptr<QProcess> process = std::move(s->process);
    if (process) {
        // A stop that was asked for must not reach onExit; exited is set by hand below instead.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            auto waiting = qCoro(process.get()).waitForFinished(s->options.killGrace);
            const bool finished = co_await waiting;
            // The state is looked at again because the process may have ended just as the grace
            // ran out.
            if (!finished && process->state() != QProcess::NotRunning) {
                process->kill();
                auto reaping = qCoro(process.get()).waitForFinished(std::chrono::milliseconds(1000));
                co_await reaping;
            }
        }
        s->exited = true;
    }
    // Comes after the wait, so a program still closing down keeps its folder during the grace;
    // clearing the path leaves the destructor nothing to remove.
    if (!s->folder.isEmpty()) {
        QDir(s->folder).removeRecursively();
        s->folder.clear();
    }
}

}  // namespace harlix
