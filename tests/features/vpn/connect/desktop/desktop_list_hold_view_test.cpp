// The desktop form offscreen over a connect screen in the desktop layout: a republish that
// reorders the sections while a real drag and its flick move the list leaves the rows where they
// are, and the new order shows once the list stops. While the list moves, rebuilds and the order
// let go at its end come in just after a frame, and never after the screen has gone.
#include "support/quick_loader.h"

#include "features/vpn/blocks/resort_pacer.h"
#include "features/vpn/connect/desktop/desktop_list.h"

#include "../connect_screen_state_fixture.h"

#include "core/providers/providers.h"

#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix::test {
namespace {

const QByteArray kScene = R"(
import QtQuick
import Harlix.Vpn.Connect
Item {
    id: root
    width: 1100
    height: 700
    property ConnectScreenState st: null
    ConnectDesktopForm { objectName: "form"; anchors.fill: parent; screenState: root.st }
}
)";

// 40 VLESS and 40 Trojan servers; the faster protocol's section comes first.
ConfigsState servers(bool trojanFaster) {
    std::vector<PingedConfig> rows;
    for (int i = 1; i <= 40; ++i) {
        rows.push_back(row(i, QStringLiteral("V%1").arg(i), 50 + i));
        PingedConfig t;
        t.entry = ConfigEntry{QStringLiteral("T%1").arg(i),
                              QStringLiteral("trojan://pw@198.51.100.%1:443#T%1").arg(i)};
        t.ping = (trojanFaster ? 10 : 200) + i;
        rows.push_back(t);
    }
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("One"), std::move(rows))});
}

struct GuiFirst {
    GuiFirst() { guiApp(); }
};

// The form shown over a screen on the subscriptions tab, VLESS's section first.
struct FormHere {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    std::optional<QuickLoader> view;
    DesktopList* desk = nullptr;
    QQuickItem* list = nullptr;

    FormHere() {
        // The list reads the imported store through the screen's container: one store for the
        // data file, the one the screen's settings use, so that no second one waits on its lock.
        screen.container.override(appStorageProvider, [s = screen.storage](ProviderRef&) { return s; });
        screen.lists->set(servers(false));
        screen.open(true);
        screen.state->goSection(QStringLiteral("subs"));
        screen.settle();
        view.emplace(kScene, QSize(1100, 700));
        if (!view->loaded()) return;
        view->root()->setProperty("st", QVariant::fromValue(screen.state.get()));
        if (!view->waitFrame()) return;
        desk = view->find("form")->property("desk").value<DesktopList*>();
        list = view->find("desktopRows:subs");
    }
    // The screen's last settings writes start in turns after it has gone; the store must have
    // run them all before the program ends.
    ~FormHere() {
        if (view && view->root()) view->root()->setProperty("st", QVariant());
        screen.state.reset();
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (screen.storage->store()) QCoro::waitFor(screen.storage->store()->settled());
    }
    QString firstSection() const {
        for (const DesktopBlock& b : desk->model()->blocks())
            if (b.kind == DesktopBlock::Kind::header && b.pinned) return b.title;
        return QString();
    }
};

TEST(DesktopListHoldView, AFlickHoldsTheSectionsAndItsEndLetsThemGo) {
    FormHere f;
    ASSERT_NE(f.desk, nullptr);
    ASSERT_NE(f.list, nullptr);
    Screen& screen = f.screen;
    QuickLoader& view = *f.view;
    DesktopList* desk = f.desk;
    QQuickItem* list = f.list;
    const auto firstSection = [&] { return f.firstSection(); };
    ASSERT_EQ(firstSection(), QStringLiteral("VLESS"));

    // A drag up the list, the button still down: the list moves under the pointer.
    QQuickWindow* w = view.view();
    const QPoint from(550, 600);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QPoint at = from;
    for (int i = 1; i <= 30 && !list->property("moving").toBool(); ++i) {
        at = from - QPoint(0, 8 * i);
        QTest::mouseMove(w, at, 16);
    }
    ASSERT_TRUE(list->property("moving").toBool());
    EXPECT_TRUE(desk->holding());
    screen.setLists(servers(true));
    EXPECT_EQ(firstSection(), QStringLiteral("VLESS"));
    EXPECT_TRUE(desk->resortHeld());

    // Let go at speed: the list flicks on, and the order still waits for it to stop.
    for (int i = 1; i <= 6; ++i) {
        at -= QPoint(0, 30);
        QTest::mouseMove(w, at, 8);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, at, 8);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->property("moving").toBool());
    screen.setLists(servers(true));
    EXPECT_EQ(firstSection(), QStringLiteral("VLESS"));

    ASSERT_TRUE(settleUntil([&] { return !list->property("moving").toBool(); }));
    ASSERT_TRUE(settleUntil([&] { return firstSection() == QStringLiteral("Trojan"); }));
    EXPECT_FALSE(desk->holding());
    EXPECT_FALSE(desk->resortHeld());
    EXPECT_FALSE(screen.state->scrolling());
}

