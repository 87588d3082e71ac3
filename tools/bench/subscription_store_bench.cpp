// A 50,000-link base64 subscription served by a real nginx on 127.0.0.2, through the store's add
// and then refresh on a fresh data file: the time until each is saved and the longest wait of a
// 5 ms timer meanwhile (how long the event loop was held), then the load of the saved list.
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/subscriptions_controller.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

using namespace harlix;

namespace {

// Builds the payload, writes it below a temporary directory, starts nginx on that directory and
// drives SubscriptionsController through three rounds on the main thread. Round 1 adds the
// subscription and keeps its id; each round then refreshes that id, drops its store and times a
// new one until it is ready. One LoopWatch is shared by the measurements and restarted for each.
// The environment has to be redirected before the first AppStorage exists, and nginx has to accept
// connections before the first add. A failed step ends the program with code 1.
constexpr int kLinks = 50'000;

// The fixed seed gives the same bytes on every run, so timings stay comparable. The index i goes
// into the host and the name, which keeps the links distinct.
QByteArray body() {
    std::mt19937 rng(7);
    QByteArray text;
    for (int i = 0; i < kLinks; ++i) {
        const QString link =
            QStringLiteral(
                "vless://%1-4d53-ad4f-8cda48b3%2@%3.node-%4.edge.example.com:443?security=tls&type=ws&"
                "path=%2Fws%2F%5&sni=cdn-%4.example.com#"
                "%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt%20%23%6")
                .arg(rng() % 90000000 + 10000000)
                .arg(rng() % 9000 + 1000)
                .arg(QChar(char16_t(u'a' + rng() % 26)))
                .arg(i)
                .arg(rng())
                .arg(i);
        text += link.toUtf8() + '\n';
    }
    return text.toBase64();
}

// Port 0 lets the system choose. The probe socket closes on return, which frees the port for nginx
// to bind.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    return probe.serverPort();
}

// Ticks can only arrive while an event loop runs, so a blocked loop shows up as a long gap. An
// idle loop still reports about 5 ms, the interval itself.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    LoopWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longestGap = std::max(longestGap, sinceTick.restart()); });
    }
    void start() {
        longestGap = 0;
        sinceTick.start();
        timer.start();
    }
    qint64 stop() {
        timer.stop();
        // Counts the gap still open: if the last tick came at 700 ms and the loop was then held
        // until 1000 ms, no tick recorded those 300 ms.
        return std::max(longestGap, sinceTick.elapsed());
    }
};

template <typename T>
T timed(const char* what, QCoro::Task<T> task, LoopWatch& watch) {
    QElapsedTimer wall;
    wall.start();
    watch.start();
    // waitFor spins an event loop until the task ends, which is what lets the watch's timer fire
    // meanwhile.
    T value = QCoro::waitFor(std::move(task));
    const qint64 gap = watch.stop();
    std::printf("%-28s %6lld ms to saved, longest event-loop gap %4lld ms\n", what,
                static_cast<long long>(wall.elapsed()), static_cast<long long>(gap));
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Points both the Windows and the XDG locations into the temporary directory, which is deleted
    // at exit.
    for (const char* var : {"APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LOCALAPPDATA"})
        qputenv(var, (dir.path() + u'/' + QString::fromLatin1(var)).toLocal8Bit());

    const QByteArray payload = body();
    QDir().mkpath(dir.path() + QStringLiteral("/www"));
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
    QFile file(dir.path() + QStringLiteral("/www/big"));
    if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size()) return 1;
    // Closing flushes the buffered bytes, so nginx serves the whole file.
    file.close();
    const int port = freePort();
    // With no daemon and no master process, nginx stays the very process that QProcess started, so
    // terminate reaches it.
    const QString conf = QStringLiteral(
                             "daemon off; master_process off; worker_processes 1; pid %1/nginx.pid;\n"
                             "error_log %1/error.log warn; events { worker_connections 64; }\n"
                             "http { access_log off; client_body_temp_path %1/tmp; proxy_temp_path %1/tmp;\n"
                             "  server { listen 127.0.0.2:%2; root %1/www; default_type text/plain;\n"
                             "    location = /big { add_header subscription-userinfo \"upload=1; download=2; "
                             "total=1073741824\" always; } } }\n")
                             .arg(dir.path())
                             .arg(port);
    QFile confFile(dir.path() + QStringLiteral("/nginx.conf"));
    if (!confFile.open(QIODevice::WriteOnly)) return 1;
    confFile.write(conf.toUtf8());
    confFile.close();
    QProcess nginx;
    nginx.start(QStringLiteral("nginx"),
                {QStringLiteral("-p"), dir.path() + u'/', QStringLiteral("-c"), confFile.fileName(),
                 QStringLiteral("-e"), dir.path() + QStringLiteral("/error.log")});
    bool up = false;
    // A refused connection fails at once, so 200 tries with 20 ms pauses wait about 4 s; if each
    // try used its full 50 ms, about 14 s.
    for (int i = 0; i < 200 && !up; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.2"), quint16(port));
        up = probe.waitForConnected(50);
        if (!up) QThread::msleep(20);
    }
    if (!up) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.2:%1/big").arg(port);
    std::printf("subscription of %d links, %.1f MB of base64\n", kLinks, payload.size() / 1e6);

    LoopWatch watch;
    auto http = std::make_shared<HttpClient>();
    auto client = std::make_shared<SubClient>(http, [] { return std::optional<QString>("1.0"); });
    auto noProxy = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    QString id;
    for (int round = 1; round <= 3; ++round) {
        std::printf("round %d\n", round);
        auto storage = std::make_shared<AppStorage>();
        auto controller = SubscriptionsController::create(storage, client, noProxy);
        QCoro::waitFor(controller->ready());
        if (round == 1) {
            SubResult<Subscription> added =
                timed("  add", controller->add(QStringLiteral("Bench"), url), watch);
            if (!added.ok()) return 1;
            id = added.value->id;
        }
        SubResult<Subscription> refreshed = timed("  refresh", controller->refresh(id), watch);
        // A refresh that loses even one link ends the run, so a figure is never printed for a
        // partial list.
        if (!refreshed.ok() || refreshed.value->configUris.size() != kLinks) return 1;
        QCoro::waitFor(storage->write(QStringLiteral("bench_settle"), QString::number(round)));
        controller.reset();
        storage.reset();
        auto reopened = std::make_shared<AppStorage>();
        // Started before create, so that work done while constructing counts too.
        watch.start();
        QElapsedTimer wall;
        wall.start();
        auto loaded = SubscriptionsController::create(reopened, client, noProxy);
        QCoro::waitFor(loaded->ready());
        const qint64 gap = watch.stop();
        std::printf("  %-26s %6lld ms to ready, longest event-loop gap %4lld ms (%d configs)\n",
                    "load after restart", static_cast<long long>(wall.elapsed()), static_cast<long long>(gap),
                    loaded->state()->empty() ? 0 : loaded->state()->front().configCount());
    }
    nginx.terminate();
    nginx.waitForFinished(3000);
    return 0;
}
