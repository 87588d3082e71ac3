/*
 * Runs sing-box as a child process behind a loopback port, points the desktop's proxy settings at
 * that port and gives the old settings back afterwards. A start waits for the recovery of a stale
 * session, picks two ports, launches the child, waits for its controller to answer, and then
 * captures and replaces the proxy settings. From there a timer polls the traffic totals until a
 * stop, an app quit or a lost child leads to the teardown. The state sits in one shared Impl that
 * running coroutines keep alive, and a start compares its generation number after its waits to
 * learn whether it still counts.
 */
#include "vpn_core/runtime/proxy_mode_core.h"

#include "core/system_proxy/system_proxy.h"
#include "platform/debug_console.h"
#include "platform/known_folders.h"
#include "platform/openssl_lifetime.h"
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/runtime/desktop_log_tail.h"
#include "vpn_core/runtime/error_keys.h"
#include "vpn_core/runtime/proxy_mode_child.h"
#include "vpn_core/runtime/proxy_mode_files.h"
#include "vpn_core/runtime/singbox_locator.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <openssl/rand.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

namespace {

const QString kInvalidConfig = QStringLiteral("invalidConfig");

// Callers drop the returned task. The stream is taken by value so that the coroutine frame owns it
// until the close has finished.
QCoro::Task<void> closeStream(std::shared_ptr<ClashTrafficStream> stream) {
    auto closing = stream->close();
    co_await closing;
}

// Tells a port clash, which a retry on other ports can cure, from other start failures. The two
// texts are the Linux and the Windows wording of the same bind error.
bool mentionsBusyPort(const QString& log) {
    const QString lower = log.toLower();
    return lower.contains(QLatin1String("address already in use")) ||
           lower.contains(QLatin1String("only one usage of each socket address"));
}

// One bind on 127.0.0.1; the port it got, or -1.
int bindLoopback(int port) {
    // Close-on-exec keeps a sing-box started meanwhile from inheriting the probe socket and
    // holding the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    int result = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // For port 0 the kernel picks the port, so the number has to be read back from the socket.
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            result = ntohs(address.sin_port);
    }
    ::close(fd);
    // The socket is closed again by now, so the port was free a moment ago but is not reserved.
    // Another program can still take it before sing-box binds it.
    return result;
}

// Holds one log poll; dropping it stops the timer.
class TimerListening final : public CoreLogListening {
public:
    explicit TimerListening(std::unique_ptr<QTimer> timer) : timer_(std::move(timer)) {}
    ~TimerListening() override { timer_->stop(); }

private:
    std::unique_ptr<QTimer> timer_;
};

}  // namespace

// State behind one ProxyModeCore. Its coroutines take a shared_ptr to it first, so it can outlive
// the core object while a wait is pending.
struct ProxyModeCore::Impl : std::enable_shared_from_this<Impl> {
    Impl(Platform platform_, Periods periods_)
        : platform(std::move(platform_)), periods(periods_), files(platform.appDataFolder) {}

    // Must stay declared before files: members are built in declaration order, and files reads
    // platform.appDataFolder.
    Platform platform;
    Periods periods;
    ProxyModeFiles files;
    // Null once the ProxyModeCore is destroyed; _emit then still updates the state but publishes
    // nothing.
    ProxyModeCore* owner = nullptr;

    QFuture<void> recovery;
    VpnState state = VpnState::disconnected;
    // Raised by each start, each stop and the destructor. A coroutine that took an older number
    // knows that something newer has replaced it.
    int generation = 0;
    bool quitting = false;  // set by the quit teardown; a start under way then undoes what it made
    // Set once the controller has answered. Until then the start under way alone holds its
    // candidate and has to kill it itself.
    std::shared_ptr<ProxyModeChild> child;
    std::unique_ptr<QTimer> pollTimer;
    std::shared_ptr<ClashTrafficStream> traffic;
    // Polls without an answer in a row; an answered poll sets it back to 0.
    int missedPolls = 0;
    std::int64_t lastDown = 0;
    std::int64_t lastUp = 0;
    int controllerPort = 0;
    QString controllerSecret;
    // The proxy settings found before ours were applied. While it is set, a teardown has something
    // to restore.
    std::optional<Json> snapshot;
    QString sessionToken;
    QMetaObject::Connection exitListener;

