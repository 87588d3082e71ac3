#include "vpn_core/runtime/windows_tunnel_service.h"

#include "core/off_loop.h"
#include "platform/debug_console.h"
#include "vpn_core/runtime/error_keys.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <climits>
#include <coroutine>

namespace harlix {

namespace {

constexpr std::chrono::milliseconds kTransferSlack{2000};

std::optional<QString> textAt(const Json& object, const char* key) { return stringAt(object, key); }

Json opRequest(const char* op) {
    Json request = Json::object();
    request["op"] = op;
    return request;
}

bool trueAt(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

ServiceReply ServiceReply::noReply() { return {false, std::nullopt, kErrServiceUnavailable, std::nullopt}; }

ServiceReply ServiceReply::fromReply(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object()) return noReply();
    const Json& r = *reply;
    if (trueAt(r, "ok")) {
        ServiceReply out{true, std::nullopt, std::nullopt, std::nullopt};
        auto port = r.find("port");
        // Integers only, and only those an int holds: anything else is no port.
        if (port != r.end() && port->is_number_unsigned()) {
            if (port->get<quint64>() <= quint64(INT_MAX)) out.port = static_cast<int>(port->get<quint64>());
        } else if (port != r.end() && port->is_number_integer()) {
            const qint64 value = port->get<qint64>();
            if (value >= INT_MIN && value <= INT_MAX) out.port = static_cast<int>(value);
        }
        return out;
    }
    return {false, std::nullopt, textAt(r, "error").value_or(kErrCoreLaunchFailed), textAt(r, "detail")};
}

bool ServiceHello::hasOpenVpn() const {
    auto it = features.find(QStringLiteral("openvpn"));
    return it != features.end() && it->second;
}

std::optional<ServiceHello> ServiceHello::fromReply(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object() || !trueAt(*reply, "ok")) return std::nullopt;
    ServiceHello hello;
    auto features = reply->find("features");
    if (features != reply->end() && features->is_object())
        for (auto it = features->begin(); it != features->end(); ++it)
            hello.features[toQ(it.key())] = it.value().is_boolean() && it.value().get<bool>();
    return hello;
}

std::optional<ServiceStatus> ServiceStatus::fromReply(const std::optional<Json>& reply) {
    if (!reply || !reply->is_object() || !trueAt(*reply, "ok")) return std::nullopt;
    return ServiceStatus{trueAt(*reply, "running"), textAt(*reply, "log").value_or(QString())};
}

// One link of the chain that orders starts and stops: the next operation waits until it opens.
class WindowsTunnelService::Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // What co_await works on. It holds the gate itself, since the coroutine machinery may copy
    // the awaiter it is given.
    struct Awaiter {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return gate->open_; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->waiter_ = waiter; }
        void await_resume() const noexcept {}
    };

    void open() {
        open_ = true;
        if (auto waiter = std::exchange(waiter_, {})) {
            // Resumed from the event loop, not from inside the finishing operation.
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
        }
    }

private:
    bool open_ = false;
    std::coroutine_handle<> waiter_;
};

