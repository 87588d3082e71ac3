// The logs pane's frame pacing: following 10,000 engine lines (colour codes, secrets, 40 to 200
// characters) that arrive at 1,000 a second, then scrolled back at 2,000 px/s, with a frame due
// at every refresh. Prints the gaps,
// the lines model's updates a second and resets, and the most line delegates alive at once.
#include "frame/frame_kit.h"

#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "design/motion.h"
#include "features/logs/log_buffer.h"
#include "features/logs/screen/logs_screen_state.h"
#include "features/settings/settings_providers.h"

#include <QEvent>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

namespace harlix::bench {

namespace {

const QByteArray kLogs = QByteArray(
                             "import QtQuick\nimport Harlix.Shell\nimport Harlix.Logs\n"
                             "Item { LogsScreen { objectName: \"logs\"; anchors.fill: parent; "
                             "chrome: Shell.pointerChrome }\n") +
                         kFramesDue + "}\n";

// An engine log line of the given length with a colour code and, every few lines, a secret.
QString engineLine(std::mt19937& random, int i) {
    static const char* levels[] = {"info", "info", "info", "warn", "error", "debug"};
    std::uniform_int_distribution<int> length(40, 200);
    QString line = QStringLiteral("\x1b[36m") + QLatin1String(levels[i % 6]) + QStringLiteral("\x1b[0m [") +
                   QString::number(i) + QStringLiteral("] ");
    if (i % 7 == 0)
        line += QStringLiteral(
            "outbound/vless: dial vless://1b671a64-40d5-491e-99b0-da01ff1f3341@h.example:443 ");
    if (i % 11 == 0) line += QStringLiteral("password=hunter2 ");
    const int want = length(random);
    while (line.size() < want) line += QStringLiteral("connection to 203.0.113.7:443 ");
    return line.left(want);
}

void runLogsFollow() {
    QTemporaryDir home;
    Motion::setAppMedia(MotionMedia{false});
    for (const char* var : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
    auto container = std::make_unique<ProviderContainer>();
    auto buffer = std::make_shared<LogBuffer>();
    std::function<void(const QString&)> handler;
    LogsScreenParts parts;
    parts.buffer = buffer;
    parts.settings = container->get(settingsProvider);
    parts.connected = [] { return false; };
    parts.reconnectNow = []() -> QCoro::Task<bool> { co_return true; };
    parts.coreLogs = [&handler](QObject*, std::function<void(const QString&)> onLine) {
        handler = std::move(onLine);
        struct Held final : CoreLogListening {
            std::function<void(const QString&)>* h;
            explicit Held(std::function<void(const QString&)>* held) : h(held) {}
            ~Held() override { *h = nullptr; }
        };
        return std::unique_ptr<CoreLogListening>(std::make_unique<Held>(&handler));
    };
    parts.copyText = [](const QString&) {};
    container->override(logsScreenPartsProvider,
                        [parts](ProviderRef&) { return std::make_shared<const LogsScreenParts>(parts); });
    AppScope::set(container.get());
    // Each publication's handling on the main thread (lines listed, the model's rows moved, the
    // view told), from before the pane's own slot to after it.
    auto handlingFrom = std::make_shared<Clock::time_point>();
    std::vector<double> handling;
    QObject::connect(buffer.get(), &NotifierBase::changed, buffer.get(),
                     [handlingFrom] { *handlingFrom = Clock::now(); });
    {
        Scene scene(kLogs, QSize(1100, 700));
        if (!scene.root()) {
            AppScope::set(nullptr);
            return;
        }
        scene.showAndSettle();
        QQuickItem* logs = findNamed(scene.root(), QStringLiteral("logs"));
        auto* state = logs ? logs->property("logsState").value<LogsScreenState*>() : nullptr;
        QQuickItem* list = findNamed(scene.root(), QStringLiteral("logsLinesList"));
        if (!state || !list) {
            std::fprintf(stderr, "logs: the pane did not build\n");
            AppScope::set(nullptr);
            return;
        }
        QQuickItem* content = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        std::size_t mostDelegates = 0;
        QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] {
            if (!content) return;
            // Lines kept for reuse are hidden; only those shown count.
            std::size_t shown = 0;
            for (QQuickItem* child : content->childItems()) shown += child->isVisible() ? 1 : 0;
            mostDelegates = std::max(mostDelegates, shown);
        });
        // Each frame's own work, from the window's update request to its swap: the gaps say when
        // a frame was late, this says how much of a frame the pane's work took.
        struct FrameWork final : QObject {
            bool on = false;
            Clock::time_point from;
            std::vector<double> ms;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::UpdateRequest) from = Clock::now();
                return false;
            }
        } work;
        scene.view.installEventFilter(&work);
        QObject::connect(&scene.view, &QQuickWindow::frameSwapped, &work, [&work] {
            if (work.on) work.ms.push_back(msSince(work.from, Clock::now()));
        });
        std::mt19937 random(7);
        Recorder rec(scene.view);
        const int resetsBefore = state->lines()->resets();
        const int updatesBefore = state->lines()->updates();
        int sent = 0;
        QTimer feed;
        feed.setInterval(10);  // ten lines every 10 ms: 1,000 a second
        QObject::connect(&feed, &QTimer::timeout, [&] {
            for (int k = 0; k < 10 && sent < 10000; ++k)
                if (handler) handler(engineLine(random, sent++));
        });
        const auto start = Clock::now();
        // Timed from the buffer's first publication: until then there is nothing new to draw.
        bool opened = false;
        QObject::connect(buffer.get(), &NotifierBase::changed, &feed, [&] {
            handling.push_back(msSince(*handlingFrom, Clock::now()));
            if (std::exchange(opened, true)) return;
            rec.open(true);
            work.on = true;
        });
        feed.start();
        spinUntil([&] { return sent >= 10000; }, std::chrono::seconds(30));
        spinFor(std::chrono::milliseconds(400));
        rec.close();
        work.on = false;
        feed.stop();
        const double seconds = msSince(start, Clock::now()) / 1000.0;
        printGaps("logs: follow 10k", rec.gaps());
        {
            // Where the slowest frame fell, counted from the first publication.
            const std::vector<double>& g = rec.gaps();
            double at = 0;
            double slowestAt = 0;
            double slowest = 0;
            for (double gap : g) {
                at += gap;
                if (gap > slowest) {
                    slowest = gap;
                    slowestAt = at;
                }
            }
            std::printf("logs: slowest frame %.1f ms, ending %.0f ms after the first publication\n", slowest,
                        slowestAt);
            // The first publication makes every line on screen at once.
            std::printf("logs: first publication to its frame %.1f ms, then %.1f ms\n",
                        g.empty() ? 0.0 : g[0], g.size() > 1 ? g[1] : 0.0);
        }
        if (!work.ms.empty()) {
            std::vector<double> sorted = work.ms;
            std::sort(sorted.begin(), sorted.end());
            const auto at = [&](double q) {
                return sorted[static_cast<std::size_t>(q * double(sorted.size() - 1))];
            };
            std::printf("logs: a frame's work: median %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms (%zu)\n",
                        at(0.5), at(0.95), at(0.99), sorted.back(), sorted.size());
        }
        if (!handling.empty()) {
            std::vector<double> sorted = handling;
            std::sort(sorted.begin(), sorted.end());
            std::printf("logs: a publication's handling: first %.2f ms, median %.2f ms, max %.2f ms (%zu)\n",
                        handling.front(), sorted[sorted.size() / 2], sorted.back(), sorted.size());
        }
        std::printf("logs: model updates %.1f a second, resets %d, most delegates %zu, rows %d\n",
                    (state->lines()->updates() - updatesBefore) / seconds,
                    state->lines()->resets() - resetsBefore, mostDelegates, state->lines()->rowCount());

        // Back up through the lines at 2,000 px/s, one step per frame.
        Recorder scroll(scene.view);
        mostDelegates = 0;
        auto last = Clock::now();
        auto c = QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] {
            const auto now = Clock::now();
            const double dy = 2000.0 * msSince(last, now) / 1000.0;
            last = now;
            const double y = list->property("contentY").toDouble();
            const double top = list->property("originY").toDouble();
            list->setProperty("contentY", std::max(top, y - dy));
        });
        scroll.open(true);
        spinFor(std::chrono::seconds(3));
        scroll.close();
        QObject::disconnect(c);
        printGaps("logs: scroll 2000px/s", scroll.gaps());
        std::printf("logs: most delegates while scrolling %zu\n", mostDelegates);
    }
    AppScope::set(nullptr);
}

const FrameSceneAdd kLogsFollow{"logs-follow", runLogsFollow};

}  // namespace

}  // namespace harlix::bench