    // The core whose child came up last, which is the one a quit tears down. It is weak, so it
    // does not keep a destroyed core alive.
    static std::weak_ptr<Impl>& current() {
        static std::weak_ptr<Impl> core;
        return core;
    }
    // Every core of the process, so that a quit also stops starts that have not come up yet.
    static std::vector<std::weak_ptr<Impl>>& live() {
        static std::vector<std::weak_ptr<Impl>> cores;
        return cores;
    }

    void _emit(VpnState next, std::optional<QString> message = std::nullopt, VpnStats stats = {}) {
        state = next;
        if (owner) owner->publish(VpnStatus{next, stats, std::move(message)});
    }

    QCoro::Task<void> start(QString config);
    QCoro::Task<void> stop();
    QCoro::Task<void> _teardown();
    QCoro::Task<bool> _waitApi(std::shared_ptr<ProxyModeChild> candidate, int g);
    QCoro::Task<void> _tick();
    QCoro::Task<void> _recoverStale();
    void _stopPolling();
    void _listenForExit();
    void _childLost();
    // Has to be asked again after each wait that a stop, a newer start or a quit could fall into.
    bool _superseded(int g) const { return generation != g || quitting; }
};

// Brings a session up in steps and reports connecting, then connected or an error. A start that
// was overtaken cleans up what it made and publishes nothing more.
QCoro::Task<void> ProxyModeCore::Impl::start(QString config) {
    auto self = shared_from_this();
    const int g = ++generation;
    // Recovery may restore old proxy settings and ends by deleting the session file. A start that
    // ran ahead of it could capture the stale settings as the user's own, or lose its new session
    // record.
    auto waitingForRecovery = recovery;
    co_await waitingForRecovery;
    // A start on top of a running session replaces it, so the old child and proxy settings go
    // first.
    if (child || snapshot) {
        auto tearing = _teardown();
        co_await tearing;
    }
    if (_superseded(g)) co_return;
    _emit(VpnState::connecting);

    const std::optional<Json> document = parseJson(config);
    if (!document || !document->is_object()) {
        _emit(VpnState::error, kInvalidConfig);
        co_return;
    }
    const int preferred = files.readPreferredPort();
    controllerSecret = ProxyModeCore::_randomToken();

    std::shared_ptr<ProxyModeChild> launched;
    int mixedPort = -1;
    // The second round exists for a port clash. With 10808 preferred, round one tries 10808 and
    // falls back to a kernel-chosen port; if the log then reports a busy port, round two asks the
    // kernel straight away.
    for (int attempt = 0; attempt < 2; ++attempt) {
        mixedPort = ProxyModeCore::pickFreePort(attempt == 0 ? preferred : 0);
        // The mixed port's probe socket is already closed, so the kernel could hand out the same
        // number again. Avoiding it keeps the controller and the proxy inbound apart.
        const int port = ProxyModeCore::pickFreePort(0, {mixedPort});
        controllerPort = port;
        if (mixedPort < 1 || port < 1) {
            _emit(VpnState::error, kErrCoreLaunchFailed);
            co_return;
        }
        const Json proxyDocument = SingBoxBuilder::toProxyMode(*document, port, controllerSecret, mixedPort);
        const std::optional<QString> program =
            platform.resolveSingbox ? platform.resolveSingbox() : std::nullopt;
        if (!program) {
            _emit(VpnState::error, kErrSingboxNotFound);
            co_return;
        }
        auto candidate = std::make_shared<ProxyModeChild>(ProxyModeChild::Options{
            *program, platform.tempFolder, periods.configLifetime, periods.killGrace});
        auto launching = candidate->launch(dumpJson(proxyDocument));
        // A returned key means that the launch failed; none means that the process runs, not yet
        // that its controller answers.
        if (const std::optional<QString> key = co_await launching) {
            const QString tail = candidate->logTail();
            auto killing = candidate->kill();
            co_await killing;
            if (_superseded(g)) co_return;
            if (attempt == 0 && mentionsBusyPort(tail)) continue;
            _emit(VpnState::error, *key);
            co_return;
        }
        auto waiting = _waitApi(candidate, g);
        const bool up = co_await waiting;
        // Checked before the result is used, because the controller may have answered just as a
        // stop came in. No teardown can reach this candidate, since child does not point to it
        // yet.
        if (_superseded(g)) {
            auto killing = candidate->kill();
            co_await killing;
            co_return;
        }
        if (up) {
            launched = std::move(candidate);
            break;
        }
        const QString tail = candidate->logTail();
        auto killing = candidate->kill();
        co_await killing;
        if (_superseded(g)) co_return;
        // Needs attempt 0, so round two either breaks out with a running child or returns with an
        // error.
        if (attempt == 0 && mentionsBusyPort(tail)) continue;
        dbg::print(dbg::proxyMode, QStringLiteral("core did not come up:\n") + tail);
        _emit(VpnState::error, ProxyModeCore::diagnose(tail));
        co_return;
    }
    if (!launched) co_return;

    child = launched;
    current() = weak_from_this();
    // The callbacks below hold weak pointers. The child and the timer belong to this Impl, so
    // strong ones would form a cycle that keeps all of them alive.
    std::weak_ptr<Impl> weak = weak_from_this();
    std::weak_ptr<ProxyModeChild> weakChild = launched;
    launched->onExit([weak, weakChild] {
        // The tick notices at once rather than after four silent polls.
        const std::shared_ptr<Impl> impl = weak.lock();
        // The pointer comparison ignores a late exit of a child that has since been replaced. An
        // exit before connected is left to the first timer tick, which sees exited().
        if (impl && impl->child && impl->child == weakChild.lock() && impl->state == VpnState::connected)
            impl->_tick();
    });
    files.writePort(mixedPort);
    sessionToken = ProxyModeCore::_randomToken();

    std::optional<Json> captured;
    if (platform.systemProxy) {
        auto capturing = platform.systemProxy->capture();
        captured = co_await capturing;
    }
    // A quit or a newer start during the capture: nothing has been changed yet.
    if (_superseded(g)) {
        if (!quitting) {
            auto tearing = _teardown();
            co_await tearing;
        }
        co_return;
    }
    // Written before the proxy settings change. If the app dies between the two steps, the next
    // start of the app finds both the process id and the settings to put back.
    files.writeSession(sessionToken, launched->pid(), mixedPort, captured);
    bool systemProxySet = false;
    if (captured) {
        // Held before the wait, so that a teardown running during apply already knows what to
        // restore.
        snapshot = captured;
        auto applying = platform.systemProxy->apply(QStringLiteral("127.0.0.1"), mixedPort);
        systemProxySet = co_await applying;
        // A failed apply does not end the session: the child keeps running, and the info below
        // reports that the system proxy is not set. When overtaken, the settings go back here
        // because apply may have taken effect after another teardown's restore.
        if (!systemProxySet || _superseded(g)) {
            const Json previous = *captured;
            snapshot.reset();
            systemProxySet = false;
            auto restoring = platform.systemProxy->restore(previous);
            co_await restoring;
        }
    }
    if (_superseded(g)) {
        // The quit teardown may have run before the snapshot was held; this one finishes it.
        auto tearing = _teardown();
        co_await tearing;
        co_return;
    }

    // Published before the connected state, so whoever reacts to that state already finds the
    // address and port.
    info().set(ProxyModeInfo{QStringLiteral("127.0.0.1"), mixedPort, systemProxySet});
    _listenForExit();
    missedPolls = 0;
    // A new child counts from zero, so totals left from the previous session would spoil the first
    // sample.
    lastDown = 0;
    lastUp = 0;
    _emit(VpnState::connected);

    if (std::shared_ptr<ClashTrafficStream> previous = std::exchange(traffic, nullptr))
        closeStream(std::move(previous));
    traffic = std::make_shared<ClashTrafficStream>(controllerPort, controllerSecret, periods.traffic);
    pollTimer = std::make_unique<QTimer>();
    pollTimer->setInterval(periods.tick);
    QObject::connect(pollTimer.get(), &QTimer::timeout, [weak] {
        if (const std::shared_ptr<Impl> impl = weak.lock()) impl->_tick();
    });
    pollTimer->start();
}