// The right to run now; the next operation may go once it is dropped, however this one ended.
class WindowsTunnelService::Turn {
public:
    explicit Turn(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    Turn(Turn&& other) noexcept : gate_(std::move(other.gate_)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
        if (gate_) gate_->open();
    }

private:
    std::shared_ptr<Gate> gate_;
};

WindowsTunnelService::Platform WindowsTunnelService::systemPlatform() {
    return {std::make_shared<UnixPipeConnector>(UnixPipeConnector::defaultPath()),
            std::make_shared<SystemctlServiceControl>(), std::make_shared<PkexecElevation>(),
            QCoreApplication::applicationDirPath(), QProcessEnvironment::systemEnvironment()};
}

WindowsTunnelService& WindowsTunnelService::instance() {
    static WindowsTunnelService service(systemPlatform());
    return service;
}

WindowsTunnelService::WindowsTunnelService(Platform platform, Limits limits)
    : platform_(std::move(platform)), limits_(limits), last_(std::make_shared<Gate>()) {
    last_->open();
}

WindowsTunnelService::~WindowsTunnelService() = default;

Json WindowsTunnelService::startRequest(const QString& config, const QString& engine,
                                        const std::optional<QString>& mgmtPassword,
                                        const std::optional<QString>& secret, qint64 clientPid) {
    Json request = Json::object();
    request["op"] = "start";
    request["engine"] = toStd(engine);
    request["config"] = config.toUtf8().toBase64().toStdString();
    if (mgmtPassword) request["mgmtPassword"] = toStd(*mgmtPassword);
    if (secret) request["secret"] = toStd(*secret);
    request["clientPid"] = clientPid;
    return request;
}

QCoro::Task<std::optional<Json>> WindowsTunnelService::_send(Json request) {
    const QString op = toQ(request.value("op", ""));
    const auto limit = op == QLatin1String("start") ? limits_.startReply : limits_.otherReply;
    const QByteArray line = dumpJson(request).toUtf8();
    std::shared_ptr<const PipeConnector> pipe = platform_.pipe;
    // The transfer's own deadline comes after ours: it only frees the worker from a peer that
    // never answers, the give-up itself is the wait below.
    const auto transferLimit = limit + kTransferSlack;
    auto transfer = runOffLoop([pipe, line, transferLimit] { return pipe->exchange(line, transferLimit); },
                               OffLoopOptions{.deadline = limit});
    auto result = co_await transfer;
    if (!result.value) {
        dbg::print(dbg::winsvc, op + QStringLiteral(" failed: ") + result.error);
        co_return std::nullopt;
    }
    const std::optional<QString>& text = *result.value;
    if (!text || text->isEmpty()) co_return std::nullopt;
    auto reply = parseJson(*text);
    if (!reply || !reply->is_object()) {
        dbg::print(dbg::winsvc, op + QStringLiteral(" failed: the reply is not a JSON object"));
        co_return std::nullopt;
    }
    co_return reply;
}

QCoro::Task<WindowsTunnelService::Turn> WindowsTunnelService::_inOrder() {
    auto previous = last_;
    auto mine = std::make_shared<Gate>();
    last_ = mine;
    Gate::Awaiter opened{previous};
    co_await opened;
    co_return Turn(std::move(mine));
}

QCoro::Task<ServiceReply> WindowsTunnelService::start(QString config, QString engine,
                                                      std::optional<QString> mgmtPassword,
                                                      std::optional<QString> secret) {
    Json request = startRequest(config, engine, mgmtPassword, secret, QCoreApplication::applicationPid());
    auto ordering = _inOrder();
    Turn turn = co_await ordering;
    auto sending = _send(std::move(request));
    auto reply = co_await sending;
    co_return ServiceReply::fromReply(reply);
}

QCoro::Task<ServiceReply> WindowsTunnelService::stop() {
    auto ordering = _inOrder();
    Turn turn = co_await ordering;
    auto sending = _send(opRequest("stop"));
    auto reply = co_await sending;
    co_return ServiceReply::fromReply(reply);
}

QCoro::Task<std::optional<ServiceStatus>> WindowsTunnelService::status() {
    auto sending = _send(opRequest("status"));
    auto reply = co_await sending;
    co_return ServiceStatus::fromReply(reply);
}

QCoro::Task<std::optional<ServiceHello>> WindowsTunnelService::hello(bool refresh) {
    if (stored_ && !refresh) {
        // A copy: co_return moves from an lvalue it is given, which would empty the stored reading.
        std::optional<ServiceHello> copy = stored_;
        co_return copy;
    }
    auto sending = _send(opRequest("hello"));
    auto reply = co_await sending;
    if (!reply) {
        auto starting = _tryStartService();
        if (co_await starting) {
            auto waiting = _waitForHello();
            reply = co_await waiting;
        }
    }
    auto reading = ServiceHello::fromReply(reply);
    if (reading) stored_ = reading;
    co_return reading;
}

QCoro::Task<bool> WindowsTunnelService::_tryStartService() {
    auto running = platform_.control->startService(limits_.serviceTool);
    auto outcome = co_await running;
    // 1056: the service runs already.
    co_return outcome && (outcome->exitCode == 0 || outcome->standardOutput.contains("1056"));
}

QCoro::Task<std::optional<Json>> WindowsTunnelService::_waitForHello() {
    for (int i = 0; i < limits_.helloTries; ++i) {
        auto pause = QCoro::sleepFor(limits_.helloPause);
        co_await pause;
        auto sending = _send(opRequest("hello"));
        auto reply = co_await sending;
        if (reply) co_return reply;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ServiceHello>> WindowsTunnelService::repair() {
    const QString folder = platform_.appFolder;
    const QString program = QDir(folder).filePath(QStringLiteral("harlix-service"));
    if (!isInstalled() || !QFileInfo(program).isFile()) co_return std::nullopt;
    const QString parameters = QStringLiteral("install");
    auto elevating = runElevated(program, parameters, folder);
    if (!co_await elevating) co_return std::nullopt;
    auto waiting = _waitForHello();
    if (!co_await waiting) co_return std::nullopt;
    auto asking = hello(true);
    co_return co_await asking;
}

bool WindowsTunnelService::isProgramFiles(const QString& folder, const QProcessEnvironment& environment) {
    auto norm = [](QString path) {
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (path.endsWith(QLatin1Char('/'))) path.chop(1);
        return path.toLower() + QLatin1Char('/');
    };
    const QString d = norm(folder);
    QStringList roots;
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        QString key = QString::fromLatin1(name);
        QString v = environment.contains(key) ? environment.value(key) : environment.value(key.toUpper());
        if (!v.isEmpty()) roots << v;
    }
    // Without any of them, the packaged install prefixes stand for Program Files.
    if (roots.isEmpty()) roots = {QStringLiteral("/opt"), QStringLiteral("/usr")};
    for (const QString& v : roots) {
        QString root = norm(v);
        if (root != QLatin1String("/") && d.startsWith(root)) return true;
    }
    return false;
}

bool WindowsTunnelService::isInstalled() const {
    return isProgramFiles(platform_.appFolder, platform_.environment);
}

bool WindowsTunnelService::isElevated() const { return platform_.elevation->isElevated(); }

QCoro::Task<bool> WindowsTunnelService::runElevated(QString file, QString parameters, QString folder) {
    std::shared_ptr<const Elevation> elevation = platform_.elevation;
    const QStringList arguments = QProcess::splitCommand(parameters);
    // The prompt waits for the user, so there is no deadline but the user's answer.
    auto elevating = runOffLoop(
        [elevation, file, arguments, folder] { return elevation->runElevated(file, arguments, folder); },
        OffLoopOptions{});
    auto result = co_await elevating;
    if (!result.value || !result.value->started) {
        QString why = result.value ? result.value->error : result.error;
        dbg::print(dbg::winsvc, QStringLiteral("elevate failed: ") + why);
        co_return false;
    }
    co_return true;
}

}  // namespace harlix
