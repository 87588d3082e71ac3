// The imported page of the portrait connect screen offscreen over a real state: an imported
// configuration is a row of the shared row delegate that a tap chooses, import groups head their
// sections, and the empty state with its add button shows only while there is no row.
#include "support/quick_loader.h"

#include "connect_screen_state_fixture.h"

#include "core/providers/app_scope.h"
#include "design/motion.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// Loads connect QML over a state built from test parts, then taps, drags and folds rows and reads
// back the items, the state and the recorded moves. Scene does the wiring: it overrides the parts
// in the screen's container, makes that container the app scope, and only then creates the view.
// Tests change the lists through setLists and the import store through StoreSource. Changes reach
// the items through the event loop, so a test settles the scene before it looks at them again.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix {
namespace {

using namespace test;

// Holds the import store for a scene. The parts use the one object twice, as the value to read and
// as the notifier that tells of changes, so a single set() serves both.
class StoreSource final : public Notifier<ImportedState> {
public:
    StoreSource() : Notifier<ImportedState>(ImportedState{}) {}
    void set(ImportedState s) { publish(std::move(s)); }
};

// As the first member of Scene it runs guiApp() before the members after it are constructed.
struct GuiFirst {
    GuiFirst() { guiApp(); }
};

// Opacity is checked on each ancestor because an item's own opacity does not include its parents'.
// A null item counts as not shown, so a lookup can be passed in directly. Position and clipping
// are not looked at: a row scrolled out of sight still counts as shown.
bool shown(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0) return false;
    }
    return item != nullptr;
}

// A QML scene over the state's parts, with the imported store the test drives.
struct Scene {
    GuiFirst gui;
    DataHome home;
    // Declared before screen, whose initializer copies this pointer into the parts; members are
    // constructed in declaration order.
    std::shared_ptr<StoreSource> store = std::make_shared<StoreSource>();
    QStringList moves;  // "group from to"
    Screen screen{[this](ConnectScreenParts& p) {
        p.imported = [s = store] { return *s->state(); };
        p.importedChanges = store;
        // Only writes the move down and leaves the store as it was, so a test that wants the new
        // order has to set it itself. With no group the entry starts with a space: " 2 0".
        p.reorderImported = [this](QString g, int from, int to) {
            moves.append(QStringLiteral("%1 %2 %3").arg(g).arg(from).arg(to));
        };
    }};
    std::unique_ptr<QuickLoader> view;

    Scene(const QByteArray& qml, ConfigsState first) {
        Motion::setAppMedia(MotionMedia{true});
        // The lists are filled before the view exists, so the screen's first load already finds
        // the rows.
        screen.lists->set(std::move(first));
        // The provider's closure keeps its own copy of the parts, so later changes to screen.parts
        // do not reach the override.
        const ConnectScreenParts parts = screen.parts;
        screen.container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        AppScope::set(&screen.container);
        QCoro::waitFor(screen.settings->loaded());
        view = std::make_unique<QuickLoader>(qml, QSize(360, 750));
        settle();
    }
    // The view goes first, while the container its items were made over still exists. The scope is
    // cleared before screen is destroyed, so the global pointer does not outlive the container.
    // The motion setting is global too and is reset for the next test.
    ~Scene() {
        view.reset();
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }
    // Runs a fixed twenty rounds of events and frames without checking for any condition; where a
    // test needs a certain state, it calls settleUntil first. The view must already exist.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            view->waitFrame();
        }
    }
    void setLists(ConfigsState s) {
        screen.lists->set(std::move(s));
        settle();
    }
    QQuickItem* item(const QString& name) const { return view->find(name); }
};

QByteArray portrait() {
    return "import QtQuick\nimport Harlix.Vpn.Connect\n"
           "ConnectScreen { width: 360; height: 750; desktop: false }\n";
}