// Asks the controller until it answers, the time runs out, the child exits or the start is
// overtaken. With the defaults of 20000 ms and 250 ms that is at most about 80 questions. The
// limit is checked between questions, so a slow last answer can run past it.
QCoro::Task<bool> ProxyModeCore::Impl::_waitApi(std::shared_ptr<ProxyModeChild> candidate, int g) {
    auto self = shared_from_this();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < periods.apiLimit.count() && !_superseded(g) && !candidate->exited()) {
        const std::optional<QString> secret = controllerSecret;
        auto asking = ClashTrafficStream::answers(controllerPort, secret);
        if (co_await asking) co_return true;
        auto pause = QCoro::sleepFor(periods.apiStep);
        co_await pause;
    }
    co_return false;
}

// One traffic sample. It is started by the timer and by the child's exit, so a second tick can
// begin while the first still waits for its answer.
QCoro::Task<void> ProxyModeCore::Impl::_tick() {
    auto self = shared_from_this();
    const std::shared_ptr<ProxyModeChild> running = child;
    const std::shared_ptr<ClashTrafficStream> stream = traffic;
    if (!running || !stream) co_return;
    std::optional<ClashTotals> sample;
    if (!running->exited()) {
        auto polling = stream->poll();
        sample = co_await polling;
    }
    // The stream was closed or replaced during the wait, so the sample belongs to an ended
    // session. This also keeps overlapping ticks from reporting the same loss twice, since
    // _childLost clears traffic at once.
    if (traffic != stream) co_return;
    if (!sample) {
        // With a limit of 4, misses 1 to 3 return here and the fourth counts as a loss. An exited
        // child skips the counting.
        if (!running->exited() && ++missedPolls < periods.missedTicksLimit) co_return;
        _childLost();
        co_return;
    }
    missedPolls = 0;
    if (state == VpnState::connected) {
        // The pair holds the download total first, while sample takes the upload total first. The
        // earlier totals must be passed before the next two lines overwrite them, or old and new
        // would be equal.
        const VpnStats stats = VpnStats::sample(sample->second, sample->first, lastUp, lastDown);
        lastDown = sample->first;
        lastUp = sample->second;
        _emit(VpnState::connected, std::nullopt, stats);
    }
}

