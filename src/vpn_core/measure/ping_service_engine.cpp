#include "vpn_core/measure/ping_service.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "core/builtin_values.h"
#include "core/http/http_client.h"
#include "core/off_loop.h"
#include "platform/child_launcher.h"
#include "platform/debug_console.h"
#include "platform/win_job.h"
#include "vpn_core/build/rule_set_cache.h"
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/measure/dns_ping.h"
#include "vpn_core/measure/ping_cancel_token.h"
#include "vpn_core/measure/signal_wait.h"
#include "vpn_core/measure/warm_probe.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/live_wg_keys.h"
#include "vpn_core/runtime/proxy_mode_core.h"
#include "vpn_core/runtime/proxy_mode_info.h"
#include "vpn_core/runtime/singbox_locator.h"
#include "vpn_core/runtime/vpn_core.h"

namespace harlix {

namespace {

constexpr int kFixedControllerPort = 28266;
constexpr int kFixedProbePort = 28267;
constexpr std::chrono::milliseconds kDnsttFloor{20000};
constexpr std::chrono::milliseconds kBindCheckTimeout{5000};
constexpr std::chrono::milliseconds kFirstApiLook{2};
constexpr std::chrono::milliseconds kQuickApiLooks{60};

// Engines asked to end whose exit nobody waits for: each goes once it has ended, and is killed
// when it has not ended within its grace. What is left when the app ends goes with the list, and
// a ChildProcess that goes while its child runs kills it.
class Retiring {
public:
    static Retiring& shared() {
        static Retiring list;
        return list;
    }

    void take(std::unique_ptr<ChildProcess> process, std::chrono::milliseconds grace) {
        ChildProcess* raw = process.get();
        processes_.push_back(std::move(process));
        QObject::connect(raw, &ChildProcess::finished, raw, [this, raw] { _drop(raw); });
        QTimer::singleShot(grace, raw, [raw] {
            if (raw->running()) raw->kill();
        });
        raw->terminate();
    }

    // Once every engine taken so far has ended; false when `limit` passed first.
    QCoro::Task<bool> ended(std::chrono::milliseconds limit) {
        if (processes_.empty()) co_return true;
        const CompletionSignal done = empty_;
        auto waiting = done.wait(limit);
        co_return co_await waiting;
    }

private:
    void _drop(ChildProcess* raw) {
        const auto found = std::find_if(processes_.begin(), processes_.end(),
                                        [raw](const auto& held) { return held.get() == raw; });
        if (found == processes_.end()) return;
        found->release()->deleteLater();  // it is still emitting
        processes_.erase(found);
        if (!processes_.empty()) return;
        empty_.complete();
        empty_ = CompletionSignal();
    }

    std::vector<std::unique_ptr<ChildProcess>> processes_;
    CompletionSignal empty_;
};

// One engine process and its configuration file, each absent when there is none.
class EngineProcess {
public:
    EngineProcess() = default;
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() { _removeFile(); }

    // Whether the engine started with the document, whose controller listens on a port the
    // caller chose (reading it back out of a long document held the loop for milliseconds).
    bool start(const QByteArray& config) {
        const std::optional<QString> program = SingboxLocator::system().resolve();
        if (!program) {
            dbg::print(dbg::ping, QStringLiteral("no sing-box to measure with"));
            return false;
        }
        if (!_writeFile(config)) return false;
        ChildSpec spec;
        spec.program = *program;
        spec.arguments = {QStringLiteral("run"), QStringLiteral("-c"), path_};
        ChildStart started = ChildLauncher().start(spec);
        if (!started.process) {
            dbg::print(dbg::ping, QStringLiteral("engine did not start: %1").arg(started.error));
            _removeFile();
            return false;
        }
        process_ = std::move(started.process);
        WinJob::adopt(process_->pid());
        return true;
    }

    // Terminates the engine, kills it after `grace`, and removes the file.
    QCoro::Task<void> stop(std::chrono::milliseconds grace) {
        std::unique_ptr<ChildProcess> process = std::move(process_);
        if (process && process->running()) {
            SignalWake ended;
            ended.on(process.get(), &ChildProcess::finished);
            process->terminate();
            if (process->running()) {
                auto waiting = ended.wait(grace);
                if (!co_await waiting && process->running()) process->kill();
            }
        }
        _removeFile();
    }