// The group id sits between two underscores, so a row without a group has both together:
// "row:imp__" and the link, against "row:imp_g1_" and the link for group g1.
QString rowName(const PingedConfig& r, const QString& groupId = {}) {
    return QStringLiteral("row:imp_") + groupId + QLatin1Char('_') + r.entry.uri;
}

TEST(ImportedPageView, AnImportedConfigurationIsARowThatATapChooses) {
    const PingedConfig berlin = row(7, QStringLiteral("Berlin")), paris = row(8, QStringLiteral("Paris"));
    Scene s(portrait(), lists({}, {berlin, paris}));
    ASSERT_TRUE(s.view->loaded());
    ConnectScreenState* state = s.view->root()->property("screenState").value<ConnectScreenState*>();
    ASSERT_NE(state, nullptr);
    // The result is not checked here; if the row never appears, the assertions below fail on it.
    settleUntil([&] { return s.item(rowName(paris)) != nullptr; });
    s.settle();

    ASSERT_NE(s.item(QStringLiteral("pageRows:sub:imported")), nullptr);
    QQuickItem* berlinRow = s.item(rowName(berlin));
    QQuickItem* parisRow = s.item(rowName(paris));
    ASSERT_TRUE(shown(berlinRow));
    ASSERT_TRUE(shown(parisRow));
    // Holds both for a hidden item and for one that was not created, since shown() is false for
    // null.
    EXPECT_FALSE(shown(s.item(QStringLiteral("importedEmpty"))));
    EXPECT_TRUE(shown(s.item(QStringLiteral("importedPing"))));
    EXPECT_EQ(berlinRow->property("title").toString(), QStringLiteral("Berlin"));
    EXPECT_TRUE(berlinRow->property("imported").toBool());

    // A real tap in the row's middle chooses it under the imported list.
    const QPointF mid = parisRow->mapToScene(QPointF(parisRow->width() / 3, parisRow->height() / 2));
    QTest::mouseClick(s.view->view(), Qt::LeftButton, {}, mid.toPoint());
    s.settle();
    EXPECT_EQ(state->selectedKeyText(), paris.entry.uri);
    EXPECT_EQ(s.screen.storedGroup(), QStringLiteral("imported"));
    // The rows are looked up again by name, so the check does not depend on the earlier pointers
    // still being the current delegates.
    EXPECT_TRUE(s.item(rowName(paris))->property("active").toBool());
    EXPECT_FALSE(s.item(rowName(berlin))->property("active").toBool());

    // Import groups head their sections; a header's press folds its rows away.
    CustomConfig c;
    c.id = QStringLiteral("1");
    c.uri = berlin.entry.uri;
    c.groupId = QStringLiteral("g1");
    // Only Berlin is stored, in g1. Paris is in the lists but not in the store, so it falls to the
    // section without a group, whose header is "row:impgrp_".
    s.store->set(ImportedState{{c}, {ImportGroup{QStringLiteral("g1"), QStringLiteral("Travel"), {}}}});
    s.settle();
    QQuickItem* head = s.item(QStringLiteral("row:impgrp_g1"));
    ASSERT_TRUE(shown(head));
    EXPECT_EQ(head->property("title").toString(), QStringLiteral("Travel"));
    // Berlin's row name now carries the group id, so the name used before the change no longer
    // finds it.
    EXPECT_TRUE(shown(s.item(rowName(berlin, QStringLiteral("g1")))));
    EXPECT_TRUE(shown(s.item(QStringLiteral("row:impgrp_"))));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(head);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Travel"));
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    s.settle();
    EXPECT_FALSE(shown(s.item(rowName(berlin, QStringLiteral("g1")))));
    // Paris is in the other section, which shows that a header folds only its own rows.
    EXPECT_TRUE(shown(s.item(rowName(paris))));
}