// Ends a session whose child died or went silent. It leaves the generation alone, so the number
// can show whether a start or stop came in during the teardown.
void ProxyModeCore::Impl::_childLost() {
    const QString tail = child ? child->logTail() : QString();
    dbg::print(dbg::proxyMode, QStringLiteral("core lost:\n") + tail);
    _stopPolling();
    const int g = generation;
    // Everything comes in as parameters, not captures: parameters are kept in the coroutine frame,
    // while the lambda object is gone once this function returns.
    auto lost = [](std::shared_ptr<Impl> impl, int taken) -> QCoro::Task<void> {
        auto tearing = impl->_teardown();
        co_await tearing;
        if (impl->generation == taken) impl->_emit(VpnState::disconnected);
    };
    lost(shared_from_this(), g);
}

// Raising the generation makes a start under way give up. If that start is still waiting for its
// candidate, it kills the candidate itself, as the teardown here finds no child.
QCoro::Task<void> ProxyModeCore::Impl::stop() {
    auto self = shared_from_this();
    const int g = ++generation;
    if (state == VpnState::disconnected && !child) {
        _emit(VpnState::disconnected);
        co_return;
    }
    _stopPolling();
    _emit(VpnState::disconnecting);
    auto tearing = _teardown();
    co_await tearing;
    // A newer start may have taken over during the teardown and now reports its own states.
    if (generation == g) _emit(VpnState::disconnected);
}

// May be called repeatedly: the timer and the stream are taken out before they are closed, so a
// second call finds nothing.
void ProxyModeCore::Impl::_stopPolling() {
    if (pollTimer) {
        pollTimer->stop();
        pollTimer.reset();
    }
    if (std::shared_ptr<ClashTrafficStream> stream = std::exchange(traffic, nullptr))
        closeStream(std::move(stream));
}

// Undoes a session in an order that matters: proxy settings first, so the desktop does not point
// at a dead port, then the child, and the session file last, so that a crash halfway can still be
// recovered.
QCoro::Task<void> ProxyModeCore::Impl::_teardown() {
    auto self = shared_from_this();
    _stopPolling();
    // Emptied before the wait, so a second teardown starting meanwhile does not restore the same
    // settings again.
    if (std::optional<Json> previous = std::exchange(snapshot, std::nullopt);
        previous && platform.systemProxy) {
        auto restoring = platform.systemProxy->restore(*previous);
        co_await restoring;
    }
    info().set(std::nullopt);
    if (std::shared_ptr<ProxyModeChild> running = std::exchange(child, nullptr)) {
        auto killing = running->kill();
        co_await killing;
    }
    files.removeSession();
    if (exitListener) {
        QObject::disconnect(exitListener);
        exitListener = {};
    }
    // Another core may have come up since; its registration must stay.
    if (current().lock() == self) current().reset();
}

