// The actions' frame pacing: rows toggled while 10,000 imported rows scroll in selection mode (the
// screen's real state and stores over a data file of its own, the rows drawn from its group
// model), and a line of a 200-line reorder sheet dragged by its grip, let go and dragged again
// (each drag recorded from its press to the frame after its drop).
#include "frame/frame_kit.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "core/state/notifier.h"
#include "design/motion.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/connect/connect_gate.h"
#include "features/connect/idle_connect_gate.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/sort_sheet_model.h"
#include "idle_screen_parts.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

namespace harlix::bench {

namespace {

// At 52 px a row the list is 520,000 px long, while four seconds of scrolling cover about 10,000
// px, so the run never reaches the end.
constexpr int kRows = 10000;

// Spreads the index over the last three octets so that no two rows share a link, which matters
// because rows are selected by link. Row 9999 gives 9999 / 256 = 39 and 9999 % 256 = 15, hence
// 10.0.39.15.
QString rowLink(int i) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@10.%1.%2.%3:443?type=tcp#Row %4")
        .arg(i / 65536)
        .arg((i / 256) % 256)
        .arg(i % 256)
        .arg(i);
}

// The delegate's required properties take their values from the model roles of the same names. The
// fixed height of 52 is also used by the toggle loop to work out which row is on screen, so the
// two must change together.
const QByteArray kRowsList =
    "import QtQuick\n"
    "ListView {\n"
    "  id: list\n"
    "  objectName: \"rows\"\n"
    "  property var rowsModel: null\n"
    "  model: rowsModel\n"
    "  delegate: Rectangle {\n"
    "    required property string title\n"
    "    required property bool checked\n"
    "    width: ListView.view.width; height: 52\n"
    "    color: checked ? \"#33406CFF\" : \"transparent\"\n"
    "    Text { x: 48; anchors.verticalCenter: parent.verticalCenter; text: parent.title }\n"
    "    Rectangle { x: 12; width: 20; height: 20; radius: 10; anchors.verticalCenter: "
    "parent.verticalCenter;\n"
    "      color: parent.checked ? \"#406CFF\" : \"transparent\"; border.width: 1 }\n"
    "  }\n"
    "}\n";

void runToggleWhileScrolling() {
    // Declared before the container so that it is destroyed after it: the folder must outlast the
    // stores that write into it.
    QTemporaryDir home;
    // Set before the container exists, so that folders resolved from these variables fall inside
    // the temporary directory.
    for (const char* var : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
    Motion::setAppMedia(MotionMedia{false});
    ProviderContainer container;
    auto settings = container.get(settingsProvider);
    auto imported = container.get(importedConfigsProvider);
    auto configs = container.get(configsControllerProvider);
    // The import needs all three controllers ready, so each is waited for before any link is
    // added.
    QCoro::waitFor(settings->loaded());
    QCoro::waitFor(imported->ready());
    QCoro::waitFor(configs->started());
    QStringList links;
    for (int i = 0; i < kRows; ++i) links.append(rowLink(i));
    QCoro::waitFor(imported->importDetailed(links.join(QChar(u'\n'))));
    // The import goes through its own controller; the lists the screen reads are refreshed before
    // the screen is built on them.
    QCoro::waitFor(configs->softRefresh());

    const ConnectScreenParts p = idleScreenParts(&container, settings, configs);
    ConnectScreenState screen(p, true);
    screen.setPortraitShown(true);  // the scene draws the state's own rows
    screen.start();
    spinUntil([&] { return !screen.pending() && screen.groupModel(QStringLiteral("imported")); },
              std::chrono::seconds(20));
    const QString scope = QStringLiteral("imported");
    screen._beginSelection(ConnectScreenState::Tab::imported, scope, links[0]);
    spinUntil([&] { return !screen.pending(); }, std::chrono::seconds(20));

    Scene scene(kRowsList, QSize(420, 760));
    if (!scene.root()) return;
    scene.root()->setProperty("rowsModel", QVariant::fromValue(screen.groupModel(scope)));
    scene.showAndSettle();
    Recorder rec(scene.view);
    std::vector<double> toggles;
    rec.open(true);
    const auto start = Clock::now();
    int toggled = 0;
    auto lastToggle = start;
    while (msSince(start, Clock::now()) < 4000) {
        // Position follows elapsed time, not a count of steps, so a slow frame makes the next jump
        // longer instead of slowing the scroll.
        const double t = msSince(start, Clock::now());
        // 2,500 px a second down the list, a row toggled every 60 ms.
        scene.root()->setProperty("contentY", t * 2.5);
        if (msSince(lastToggle, Clock::now()) >= 60) {
            lastToggle = Clock::now();
            // The row at the top edge plus three, so the toggled row is in view: at 1,040 ms,
            // 2,600 px / 52 = 50, giving row 53. In 60 ms the list moves about 150 px, nearly
            // three rows, so successive toggles land on different rows.
            const int row = int(t * 2.5 / 52) + 3;
            const auto before = Clock::now();
            screen._toggleSelected(scope, links[row % kRows]);
            // Covers the call alone; the drawing it causes shows in the recorder's gaps.
            toggles.push_back(msSince(before, Clock::now()));
            ++toggled;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    // Recording stays open a little longer so that the frames caused by the last toggles are
    // counted too.
    spinFor(std::chrono::milliseconds(300));
    rec.close();
    printGaps("actions: toggle+scroll", rec.gaps());
    // Sorted so that the middle element is the median and the last one the maximum.
    std::sort(toggles.begin(), toggles.end());
    if (!toggles.empty())
        std::printf("%-22s %d toggles, call median %.2f ms, max %.2f ms, selected %lld\n",
                    "actions: toggle+scroll", toggled, toggles[toggles.size() / 2], toggles.back(),
                    static_cast<long long>(screen.selection().keys().size()));
    // Pending writes must finish before the function returns and the temporary folder is removed.
    if (auto storage = container.get(appStorageProvider); storage->store())
        QCoro::waitFor(storage->store()->settled());
}

// An order held in memory that tells of each change.
class Order final : public Notifier<QStringList> {
public:
    explicit Order(QStringList ids) : Notifier<QStringList>(std::move(ids)) {}
    void set(QStringList ids) { publish(std::move(ids)); }
};

const QByteArray kReorder =
    "import QtQuick\nimport Harlix.Vpn.Actions\n"
    "Item {\n"
    "  property alias host: host\n"
    "  ActionDialogHost { id: host }\n"
    "  ReorderSheet { host: host }\n"
    "}\n";

// `held` is the button state after the event: left for a press or a move, none for a release.
// sendEvent delivers synchronously, so the handlers have run when this returns, which is what lets
// a caller time a release.
void mouse(QQuickWindow& w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QGuiApplication::sendEvent(&w, &e);
}

void runReorderDrag() {
    QStringList ids;
    for (int i = 0; i < 200; ++i) ids.append(QStringLiteral("g%1").arg(i));
    auto order = std::make_shared<Order>(ids);
    int drops = 0;
    // The source reads the order, stores a dropped one, and names the notifier that tells of
    // changes. All three share one Order, so a stored drop is what the next read returns.
    SortSheetModel::Source source{
        [order] {
            std::vector<SortItem> items;
            for (const QString& id : *order->state()) items.push_back({id, QStringLiteral("Group ") + id});
            return items;
        },
        [order, &drops](QStringList next) {
            ++drops;
            order->set(std::move(next));
        },
        order,
    };
    auto model =
        std::make_shared<SortSheetModel>(QStringLiteral("Reorder"), QStringLiteral("folder"), source);
    Scene scene(kReorder, QSize(440, 760));
    if (!scene.root()) return;
    auto* host = scene.root()->property("host").value<ActionDialogHost*>();
    // The task moves into the coroutine's own frame, so it outlives this statement while the scene
    // goes on. The lambda captures nothing, as the closure itself is gone once the statement ends.
    [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(host->sortSheet(model));
    scene.showAndSettle();
    spinFor(std::chrono::milliseconds(500));
    Recorder rec(scene.view);
    std::vector<double> releases;
    const auto start = Clock::now();
    for (int round = 0; round < 6 && msSince(start, Clock::now()) < 8000; ++round) {
        // Looked up anew each round because a drop changes which id stands third. If g2 lands
        // three lines lower, the order begins g0, g1, g3, and the next round grips g3.
        QQuickItem* grip =
            findNamed(scene.view.contentItem(), QStringLiteral("grip_") + order->state()->at(2));
        if (!grip) break;
        const QPointF from = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2));
        // Each drag from its press to the frame that shows the line landed; the still sheet
        // between two drags has nothing to draw.
        rec.open(true);
        mouse(scene.view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        const auto began = Clock::now();
        // 600 ms down over four lines and back up over one, then let go.
        while (msSince(began, Clock::now()) < 600) {
            const double t = msSince(began, Clock::now()) / 600;
            // With lines of 44 px, the offset grows to 4 lines (176 px) at t = 0.8, where both
            // branches meet, then falls to 3 lines (132 px) at t = 1. The release below uses the
            // same 3 lines.
            const double dy = 44 * (t < 0.8 ? 5 * t : 4 - 5 * (t - 0.8));
            mouse(scene.view, QEvent::MouseMove, from + QPointF(0, dy), Qt::LeftButton);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        // Read before the release, so that the wait below ends only on a frame swapped after it.
        const int swaps = rec.swaps();
        const auto released = Clock::now();
        mouse(scene.view, QEvent::MouseButtonRelease, from + QPointF(0, 44 * 3), Qt::NoButton);
        releases.push_back(msSince(released, Clock::now()));
        spinUntil([&] { return rec.swaps() > swaps; }, std::chrono::seconds(1));
        rec.close();
        // Lets the sheet come to rest outside the recording, before the next grip is located.
        spinFor(std::chrono::milliseconds(200));
    }
    printGaps("actions: reorder drag", rec.gaps());
    std::sort(releases.begin(), releases.end());
    // Drops are counted in the store callback, not per release, so a drag that stored nothing
    // shows as a lower count.
    std::printf("%-22s %d drops stored, a release handled in %.1f ms at most\n", "actions: reorder drag",
                drops, releases.empty() ? 0.0 : releases.back());
}

}  // namespace

const FrameSceneAdd kActionsToggleScroll{"actions-toggle-scroll", runToggleWhileScrolling};
const FrameSceneAdd kActionsReorderDrag{"actions-reorder-drag", runReorderDrag};

}  // namespace harlix::bench