    // The same without waiting for the engine's exit. The file goes at once: the engine read it
    // when it started.
    void retire(std::chrono::milliseconds grace) {
        _removeFile();
        std::unique_ptr<ChildProcess> process = std::move(process_);
        if (process && process->running()) Retiring::shared().take(std::move(process), grace);
    }

private:
    // Created exclusively and for the user alone: it holds every server's credentials, the probe
    // password and the controller's secret.
    bool _writeFile(const QByteArray& bytes) {
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const QString path = QDir::tempPath() + QStringLiteral("/tolmar-ping-") +
                             QString::number(micros, 36) + QStringLiteral(".json");
        const QByteArray local = QFile::encodeName(path);
        const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            dbg::print(dbg::ping, QStringLiteral("cannot create %1: %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n =
                ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += n;
        }
        ::close(fd);
        path_ = path;
        if (written != bytes.size()) {
            dbg::print(dbg::ping, QStringLiteral("cannot write %1").arg(path));
            _removeFile();
            return false;
        }
        return true;
    }

    void _removeFile() {
        if (path_.isEmpty()) return;
        QFile::remove(path_);
        path_.clear();
    }

    std::unique_ptr<ChildProcess> process_;
    QString path_;
};

struct Engine {
    std::optional<int> controllerPort;
    std::vector<OptText> tags;
    std::map<int, QString> dnsProbes;
    QStringList links;
    bool skipDnsTunnels = false;
    QSet<int> dnsTunnelIndexes;
    std::map<int, QString> keyFingerprints;
    std::map<int, QString> liveKeys;
    int liveKeyCount = 0;
    int dnsSerial = 0;
    std::shared_ptr<EngineProcess> process;
    std::optional<CompletionSignal> run;
    int runNumber = 0;
    int probePort = kFixedProbePort;
    QString probePassword;
    QString secret;
    bool fragment = false;
    std::map<QString, int> lastWgMs;  // key fingerprint -> ms, across runs
    PingEnginePeriods periods;
};

Engine& engine() {
    static Engine e;
    return e;
}

QString randomPassword() {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 10; ++i) out.append(alphabet.at(static_cast<qsizetype>(random->bounded(62))));
    return out;
}

QString messageOr(const QByteArray& body, const QString& fallback) {
    const std::optional<Json> doc = parseJson(body);
    if (!doc || !doc->is_object()) return fallback;
    const std::optional<QString> text = stringAt(*doc, "message");
    if (!text || text->trimmed().isEmpty()) return fallback;
    return text->trimmed();
}

HttpRequest controllerGet(int port, const QString& secret, const QString& pathAndQuery) {
    HttpRequest request;
    request.url = QUrl::fromEncoded((QStringLiteral("http://127.0.0.1:%1").arg(port) + pathAndQuery).toUtf8(),
                                    QUrl::StrictMode);
    if (!secret.isEmpty()) request.headers.append(HttpHeader{"Authorization", "Bearer " + secret.toUtf8()});
    request.maxRedirects = 0;
    return request;
}

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

bool superseded(int run) { return engine().runNumber != run; }

bool hasDnsTunnel(const QStringList& links) {
    for (const QString& link : links) {
        QString t = link;
        while (!t.isEmpty() && t.front().isSpace()) t.remove(0, 1);
        if (t.toLower().startsWith(QLatin1String("dnst://"))) return true;
    }
    return false;
}

// Forgets the run's engine and what it measures; the process is the caller's to end.
std::shared_ptr<EngineProcess> forgetCore() {
    Engine& e = engine();
    e.controllerPort.reset();
    e.tags.clear();
    e.dnsProbes.clear();
    e.dnsTunnelIndexes.clear();
    e.keyFingerprints.clear();
    e.liveKeys.clear();
    return std::move(e.process);
}

QCoro::Task<void> stopCore() {
    Engine& e = engine();
    std::shared_ptr<EngineProcess> process = forgetCore();
    if (process) {
        auto stopping = process->stop(e.periods.exitGrace);
        co_await stopping;
    }
}

// stopCore without waiting for the engine's exit.
void retireCore() {
    if (std::shared_ptr<EngineProcess> process = forgetCore()) process->retire(engine().periods.exitGrace);
}

QCoro::Task<QSet<QString>> liveFingerprints() {
    bool live = proxyModeInfo().value().has_value();
    if (!live) {
        try {
            auto asking = VpnCore::instance().query();
            const VpnState state = co_await asking;
            live = state == VpnState::connected || state == VpnState::connecting;
        } catch (...) {
            live = false;
        }
    }
    if (!live) co_return QSet<QString>();
    auto loading = LiveWgKeys::load();
    co_return co_await loading;
}

QCoro::Task<bool> waitClashApi(int run) {
    Engine& e = engine();
    if (!e.controllerPort) co_return false;
    QElapsedTimer clock;
    clock.start();
    const std::chrono::milliseconds limit = e.periods.apiLimit;
    // An engine on this machine is usually up within ten or twenty milliseconds of its start,
    // so the looks come a few milliseconds apart for a while and only then settle to the step:
    // a look refused by a port nobody listens on yet costs next to nothing, and every
    // millisecond between the engine coming up and being seen delays the whole sweep.
    std::chrono::milliseconds pause = std::min(kFirstApiLook, e.periods.apiStep);
    while (clock.elapsed() < limit.count()) {
        if (superseded(run) || !e.controllerPort) co_return false;
        auto asking = PingService::_clashUp(*e.controllerPort, e.secret);
        if (co_await asking) co_return !superseded(run);
        auto sleeping = QCoro::sleepFor(pause);
        co_await sleeping;
        if (clock.elapsed() >= kQuickApiLooks.count())
            pause = std::min(pause + pause / 2 + std::chrono::milliseconds(1), e.periods.apiStep);
    }
    co_return false;
}

using Profiles = std::vector<std::optional<ProxyProfile>>;

constexpr qsizetype kParseSlice = 250;

QCoro::Task<Profiles> parsedSliceOffLoop(QStringList links) {
    return runOffLoop(*QThreadPool::globalInstance(), [links] {
        Profiles parsed;
        parsed.reserve(static_cast<std::size_t>(links.size()));
        for (const QString& link : links) parsed.push_back(ConfigParser::parse(link));
        return parsed;
    });
}

// Parsing a long list holds the event loop for tens of milliseconds, so it runs on the pool, in
// slices at once: every engine start waits for it.
QCoro::Task<std::shared_ptr<const Profiles>> parsedOffLoop(QStringList links) {
    std::vector<QCoro::Task<Profiles>> slices;
    for (qsizetype at = 0; at < links.size(); at += kParseSlice)
        slices.push_back(parsedSliceOffLoop(links.mid(at, kParseSlice)));
    auto parsed = std::make_shared<Profiles>();
    parsed->reserve(static_cast<std::size_t>(links.size()));
    for (QCoro::Task<Profiles>& slice : slices) {
        Profiles part = co_await slice;
        std::move(part.begin(), part.end(), std::back_inserter(*parsed));
    }
    co_return parsed;
}

// The engine's document as text, with what the measuring needs to know of it.
struct PingDocument {
    QByteArray config;  // UTF-8, as written
    std::vector<OptText> tags;
    std::map<int, QString> dnsProbes;
};

// Building and writing out the document of a long list is the heaviest step of a start; off the
// loop, one at a time, as an older start may still be building when a newer one begins. The
// controller's secret goes in as the document is built: adding it to the written text meant
// reading a thousand outbounds back in and writing them out a second time.
QCoro::Task<OffLoopResult<PingDocument>> documentOffLoop(std::shared_ptr<const Profiles> profiles,
                                                         std::vector<const ProxyProfile*> entries,
                                                         std::optional<QString> bind, int controller,
                                                         QString localDns, bool fragment, int probe,
                                                         QString probePassword, QString secret) {
    return runOffLoop(
        [profiles, entries = std::move(entries), bind = std::move(bind), controller,
         localDns = std::move(localDns), fragment, probe, probePassword = std::move(probePassword),
         secret = std::move(secret)] {
            static std::mutex building;
            const std::lock_guard<std::mutex> lock(building);
            PingBuild built = SingBoxBuilder::buildPing(bind, controller, localDns, fragment, probe,
                                                        probePassword, entries, secret);
            PingDocument made{
                QByteArray::fromStdString(built.config.dump(-1, ' ', false, Json::error_handler_t::replace)),
                std::move(built.tags), std::move(built.dnsProbes)};
            // The tree's thousands of nodes go on another thread: freeing them took a millisecond
            // or two that the engine's start waited for.
            auto tree = std::make_shared<Json>(std::move(built.config));
            QThreadPool::globalInstance()->start([tree = std::move(tree)]() mutable { tree.reset(); });
            return made;
        },
        OffLoopOptions{QThreadPool::globalInstance(), {}});
}

QCoro::Task<bool> startCore(QStringList links, std::optional<QString> bind, int run) {
    Engine& e = engine();
    auto parsing = parsedOffLoop(links);
    const std::shared_ptr<const Profiles> kept = co_await std::move(parsing);
    if (superseded(run)) co_return false;
    const Profiles& parsed = *kept;

    auto reading = liveFingerprints();
    const QSet<QString> live = co_await reading;
    if (superseded(run)) co_return false;
    e.liveKeyCount = static_cast<int>(live.size());
    e.keyFingerprints.clear();
    e.liveKeys.clear();

    std::vector<const ProxyProfile*> entries(parsed.size(), nullptr);
    for (std::size_t at = 0; at < parsed.size(); ++at) {
        const std::optional<ProxyProfile>& p = parsed[at];
        if (!p) continue;
        const int i = static_cast<int>(at);
        if (p->type == ProxyType::wireguard && !p->wgPrivateKey.value_or(QString()).trimmed().isEmpty()) {
            const QString fingerprint = LiveWgKeys::fingerprint(*p->wgPrivateKey);
            e.keyFingerprints[i] = fingerprint;
            if (live.contains(fingerprint)) {
                e.liveKeys[i] = fingerprint;
                continue;
            }
        }
        if (e.skipDnsTunnels && p->type == ProxyType::dnstt) continue;
        entries[at] = &*p;
    }

    int controller = ProxyModeCore::pickFreePort(0);
    int probe = controller >= 1 ? ProxyModeCore::pickFreePort(0, {controller}) : -1;
    if (controller < 1 || probe < 1) {
        controller = kFixedControllerPort;
        probe = kFixedProbePort;
    }
    e.probePort = probe;
    e.probePassword = randomPassword();
    e.secret = DesktopVpnCore::_randomToken();
    auto building = documentOffLoop(kept, entries, bind, controller, PingService::pingDnsServer(), e.fragment,
                                    probe, e.probePassword, e.secret);
    OffLoopResult<PingDocument> made = co_await std::move(building);
    if (superseded(run)) co_return false;
    if (!made.value) {
        dbg::print(dbg::ping, QStringLiteral("measuring document not built: %1").arg(made.error));
        co_return false;
    }
    PingDocument& built = *made.value;
    e.tags = std::move(built.tags);
    e.dnsProbes = std::move(built.dnsProbes);
    e.dnsTunnelIndexes.clear();
    for (std::size_t at = 0; at < parsed.size(); ++at)
        if (entries[at] && parsed[at]->type == ProxyType::dnstt)
            e.dnsTunnelIndexes.insert(static_cast<int>(at));

    const QByteArray config = std::move(built.config);
    auto process = std::make_shared<EngineProcess>();
    if (!process->start(config)) co_return false;
    // An engine of an older attempt that is still about goes before this one is kept.
    if (std::shared_ptr<EngineProcess> older = std::move(e.process)) {
        auto stopping = older->stop(e.periods.exitGrace);
        co_await stopping;
        if (superseded(run)) {
            auto ending = process->stop(e.periods.exitGrace);
            co_await ending;
            co_return false;
        }
    }
    e.process = process;
    e.controllerPort = controller;
    auto waiting = waitClashApi(run);
    co_return co_await waiting;
}

QCoro::Task<bool> startCoreRetrying(QStringList links, std::optional<QString> bind, int run) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            auto pause = QCoro::sleepFor(engine().periods.retryPause);
            co_await pause;
        }
        if (superseded(run)) co_return false;
        auto starting = startCore(links, bind, run);
        if (co_await starting) co_return true;
        if (superseded(run)) co_return false;
    }
    co_return false;
}