void ProxyModeCore::Impl::_listenForExit() {
    // One connection is enough for a session, and without an application object there is no quit
    // to listen for.
    if (exitListener || !QCoreApplication::instance()) return;
    exitListener = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        // The loop is about to end: run the teardown to its end here, bounded by the quit limit.
        QEventLoop loop;
        QTimer::singleShot(6000, &loop, &QEventLoop::quit);
        auto finishing = [](QEventLoop* waiting) -> QCoro::Task<void> {
            auto tearing = ProxyModeCore::shutdownForQuit();
            co_await tearing;
            waiting->quit();
        };
        finishing(&loop);
        loop.exec();
    });
}

// Cleans up after a run that left its session file behind: ends the recorded child, restores the
// recorded proxy settings, then deletes the file. A file that cannot be read or parsed stays where
// it is.
QCoro::Task<void> ProxyModeCore::Impl::_recoverStale() {
    auto self = shared_from_this();
    if (!files.sessionExists()) co_return;
    const std::optional<Json> record = files.readSession();
    if (!record) co_return;
    if (record->is_object()) {
        const auto pid = record->find("pid");
        // A null id means that no process was recorded; the proxy settings are still restored.
        if (pid != record->end() && !pid->is_null()) {
            if (!pid->is_number()) co_return;
            auto killing = ProxyModeCore::_killIfOurCore(static_cast<qint64>(pid->get<double>()));
            co_await killing;
        }
        const auto recorded = record->find("snapshot");
        if (recorded != record->end() && recorded->is_object() && platform.systemProxy) {
            auto restoring = platform.systemProxy->restore(*recorded);
            co_await restoring;
        }
    }
    files.removeSession();
}

ProxyModePlatform ProxyModePlatform::system() {
    const KnownFolders folders;
    ProxyModePlatform platform;
    platform.systemProxy = SystemProxy::forPlatform();
    platform.resolveSingbox = [] { return SingboxLocator::system().resolve(); };
    const QString roaming = folders.roamingAppData();
    // Without a roaming folder appDataFolder stays unset, which turns the port and session files
    // off.
    if (!roaming.isEmpty()) platform.appDataFolder = QDir(roaming).filePath(QStringLiteral("Harlix"));
    platform.tempFolder = folders.temp();
    return platform;
}

ProxyModeCore::ProxyModeCore(Platform platform, Periods periods)
    : d_(std::make_shared<Impl>(std::move(platform), periods)) {
    d_->owner = this;
    Impl::live().push_back(d_);
    auto promise = std::make_shared<QPromise<void>>();
    d_->recovery = promise->future();
    promise->start();
    auto recovering = [](std::shared_ptr<Impl> impl,
                         std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
        auto running = impl->_recoverStale();
        co_await running;
        done->finish();
    };
    // A QCoro task starts running at once and goes on after its handle is dropped. The shared
    // pointers passed in keep the core's state and the promise alive until it finishes.
    recovering(d_, promise);
}

// Cannot wait, so it runs no teardown: to get the proxy settings back, await stop() first. A start
// still under way sees the new generation and undoes its own work.
ProxyModeCore::~ProxyModeCore() {
    d_->owner = nullptr;
    ++d_->generation;
    d_->_stopPolling();
    if (d_->exitListener) QObject::disconnect(d_->exitListener);
}

QCoro::Task<void> ProxyModeCore::start(QString config, VpnEngine engine,
                                       std::optional<OpenVpnCredentials> ovpnAuth) {
    Q_UNUSED(engine);
    Q_UNUSED(ovpnAuth);
    // A local copy, so the state survives if the ProxyModeCore is destroyed during the wait.
    std::shared_ptr<Impl> impl = d_;
    auto starting = impl->start(config);
    co_await starting;
}

QCoro::Task<void> ProxyModeCore::stop() {
    std::shared_ptr<Impl> impl = d_;
    auto stopping = impl->stop();
    co_await stopping;
}

QCoro::Task<VpnState> ProxyModeCore::query() { co_return d_->state; }

QCoro::Task<void> ProxyModeCore::recovered() {
    auto waiting = d_->recovery;
    co_await waiting;
}

