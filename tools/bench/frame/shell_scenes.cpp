// The shells' frame pacing over the app's own container in fresh data folders: page switches on
// the portrait dashboard, destination switches in the landscape shell (with the panes made per
// switch), and a two-second drag of the bar's selector.
#include "frame/frame_kit.h"

#include "app/shells/floating_nav_model.h"
#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "design/motion.h"
#include "features/connect/dashboard_requests.h"
#include "features/connect/shell_requests.h"

#include <QTemporaryDir>

#include <memory>
#include <set>

namespace harlix::bench {

namespace {

const QByteArray kDashboard = "import QtQuick\nimport Harlix.App.Shells\nDashboardView {}\n";

// Fresh data folders and the app's container for one scene.
struct AppHere {
    QTemporaryDir home;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    AppHere() {
        Motion::setAppMedia(MotionMedia{false});
        for (const char* var :
             {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
        AppScope::set(container.get());
    }
    ~AppHere() { AppScope::set(nullptr); }
};

void runPageSwitches() {
    AppHere app;
    app.container->set(dashboardTabProvider, NavTab::subs);
    Scene scene(kDashboard, QSize(360, 750));
    if (!scene.root()) return;
    scene.showAndSettle();
    Recorder rec(scene.view);
    const NavTab order[] = {NavTab::settings, NavTab::speed, NavTab::subs};
    rec.open(true);
    for (int i = 0; i < 200; ++i) {
        app.container->set(dashboardTabProvider, order[i % 3]);
        spinFor(std::chrono::milliseconds(120));
    }
    rec.close();
    printGaps("shell: page switches", rec.gaps());
}

void runDestinationSwitches() {
    AppHere app;
    app.container->set(shellDestProvider, ShellDest::connect);
    Scene scene(kDashboard, QSize(1100, 700));
    if (!scene.root()) return;
    scene.showAndSettle();
    const QString names[] = {QStringLiteral("settingsScreen"), QStringLiteral("logsScreen"),
                             QStringLiteral("speedScreen"), QStringLiteral("connectScreen")};
    std::set<QQuickItem*> seen;
    for (const QString& n : names) seen.insert(findNamed(scene.root(), n));
    Recorder rec(scene.view);
    const ShellDest order[] = {ShellDest::settings, ShellDest::logs, ShellDest::speed, ShellDest::connect};
    int made = 0;
    rec.open(true);
    for (int i = 0; i < 200; ++i) {
        app.container->set(shellDestProvider, order[i % 4]);
        spinFor(std::chrono::milliseconds(120));
        for (const QString& n : names) {
            if (seen.insert(findNamed(scene.root(), n)).second) ++made;
        }
    }
    rec.close();
    printGaps("shell: destinations", rec.gaps());
    std::printf("%-22s panes made in 200 switches %d (%.2f per switch)\n", "shell: destinations", made,
                made / 200.0);
}

void runBarDrag() {
    AppHere app;
    app.container->set(dashboardTabProvider, NavTab::subs);
    Scene scene(kDashboard, QSize(360, 750));
    if (!scene.root()) return;
    scene.showAndSettle();
    QQuickItem* nav = findNamed(scene.root(), QStringLiteral("floatingNav"));
    auto* model = nav ? nav->property("model").value<FloatingNavModel*>() : nullptr;
    if (!model) {
        std::fprintf(stderr, "shell: no bar model\n");
        return;
    }
    Recorder rec(scene.view);
    rec.open(true);
    const auto start = Clock::now();
    // Back and forth twice between the first slot's middle and the last one's: nearer the ends
    // the selector holds still, no frame is due, and the pause would count as a gap.
    const double from = model->slotW() / 2;
    const double span = model->barW() - model->slotW();
    while (msSince(start, Clock::now()) < 2000) {
        const double t = msSince(start, Clock::now()) / 2000;
        const double phase = t * 2 - static_cast<int>(t * 2);
        model->dragTo(from + span * (phase < 0.5 ? phase * 2 : 2 - phase * 2));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    model->release();
    spinFor(std::chrono::milliseconds(400));
    rec.close();
    printGaps("shell: bar drag", rec.gaps());
}

}  // namespace

const FrameSceneAdd kShellPages{"shell-pages", runPageSwitches};
const FrameSceneAdd kShellDestinations{"shell-destinations", runDestinationSwitches};
const FrameSceneAdd kShellBarDrag{"shell-bar-drag", runBarDrag};

}  // namespace harlix::bench