QCoro::Task<bool> bindWorks() {
    Engine& e = engine();
    if (!e.controllerPort) co_return false;
    const int port = *e.controllerPort;
    const QString secret = e.secret;
    for (const QString& url : PingService::connectivityCheckUrls()) {
        auto measuring =
            PingService::_queryDelay(port, secret, QStringLiteral("bindcheck"), kBindCheckTimeout, url);
        const PingResult result = co_await measuring;
        if (result.delay) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> startSession(QStringList links, int run) {
    RuleSetCache::instance().kick();
    auto resolving = PingService::_resolveBindInterface();
    const std::optional<QString> bind = co_await resolving;
    if (superseded(run)) co_return false;
    Engine& e = engine();
    e.skipDnsTunnels = false;
    auto starting = startCoreRetrying(links, bind, run);
    if (!co_await starting) {
        if (superseded(run) || !hasDnsTunnel(links)) co_return false;
        e.skipDnsTunnels = true;
        auto again = startCoreRetrying(links, bind, run);
        if (!co_await again) co_return false;
    }
    if (bind) {
        auto testing = bindWorks();
        if (!co_await testing) {
            if (superseded(run)) co_return false;
            dbg::print(dbg::ping, QStringLiteral("no way out through %1; measuring unbound").arg(*bind));
            auto stopping = stopCore();
            co_await stopping;
            if (superseded(run)) co_return false;
            auto unbound = startCoreRetrying(links, std::nullopt, run);
            co_return co_await unbound;
        }
    }
    co_return !superseded(run);
}

bool hasTag(int index) {
    const Engine& e = engine();
    return index >= 0 && static_cast<std::size_t>(index) < e.tags.size() &&
           e.tags[static_cast<std::size_t>(index)];
}

QCoro::Task<PingResult> liveWgDelay(QString fingerprint, std::chrono::milliseconds timeout,
                                    PingService::IsCancelled isCancelled) {
    Engine& e = engine();
    if (!proxyModeInfo().value() && e.liveKeyCount == 1) {
        auto probing = WarmProbe::run(timeout, isCancelled, QStringLiteral("DIRECT"));
        const PingResult result = co_await probing;
        if (result.delay) {
            engine().lastWgMs[fingerprint] = *result.delay;
            co_return result;
        }
    }
    const auto kept = engine().lastWgMs.find(fingerprint);
    if (kept != engine().lastWgMs.end()) co_return PingResult::ok(kept->second);
    co_return PingResult::failed(QStringLiteral("unreachable"));
}

}  // namespace

void PingService::setFragment(bool on) { engine().fragment = on; }
void PingService::setEnginePeriods(PingEnginePeriods periods) { engine().periods = periods; }
int PingService::runNumber() { return engine().runNumber; }
std::optional<int> PingService::controllerPort() { return engine().controllerPort; }
QString PingService::controllerSecret() { return engine().secret; }
int PingService::probePort() { return engine().probePort; }
QString PingService::probePassword() { return engine().probePassword; }

QString PingService::probeProxy(int index) {
    return QStringLiteral("PROXY ") + SingBoxBuilder::probeUser(index) + u':' + engine().probePassword +
           QStringLiteral("@127.0.0.1:") + QString::number(engine().probePort);
}

QStringList PingService::connectivityCheckUrls() {
    return BuiltinValues::instance().connectivityCheckUrls().value_or(QStringList());
}

std::optional<QString> PingService::tagFor(int index) {
    const Engine& e = engine();
    if (index < 0 || static_cast<std::size_t>(index) >= e.tags.size()) return std::nullopt;
    return e.tags[static_cast<std::size_t>(index)];
}

bool PingService::canProbe(int index) {
    const Engine& e = engine();
    return hasTag(index) || e.dnsProbes.count(index) || e.liveKeys.count(index);
}

bool PingService::canStallCheck(int index) {
    const Engine& e = engine();
    return e.controllerPort && hasTag(index) && !e.dnsProbes.count(index) &&
           !e.dnsTunnelIndexes.contains(index) && !e.liveKeys.count(index);
}

QCoro::Task<bool> PingService::start(QStringList links) {
    Engine& e = engine();
    if (e.run && !e.run->isCompleted()) {
        const CompletionSignal previous = *e.run;
        auto waiting = previous.wait(e.periods.takeOverLimit);
        co_await waiting;
    }
    // The number goes up before the old engine is stopped, so that an older start still on its
    // way sees at once that it has been superseded.
    const int run = ++e.runNumber;
    if (e.run) e.run->complete();
    e.run = CompletionSignal();
    CompletionSignal released = *e.run;
    auto stopping = stopCore();
    co_await stopping;
    if (superseded(run)) co_return false;
    e.links = links;
    auto session = startSession(links, run);
    const bool started = co_await session;
    if (!started) {
        if (superseded(run)) co_return false;
        dbg::print(dbg::ping, QStringLiteral("core did not start; measuring by handshake fallback"));
        // The last attempt's engine may still be running without ever having answered.
        auto ending = stopCore();
        co_await ending;
        released.complete();
        if (superseded(run)) co_return false;
    }
    co_return started;
}

QCoro::Task<void> PingService::stop(std::optional<int> session) {
    Engine& e = engine();
    if (session && *session != e.runNumber) co_return;
    std::optional<CompletionSignal> released = e.run;
    auto stopping = stopCore();
    co_await stopping;
    if (!session) {
        // The app's end: engines still ending from earlier runs end before it too.
        auto ending = Retiring::shared().ended(e.periods.exitGrace + std::chrono::milliseconds(500));
        co_await ending;
    }
    if (released) released->complete();
}

void PingService::stopSoon(int session) {
    Engine& e = engine();
    if (session != e.runNumber) return;
    std::optional<CompletionSignal> released = e.run;
    retireCore();
    if (released) released->complete();
}

QCoro::Task<bool> PingService::_clashUp(int port, QString secret) {
    HttpRequest request = controllerGet(port, secret, QStringLiteral("/proxies"));
    request.connectTimeout = std::chrono::milliseconds(800);
    request.totalTimeout = std::chrono::milliseconds(1000);
    request.reuseConnection = false;
    auto sending = HttpClient::shared().send(std::move(request));
    const HttpResponse response = co_await sending;
    co_return response.ok() && response.status == 200;
}

QCoro::Task<PingResult> PingService::_queryDelay(int port, QString secret, QString tag,
                                                 std::chrono::milliseconds timeout, QString url) {
    HttpRequest request =
        controllerGet(port, secret,
                      QStringLiteral("/proxies/") + encoded(tag) + QStringLiteral("/delay?timeout=") +
                          QString::number(timeout.count()) + QStringLiteral("&url=") + encoded(url));
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.totalTimeout = timeout + std::chrono::milliseconds(2000);
    auto sending = HttpClient::shared().send(std::move(request));
    const HttpResponse response = co_await sending;
    if (!response.ok()) co_return PingResult::failed(response.error->text);
    const QString unreachable = QStringLiteral("unreachable");
    if (response.status != 200) co_return PingResult::failed(messageOr(response.body, unreachable));
    const std::optional<Json> doc = parseJson(response.body);
    if (doc && doc->is_object()) {
        const auto found = doc->find("delay");
        if (found != doc->end() && found->is_number())
            co_return PingResult::ok(static_cast<int>(found->get<double>()));
    }
    co_return PingResult::failed(unreachable);
}

QCoro::Task<PingResult> PingService::_queryDnsDelay(int port, QString secret, QString probeName,
                                                    std::chrono::milliseconds timeout) {
    Engine& e = engine();
    const QString name = QStringLiteral("q") + QString::number(e.dnsSerial++) + u'.' + probeName;
    HttpRequest request = controllerGet(
        port, secret, QStringLiteral("/dns/query?name=") + encoded(name) + QStringLiteral("&type=A"));
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.totalTimeout = timeout + std::chrono::milliseconds(2000);
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto sending = HttpClient::shared().send(std::move(request));
    const HttpResponse response = co_await sending;
    const int elapsed = static_cast<int>(stopwatch.elapsed());
    if (!response.ok()) co_return PingResult::failed(response.error->text);
    if (response.status == 200) co_return PingResult::ok(elapsed);
    co_return PingResult::failed(messageOr(response.body, QStringLiteral("unreachable")));
}

QCoro::Task<PingResult> PingService::bestOfTwo(Measure measure, std::chrono::milliseconds timeout,
                                               IsCancelled isCancelled) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto first = measure(timeout);
    const PingResult once = co_await first;
    const std::chrono::milliseconds spent(stopwatch.elapsed());
    const std::chrono::milliseconds left = timeout - spent;
    if (!once.delay || (isCancelled && isCancelled()) || left.count() <= 0 || left < spent) co_return once;
    auto second = measure(left);
    const PingResult twice = co_await second;
    if (twice.delay && *twice.delay < *once.delay) co_return twice;
    co_return once;
}