std::unique_ptr<CoreLogListening> ProxyModeCore::coreLogs(QObject* context,
                                                          std::function<void(const QString&)> onLine) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(d_->periods.logTick);
    QPointer<QObject> guard(context);
    std::weak_ptr<Impl> weak = d_;
    // Shared by the copies of tick below, so the immediate run and the timer runs continue from
    // the same text and do not deliver a line twice.
    auto previous = std::make_shared<QString>();
    auto tick = [weak, guard, previous, onLine = std::move(onLine)] {
        const std::shared_ptr<Impl> impl = weak.lock();
        if (!impl || !guard) return;
        const QString tail = impl->child ? impl->child->logTail() : QString();
        for (const QString& raw : DesktopLogTail::newTailLines(*previous, tail)) {
            QString line = DesktopLogTail::stripAnsi(raw);
            while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
            if (!line.isEmpty()) onLine(line);
        }
        *previous = tail;
    };
    QObject::connect(timer.get(), &QTimer::timeout, tick);
    // Delivers the lines already in the log without waiting for the first interval.
    QTimer::singleShot(0, timer.get(), tick);
    timer->start();
    return std::make_unique<TimerListening>(std::move(timer));
}

QCoro::Task<std::optional<QString>> ProxyModeCore::urltestNow() {
    const int port = d_->controllerPort;
    const QString secret = d_->controllerSecret;
    // The port is 0 before the first start and -1 when none could be found.
    if (port < 1) co_return std::nullopt;
    auto asking = clashUrltestNow(port, secret);
    co_return co_await asking;
}

// Marks every live core as quitting, and nothing here takes that back, so later starts on them end
// early. The teardown covers the current core; starts that are still launching end their own
// candidates.
QCoro::Task<void> ProxyModeCore::shutdownForQuit() {
    std::erase_if(Impl::live(), [](const std::weak_ptr<Impl>& core) { return core.expired(); });
    for (const std::weak_ptr<Impl>& core : Impl::live())
        if (const std::shared_ptr<Impl> impl = core.lock()) impl->quitting = true;
    const std::shared_ptr<Impl> impl = Impl::current().lock();
    if (!impl) co_return;
    auto tearing = impl->_teardown();
    co_await tearing;
}

// Tries the preferred port, then lets the kernel choose up to twice. The second try helps when the
// first returns a port to avoid: with 50000 in avoid and 50000 offered, another is requested.
int ProxyModeCore::pickFreePort(int preferred, const QSet<int>& avoid) {
    std::vector<int> candidates;
    if (preferred > 0 && !avoid.contains(preferred)) candidates.push_back(preferred);
    candidates.push_back(0);
    candidates.push_back(0);
    for (const int candidate : candidates) {
        const int port = bindLoopback(candidate);
        if (port > 0 && !avoid.contains(port)) return port;
    }
    return -1;
}

// Parser complaints in the log mean that the config is at fault; any other text, an empty log
// included, becomes the general connection error.
QString ProxyModeCore::diagnose(const QString& log) {
    const QString lower = log.toLower();
    for (const char* text : {"decode config", "unknown field", "unmarshal", "json:"})
        if (lower.contains(QLatin1String(text))) return kInvalidConfig;
    return kErrCouldNotConnect;
}

int ProxyModeCore::_portFromText(const QString& text) { return ProxyModeFiles::portFromText(text); }

QCoro::Task<void> ProxyModeCore::_killIfOurCore(qint64 pid) {
    if (pid <= 0) co_return;
    // Held before the check, so the signal reaches the process that was checked even if the id
    // is reused meanwhile.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    // The process is already gone, or the kernel offers no such handle; either way nothing is
    // signalled.
    if (handle < 0) co_return;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // An unreadable link gives an empty name, which does not match, so the process is left alone.
    if (QFileInfo(exe).fileName() == QLatin1String("sing-box")) {
        ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0);
        QElapsedTimer waited;
        waited.start();
        // Its port should be free before the next start picks one.
        while (::syscall(SYS_pidfd_send_signal, handle, 0, nullptr, 0) == 0 && waited.elapsed() < 3000) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await pause;
        }
        // Signal 0 delivers nothing and just tests whether the process still exists. After about 3
        // seconds of SIGTERM grace it is killed.
        if (::syscall(SYS_pidfd_send_signal, handle, 0, nullptr, 0) == 0)
            ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
    }
    ::close(handle);
}

QString ProxyModeCore::_randomToken() {
    std::array<unsigned char, 16> bytes{};
    // Without random bytes the controller secret would be predictable, so the app ends instead. 16
    // bytes give 32 hexadecimal digits.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) qFatal("no secure random source");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex());
}

}  // namespace harlix