TEST(ImportedPageView, TheThirdRowDraggedByItsHandleToTheTopMovesInTheStore) {
    std::vector<PingedConfig> rows;
    ImportedState store;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(row(10 + i, QStringLiteral("R%1").arg(i)));
        CustomConfig c;
        c.id = QString::number(i);
        c.uri = rows.back().entry.uri;
        store.configs.push_back(c);
    }
    Scene s(portrait(), lists({}, rows));
    // The scene starts with an empty store, and a row gets its handle only once the store holds
    // its link, so this has to come before the handle is looked for.
    s.store->set(store);
    ASSERT_TRUE(s.view->loaded());
    settleUntil([&] { return shown(s.item(rowName(rows[2]))); });
    s.settle();
    QQuickItem* third = s.item(rowName(rows[2]));
    ASSERT_TRUE(shown(third));
    QQuickItem* handle = nullptr;
    // Keeps the last match; with no match the handle stays null and the next assertion stops the
    // test.
    for (QQuickItem* i : third->findChildren<QQuickItem*>(QStringLiteral("dragHandle"))) handle = i;
    ASSERT_TRUE(shown(handle));
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QQuickWindow* w = s.view->view();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // Two row heights upwards take the third row to the first place.
    const int dy = -int(2 * third->height());
    // The pointer travels in twenty timed steps, as a hand would move it, rather than in one jump.
    // Multiplying before dividing makes the last step land exactly on dy: with dy at -120 the
    // steps are -6, -12 and so on to -120.
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(w, from + QPoint(0, dy * i / 20), 15);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(0, dy), 15);
    s.settle();
    EXPECT_EQ(s.moves, QStringList{QStringLiteral(" 2 0")});
}

// A drop stored as the app stores it: the lines keep their delegates (the dropped one slides to
// its new place instead of being made again) and a reader reads the rows in their new order.
TEST(ImportedPageView, ADroppedRowKeepsItsDelegateAndTheReaderFollowsTheNewOrder) {
    std::vector<PingedConfig> rows;
    ImportedState store;
    // Four rows leave one below the dragged row that must stay where it is.
    for (int i = 0; i < 4; ++i) {
        rows.push_back(row(10 + i, QStringLiteral("R%1").arg(i)));
        CustomConfig c;
        c.id = QString::number(i);
        c.uri = rows.back().entry.uri;
        store.configs.push_back(c);
    }
    Scene s(portrait(), lists({}, rows));
    s.store->set(store);
    ASSERT_TRUE(s.view->loaded());
    settleUntil([&] { return shown(s.item(rowName(rows[3]))); });
    s.settle();
    // Remembers which item drew which row before the drag, to be compared with the items after the
    // new order.
    QHash<QQuickItem*, QString> delegates;
    for (const PingedConfig& r : rows) {
        QQuickItem* line = s.item(rowName(r));
        ASSERT_TRUE(shown(line));
        delegates.insert(line, line->objectName());
    }
    // A QPointer becomes null when its item is destroyed, which is how a delegate that was made
    // again would be noticed.
    QPointer<QQuickItem> third = s.item(rowName(rows[2]));
    QQuickItem* handle = nullptr;
    for (QQuickItem* i : third->findChildren<QQuickItem*>(QStringLiteral("dragHandle"))) handle = i;
    ASSERT_TRUE(shown(handle));
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QQuickWindow* w = s.view->view();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    const int dy = -int(2 * third->height());
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(w, from + QPoint(0, dy * i / 20), 15);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(0, dy), 15);
    s.settle();
    // The steps below replay exactly this move by hand, so the test ends here if the drag reported
    // another one.
    ASSERT_EQ(s.moves, QStringList{QStringLiteral(" 2 0")});

    // The store's reorder, then the lists' order following it.
    std::rotate(rows.begin(), rows.begin() + 2, rows.begin() + 3);
    // Rotating the first three turns R0 R1 R2 R3 into R2 R0 R1 R3. The store and the lists are
    // rotated alike so that their orders agree.
    std::rotate(store.configs.begin(), store.configs.begin() + 2, store.configs.begin() + 3);
    s.store->set(store);
    s.setLists(lists({}, rows));

    ASSERT_FALSE(third.isNull());
    EXPECT_EQ(s.item(rowName(rows[0])), third.data());
    // Sorting these pairs by height in the scene gives the rows as they are seen from top to
    // bottom, whatever order the hash returns them in.
    std::vector<std::pair<qreal, QQuickItem*>> byPlace;
    for (auto it = delegates.cbegin(); it != delegates.cend(); ++it) {
        // The same delegates, each still drawing its own row.
        EXPECT_EQ(it.key()->objectName(), it.value());
        EXPECT_TRUE(shown(it.key()));
        byPlace.emplace_back(it.key()->mapToScene(QPointF(0, 0)).y(), it.key());
    }
    std::sort(byPlace.begin(), byPlace.end());
    ASSERT_EQ(byPlace.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(byPlace[i].second->objectName(), rowName(rows[i]));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(byPlace[i].second);
        ASSERT_NE(a, nullptr);
        // Looks for the remark within the name, so the row may read out more than its remark.
        EXPECT_TRUE(a->text(QAccessible::Name).contains(rows[i].entry.remark))
            << a->text(QAccessible::Name).toStdString();
    }
}