TEST(DesktopListHoldView, WhileTheListMovesRebuildsAndTheOrderLetGoComeJustAfterAFrame) {
    struct Case {
        const char* name;
        std::function<void(FormHere&)> start;
        std::function<void(FormHere&)> end;
    };
    const std::vector<Case> cases = {
        {"the list's own movement", [](FormHere& f) { f.desk->scrollStarted(QStringLiteral("subs")); },
         [](FormHere& f) { f.desk->scrollEnded(QStringLiteral("subs")); }},
        {"the screen told of a scroll", [](FormHere& f) { f.screen.state->scrollStarted(); },
         [](FormHere& f) { f.screen.state->scrollEnded(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormHere f;
        ASSERT_NE(f.desk, nullptr);
        ASSERT_EQ(f.firstSection(), QStringLiteral("VLESS"));
        // The window is still: frames come only when asked for.
        std::vector<int> rebuiltAt;
        QObject::connect(f.screen.state.get(), &ConnectScreenState::rebuilt,
                         [&] { rebuiltAt.push_back(f.view->framesSwapped()); });
        c.start(f);
        const int framesAtPublish = f.view->framesSwapped();
        // Two publishes before the frame, as the store's, unsettled: one rebuild after it.
        f.screen.lists->set(servers(true));
        f.screen.lists->set(servers(true));
        ASSERT_TRUE(settleUntil([&] { return !rebuiltAt.empty() && !f.screen.state->pending(); }));
        ASSERT_TRUE(f.view->waitFrame());
        EXPECT_EQ(rebuiltAt, std::vector<int>{framesAtPublish + 1}) << "not just after the next frame";
        EXPECT_EQ(f.firstSection(), QStringLiteral("VLESS"));

        std::optional<int> reorderedAt;
        const auto seen = [&] {
            if (!reorderedAt) reorderedAt = f.view->framesSwapped();
        };
        QObject::connect(f.desk->model(), &QAbstractItemModel::layoutChanged, seen);
        QObject::connect(f.desk->model(), &QAbstractItemModel::rowsInserted, seen);
        QObject::connect(f.desk->model(), &QAbstractItemModel::modelReset, seen);
        const int framesAtEnd = f.view->framesSwapped();
        c.end(f);
        ASSERT_TRUE(settleUntil([&] { return f.firstSection() == QStringLiteral("Trojan"); }));
        ASSERT_TRUE(reorderedAt.has_value());
        EXPECT_EQ(*reorderedAt, framesAtEnd + 1) << "the held order came in inside a frame's interval";
        EXPECT_FALSE(f.desk->resortHeld());
        EXPECT_FALSE(f.screen.state->resortHeld());
    }
}

TEST(DesktopListHoldView, AScreenGoneWhileItsRebuildWaitsForAFrameRunsNothing) {
    FormHere f;
    ASSERT_NE(f.desk, nullptr);
    int rebuilt = 0;
    QObject::connect(f.screen.state.get(), &ConnectScreenState::rebuilt, [&] { ++rebuilt; });
    f.desk->scrollStarted(QStringLiteral("subs"));
    f.screen.lists->set(servers(true));
    ASSERT_TRUE(f.screen.state->pending());
    f.view->root()->setProperty("st", QVariant());
    f.screen.state.reset();
    ASSERT_TRUE(f.view->waitFrame());
    ASSERT_TRUE(f.view->waitFrame());
    spinUntil([] { return false; }, ResortPacer::frameWait * 2);
    EXPECT_EQ(rebuilt, 0);
}

}  // namespace
}  // namespace harlix::test
