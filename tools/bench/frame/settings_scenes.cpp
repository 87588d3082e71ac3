// The settings pane's frame pacing: its list scrolled end to end 20 times at 2,000 px/s, then
// every picker sheet and dialog opened and dismissed in turn. Prints the gaps of each part.
#include "frame/frame_kit.h"

#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "design/motion.h"
#include "features/settings/screen/settings_screen_model.h"
#include "features/settings/screen/settings_screen_parts.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include <memory>

namespace harlix::bench {

namespace {

// Drives the settings pane inside a one-item QML scene and times two kinds of movement with
// separate recorders. The pane's dependencies are built first and put into the container as an
// override, and only then is the scene loaded. The scroll keeps itself going: each swapped frame
// moves the list, which makes the next frame due. The sheets are driven through the pane's model
// by row name, with recording stopped between one transition and the next.
const QByteArray kSettings =
    "import QtQuick\nimport Harlix.Settings\n"
    "Item { SettingsScreen { anchors.fill: parent } }\n";

// Only the settings come from the container; the other callbacks capture nothing and mostly return
// fixed answers, so a tap during the run starts no reconnect, update check or backup.
SettingsScreenParts quietParts(ProviderContainer& container) {
    SettingsScreenParts p;
    p.settings = container.get(settingsProvider);
    p.strings = [] { return Strings(QLocale(QStringLiteral("en"))); };
    p.status = [] { return VpnState::disconnected; };
    p.reconnectNow = []() -> QCoro::Task<bool> { co_return true; };
    p.changeMode = [](ConnectionMode) {};
    p.applyWindowForm = [](WindowForm) -> QCoro::Task<void> { co_return; };
    p.cachedRuleSets = [] { return 2; };
    p.refreshRuleSets = []() -> QCoro::Task<void> { co_return; };
    p.exportBackup = []() -> QCoro::Task<QString> { co_return QString(); };
    p.restoreBackup = [](QString) -> QCoro::Task<BackupRestore> { co_return BackupRestore{}; };
    p.appVersion = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1.4.0 (12)"); };
    p.coreVersions = []() -> QCoro::Task<QList<CoreVersion>> { co_return QList<CoreVersion>(); };
    p.checkUpdate = []() -> QCoro::Task<std::optional<UpdateInfo>> { co_return std::nullopt; };
    p.copyText = [](QString) {};
    // Unlike its neighbours this one takes real time, suspending without blocking the event loop,
    // so frames go on while the pane waits.
    p.wait = [](std::chrono::milliseconds ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(ms); };
    p.motion = [](std::chrono::milliseconds ms) { return Motion::d(ms); };
    return p;
}

void runSettings() {
    QTemporaryDir home;
    Motion::setAppMedia(MotionMedia{false});
    // Set before the container is made, so that paths read from these variables fall inside the
    // temporary folder.
    for (const char* var : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
    auto container = std::make_unique<ProviderContainer>();
    const SettingsScreenParts parts = quietParts(*container);
    // Runs an event loop until the settings have loaded, which keeps that work out of the recorded
    // frames.
    QCoro::waitFor(parts.settings->loaded());
    container->override(settingsScreenPartsProvider,
                        [parts](ProviderRef&) { return std::make_shared<const SettingsScreenParts>(parts); });
    // The scope gets a bare pointer while the unique_ptr keeps ownership, so every way out clears
    // the scope before the container goes.
    AppScope::set(container.get());
    {
        Scene scene(kSettings, QSize(1100, 700));
        if (!scene.root()) {
            AppScope::set(nullptr);
            return;
        }
        scene.showAndSettle();
        QQuickItem* screen = findNamed(scene.root(), QStringLiteral("settingsScreen"));
        QQuickItem* list = findNamed(scene.root(), QStringLiteral("settingsList"));
        auto* model = screen ? screen->property("model").value<SettingsScreenModel*>() : nullptr;
        if (!model || !list) {
            std::fprintf(stderr, "settings: the pane did not build\n");
            AppScope::set(nullptr);
            return;
        }
        spinFor(std::chrono::milliseconds(300));

        // End to end and back, ten times each way, one step per frame.
        Recorder scroll(scene.view);
        // The largest contentY: 3,000 px of content in a 700 px list gives 2,300. It is read once,
        // and both the clamp and the turning test rely on it.
        const double bottom = list->property("contentHeight").toDouble() - list->height();
        int passes = 0;
        double direction = 1;
        auto last = Clock::now();
        auto c = QObject::connect(&scene.view, &QQuickWindow::frameSwapped, [&] {
            const auto now = Clock::now();
            // The step follows elapsed time, so the speed holds at any refresh rate: 16 ms moves
            // 32 px, a late 50 ms frame 100 px.
            const double dy = direction * 2000.0 * msSince(last, now) / 1000.0;
            last = now;
            if (passes >= 20) return;
            const double y = std::clamp(list->property("contentY").toDouble() + dy, 0.0, bottom);
            list->setProperty("contentY", y);
            // The clamp lands y exactly on an end, so the comparison is met. Checking the
            // direction too stops the same end from counting again on the next frame.
            if ((direction > 0 && y >= bottom) || (direction < 0 && y <= 0)) {
                direction = -direction;
                ++passes;
            }
        });
        scroll.open(true);
        list->setProperty("contentY", 1.0);  // the first step; each frame asks for the next
        spinUntil([&] { return passes >= 20; }, std::chrono::seconds(60));
        scroll.close();
        QObject::disconnect(c);
        printGaps("settings: scroll x20", scroll.gaps());
        std::printf("settings: list %.0f px over a %.0f px pane\n", bottom + list->height(), list->height());

        // Every sheet and dialog: opened, left up while its entrance plays, dismissed.
        Recorder sheets(scene.view);
        struct Open {
            const char* row;
            const char* tile;  // picked in the sheet first, for a dialog behind a sheet
        };
        // tunnelDns is listed twice: once to dismiss its sheet, once to go through the dnsCustom
        // tile first.
        const Open opens[] = {{"theme", nullptr},
                              {"language", nullptr},
                              {"routingMode", nullptr},
                              {"tunnelDns", nullptr},
                              {"tunStack", nullptr},
                              {"tunnelDns", "dnsCustom"},
                              {"dnsTunnelResolvers", nullptr},
                              {"mtuTitle", nullptr},
                              {"restoreTitle", nullptr}};
        // Only the transitions are timed: a sheet left standing draws nothing.
        for (const Open& o : opens) {
            // Opened before the tap, so the work of building the sheet counts as well as its
            // entrance.
            sheets.open(true);
            QCoro::waitFor(model->tapRow(QString::fromLatin1(o.row)));
            spinFor(std::chrono::milliseconds(400));
            sheets.close();
            if (o.tile) {
                sheets.open(true);
                QCoro::waitFor(model->pickTile(QString::fromLatin1(o.tile)));
                spinFor(std::chrono::milliseconds(400));
                sheets.close();
            }
            // Every entry ends dismissed, so the next tap meets the bare pane. Nine entries, one
            // with a tile, make 19 recorded intervals.
            sheets.open(true);
            model->dismiss();
            spinFor(std::chrono::milliseconds(300));
            sheets.close();
        }
        printGaps("settings: sheets+dialogs", sheets.gaps());
    }
    AppScope::set(nullptr);
}

// Nothing else here refers to runSettings; this object ties it to the scene name.
const FrameSceneAdd kSettingsScroll{"settings", runSettings};

}  // namespace

}  // namespace harlix::bench