TEST(ImportedPageView, TheEmptyStateShowsOnlyWhileThereIsNoRow) {
    // The page alone over the state's rows, once the state runs: the pager drops the imported
    // page with its last row.
    const QByteArray qml =
        "import QtQuick\nimport Harlix.Vpn.Connect\n"
        "Item { width: 360; height: 750\n"
        "  property alias screenState: st\n"
        "  ConnectScreenState { id: st; desktop: false }\n"
        "  ConnectPortraitLooks { id: lk; screen: st.tabs.length > 0 ? st : null }\n"
        "  Loader { width: 360; active: st.tabs.length > 0\n"
        "    sourceComponent: ImportedPage { looks: lk; rows: st.importedRows; onAddTapped: "
        "st.addFromEmpty() } }\n"
        "}\n";
    // The root passes the state on under the name screenState, as ConnectScreen does, so it is
    // read in the same way. The Loader waits until the state has tabs, the same condition that
    // gives the looks their screen, so the page is not made before then.
    Scene s(qml, lists({}));
    ASSERT_TRUE(s.view->loaded());
    ConnectScreenState* state = s.view->root()->property("screenState").value<ConnectScreenState*>();
    ASSERT_NE(state, nullptr);
    // Waits for at least one rebuild, so that the empty page seen below is the state's answer to
    // the empty lists and not merely its starting point.
    settleUntil([&] { return state->mounted() && !state->pending() && state->rebuilds() > 0; });
    s.settle();
    int addSheets = 0;
    QObject::connect(state, &ConnectScreenState::addSheetRequested, [&] { ++addSheets; });

    QQuickItem* empty = s.item(QStringLiteral("importedEmpty"));
    ASSERT_TRUE(shown(empty));
    EXPECT_FALSE(shown(s.item(QStringLiteral("importedPing"))));
    // The add button is the design's glass button and is pressed as a reader presses it.
    QQuickItem* add = s.item(QStringLiteral("importedAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_NE(add->findChild<QObject*>(QStringLiteral("glassButtonFill")), nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(add);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Add"));
    // The press has to pass through the page's onAddTapped and the state's addFromEmpty to reach
    // the signal counted above.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    s.settle();
    EXPECT_EQ(addSheets, 1);

    // The item found earlier is kept and checked again after each change: one row hides it, and
    // taking that row away shows the same item once more.
    s.setLists(lists({}, {row(7, QStringLiteral("Berlin"))}));
    EXPECT_FALSE(shown(empty));
    EXPECT_TRUE(shown(s.item(QStringLiteral("importedPing"))));
    s.setLists(lists({}));
    EXPECT_TRUE(shown(empty));
}

}  // namespace
}  // namespace harlix