QCoro::Task<PingResult> PingService::delayResult(int index, IsCancelled isCancelled) {
    Engine& e = engine();
    const QString unreachable = QStringLiteral("unreachable");
    if (!e.controllerPort) co_return PingResult::failed(unreachable);
    const int port = *e.controllerPort;
    const QString secret = e.secret;
    const std::chrono::milliseconds timeout = PingService::timeout();

    if (const auto probe = e.dnsProbes.find(index); probe != e.dnsProbes.end()) {
        const QString probeName = probe->second;
        const std::optional<ProxyProfile> profile =
            index < e.links.size() ? ConfigParser::parse(e.links.at(index)) : std::nullopt;
        if (profile) {
            const std::optional<DnsParts> parts = dnsParts(profile->dnsServer.value_or(QString()));
            if (!parts || parts->type == QLatin1String("udp")) {
                const int serverPort = static_cast<int>(profile->port);
                auto querying = DnsPing::udp(profile->server, serverPort < 1 ? 53 : serverPort, timeout);
                co_return co_await querying;
            }
        }
        auto querying = _queryDnsDelay(port, secret, probeName, timeout);
        co_return co_await querying;
    }
    if (const auto key = e.liveKeys.find(index); key != e.liveKeys.end()) {
        auto measuring = liveWgDelay(key->second, timeout, isCancelled);
        co_return co_await measuring;
    }
    if (!hasTag(index)) co_return PingResult::failed(unreachable);

    const QString tag = *e.tags[static_cast<std::size_t>(index)];
    const std::optional<QString> fingerprint =
        e.keyFingerprints.count(index) ? std::optional<QString>(e.keyFingerprints.at(index)) : std::nullopt;
    const std::chrono::milliseconds budget =
        e.dnsTunnelIndexes.contains(index) ? std::max(timeout, kDnsttFloor) : timeout;
    auto probing = WarmProbe::run(budget, isCancelled, probeProxy(index), false, 2);
    PingResult result = co_await probing;
    if (!result.delay) {
        const QString error = result.error.value_or(QString()).toLower();
        const QStringList urls = connectivityCheckUrls();
        if (error.contains(QLatin1String("connection refused")) &&
            error.contains(QLatin1String("127.0.0.1")) && !urls.isEmpty()) {
            const QString url = urls.front();
            Measure urlTest = [port, secret, tag, url](std::chrono::milliseconds limit) {
                return _queryDelay(port, secret, tag, limit, url);
            };
            auto measuring = bestOfTwo(urlTest, timeout, isCancelled);
            result = co_await measuring;
        }
    }
    if (fingerprint && result.delay) engine().lastWgMs[*fingerprint] = *result.delay;
    co_return result;
}

QCoro::Task<std::optional<int>> PingService::delay(int index, IsCancelled isCancelled) {
    auto measuring = delayResult(index, std::move(isCancelled));
    const PingResult result = co_await measuring;
    co_return result.delay;
}

QCoro::Task<std::optional<QString>> PingService::stallCheck(int index) {
    if (!canStallCheck(index)) co_return std::nullopt;
    auto checking = WarmProbe::stallCheck(probeProxy(index));
    co_return co_await checking;
}

}  // namespace harlix
