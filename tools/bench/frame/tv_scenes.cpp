// The TV's pairing pane and the Send to TV page over a scripted backend whose wait holds until it
// is cancelled: the pane entered and left 50 times (made on entering, gone on leaving, the square's
// 340 ms cross-fade each time), six digits typed into the code field ten times, and a minute of
// waiting with the countdown, counting its frames and the process's CPU time.
#include "frame/frame_kit.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <sys/resource.h>

#include <memory>

#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "design/motion.h"
#include "features/settings/strings_provider.h"
#include "features/tv/send_to_tv_parts.h"
#include "features/tv/stop_wait.h"
#include "features/tv/tv_pair_parts.h"

namespace harlix::bench {

namespace {

QCoro::Task<ApiResult<TvPairSession>> created() {
    co_return TvPairSession{QStringLiteral("s1"), QStringLiteral("482913"), QStringLiteral("tok"),
                            QStringLiteral("https://pair.example.com/p/s1"),
                            QDateTime::currentDateTime().addSecs(600)};
}

// Held until the panel cancels it, as a long poll is.
QCoro::Task<ApiResult<TvPairResult>> heldWait(HttpCancel cancel) {
    auto released = std::make_shared<QTimer>();
    released->setSingleShot(true);
    released->setInterval(0);
    const int id = cancel.onCancel([released] { released->start(); });
    co_await qCoro(released.get(), &QTimer::timeout);
    cancel.remove(id);
    co_return ApiException{QStringLiteral("cancelled"), std::nullopt,
                           HttpError{HttpError::Kind::Cancelled, {}, {}}};
}

QCoro::Task<void> nothing() { co_return; }
QCoro::Task<void> pause(std::chrono::milliseconds ms, HttpCancel stop) {
    auto pausing = pauseUnlessStopped(ms, std::move(stop));
    co_await pausing;
}

TvPairParts pairParts() {
    TvPairParts p;
    p.create = [] { return created(); };
    p.wait = [](TvPairSession, HttpCancel c) { return heldWait(std::move(c)); };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.sleep = [](std::chrono::milliseconds ms, HttpCancel stop) { return pause(ms, std::move(stop)); };
    p.subsReady = [] { return nothing(); };
    p.subs = [] { return SubscriptionList{}; };
    p.add = [](QString, QString) -> QCoro::Task<SubResult<Subscription>> {
        co_return SubResult<Subscription>::failed(SubFetchError::ofState(QStringLiteral("offline")));
    };
    p.remove = [](QString) -> QCoro::Task<bool> { co_return true; };
    p.pingNew = [](QSet<QString>) {};
    p.locale = QLocale(QStringLiteral("en"));
    return p;
}

SendToTvParts sendParts() {
    SendToTvParts p;
    p.resolveCode = [](QString) -> QCoro::Task<ApiResult<QString>> { co_return QStringLiteral("s1"); };
    p.submitLink = [](QString, QString) -> QCoro::Task<ApiResult<QString>> { co_return QString(); };
    p.subs = [] {
        Subscription home;
        home.id = QStringLiteral("home");
        home.name = QStringLiteral("Home");
        home.url = QStringLiteral("https://sub.example.com/home");
        home.configUris = {QStringLiteral("vless://a@10.0.0.1:443#one")};
        return SubscriptionList{home};
    };
    p.selected = [] { return std::optional<SelectedConnect>(); };
    p.locale = QLocale(QStringLiteral("en"));
    return p;
}

// A container whose pairing parts are the scripted ones, in scope while it lives.
struct ScriptedScope {
    ProviderContainer container;
    ScriptedScope() {
        Motion::setAppMedia(MotionMedia{false});
        container.override(tvPairPartsProvider,
                           [](ProviderRef&) { return std::make_shared<const TvPairParts>(pairParts()); });
        container.override(sendToTvPartsProvider,
                           [](ProviderRef&) { return std::make_shared<const SendToTvParts>(sendParts()); });
        container.override(localeProvider, [](ProviderRef&) {
            return std::make_shared<const QLocale>(QStringLiteral("en"));
        });
        AppScope::set(&container);
    }
    ~ScriptedScope() {
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }
};

const QByteArray kPane = R"(import QtQuick
import Harlix.Tv
Item {
    property bool entered: false
    Loader { anchors.fill: parent; active: parent.entered; sourceComponent: TvPairPanel {} }
}
)";

const QByteArray kSend = R"(import QtQuick
import Harlix.Tv
Item { SendToTvScreen { anchors.fill: parent } }
)";

double cpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The gaps from a change to its frames: from the change itself while the window is open, so a
// slow first frame counts, and none of the idle time between changes.
void recordChange(Recorder& rec, const std::function<void()>& change, std::chrono::milliseconds animating) {
    const int before = rec.swaps();
    rec.open(true);
    change();
    spinUntil([&] { return rec.swaps() > before; }, std::chrono::seconds(1));
    if (animating.count() > 0) spinFor(animating);
    rec.close();
}

void runPaneEnterLeave() {
    ScriptedScope scope;
    Scene scene(kPane);
    if (!scene.root()) return;
    scene.showAndSettle();
    Recorder rec(scene.view);
    QQuickItem* root = scene.root();
    for (int i = 0; i < 50; ++i) {
        // The square's 340 ms cross-fade runs as the pane comes in.
        recordChange(
            rec, [root] { root->setProperty("entered", true); }, std::chrono::milliseconds(320));
        spinFor(std::chrono::milliseconds(200));
        recordChange(
            rec, [root] { root->setProperty("entered", false); }, std::chrono::milliseconds(0));
        spinFor(std::chrono::milliseconds(100));
    }
    printGaps("tv: pane in/out x50", rec.gaps());
}

void runCodeTyping() {
    ScriptedScope scope;
    Scene scene(kSend);
    if (!scene.root()) return;
    scene.showAndSettle();
    auto* field = scene.root()->findChild<QQuickItem*>(QStringLiteral("sendTvCode"));
    if (!field) {
        std::fprintf(stderr, "tv-typing: no code field\n");
        return;
    }
    scene.view.requestActivate();
    field->forceActiveFocus();
    spinFor(std::chrono::milliseconds(200));
    Recorder rec(scene.view);
    const auto key = [&](int k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&scene.view, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&scene.view, &release);
    };
    int whole = 0;  // rounds whose six digits all reached the field
    for (int round = 0; round < 10; ++round) {
        for (int d = 0; d < 6; ++d) {
            const int digit = (round + d) % 10;
            recordChange(
                rec, [&] { key(Qt::Key_0 + digit, QString::number(digit)); }, std::chrono::milliseconds(0));
            spinFor(std::chrono::milliseconds(100));
        }
        if (field->property("text").toString().size() == 6) ++whole;
        for (int d = 0; d < 6; ++d) key(Qt::Key_Backspace, QString());
        spinFor(std::chrono::milliseconds(100));
    }
    printGaps("tv: six digits x10", rec.gaps());
    std::printf("%-22s %d of 10 codes reached the field\n", "", whole);
}

void runWaitingMinute() {
    ScriptedScope scope;
    Scene scene(kPane);
    if (!scene.root()) return;
    scene.root()->setProperty("entered", true);
    scene.showAndSettle();
    spinFor(std::chrono::milliseconds(600));  // past the cross-fade
    Recorder rec(scene.view);
    const int before = rec.swaps();
    const double cpuBefore = cpuSeconds();
    // The event loop asleep between events: the spin helpers poll, which would be the CPU counted.
    QEventLoop idle;
    QTimer::singleShot(std::chrono::seconds(60), &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("%-22s frames %d  cpu %.2f s\n", "tv: 60 s waiting", rec.swaps() - before,
                cpuSeconds() - cpuBefore);
}

const FrameSceneAdd kPaneInOut{"tv-pane-in-out", runPaneEnterLeave};
const FrameSceneAdd kTyping{"tv-code-typing", runCodeTyping};
const FrameSceneAdd kWaiting{"tv-waiting-minute", runWaitingMinute};

}  // namespace

}  // namespace harlix::bench
