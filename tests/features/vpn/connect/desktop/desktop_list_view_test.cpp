// The desktop form offscreen over a real connect screen and stores: the keyboard over rows and
// the search field, menus asked for at the pointer, the drop overlay under synthetic drags, and
// a touch press and hold.
#include "support/quick_loader.h"

#include "core/l10n/strings.h"
#include "features/vpn/connect/desktop/desktop_list.h"

#include "../actions_fixture.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <optional>

// Loads the desktop form in an offscreen QML scene, gives it a real screen state holding three
// imported links, and drives it with synthetic keys, clicks, drags and touches. `View` is the
// setup the tests share: it opens the world, goes to the imported section, loads `kScene`, hands
// the screen over through `st` and settles. Rows are addressed by link, through the key of the
// matching block in the list's model. Menu requests come back as text that the scene appends to
// the root's `log`. Keys and clicks are followed by `settle()` before focus, rows or the log are
// read.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix::test {
namespace {

QString link(int octet, const char* name) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none#%2")
        .arg(octet)
        .arg(QLatin1String(name));
}

// `touch` is bound to the chrome, so a test can switch the form from pointer to touch after
// loading. The handler rounds the point to whole pixels and closes each entry with a semicolon, so
// a second, unwanted request would show in the log as well.
const QByteArray kScene = R"(
import QtQuick
import Harlix.Shell
import Harlix.Vpn.Connect
Item {
    id: root
    width: 1100
    height: 700
    property ConnectScreenState st: null
    property bool touch: false
    property string log: ""
    ConnectDesktopForm {
        objectName: "form"
        anchors.fill: parent
        screenState: root.st
        chrome: root.touch ? Shell.touchChrome : Shell.pointerChrome
        onRowMenuRequested: (at, g, u, f, i) => root.log += "menu " + Math.round(at.x) + "," + Math.round(at.y) + " " + g + ";"
    }
}
)";

// Members are initialised in the order they are declared, so as the first member of `View` this
// calls `guiApp()` before the world and the scene are built.
struct GuiFirst {
    GuiFirst() { guiApp(); }
};

struct View {
    GuiFirst gui;
    ActionsWorld world;
    QStringList links;
    std::unique_ptr<QuickLoader> view;

    explicit View(QLocale locale = QLocale(QLocale::English)) {
        world.locale = locale;
        links = {link(1, "Alpha"), link(2, "Beta"), link(3, "Gamma")};
        world.importLinks(links);
        world.open();
        world.screen->goSection(QStringLiteral("imported"));
        world.settleScreen();
        view = std::make_unique<QuickLoader>(kScene, QSize(1100, 700));
        // The form gets only a raw pointer here; `world` goes on owning the screen, so the scene
        // must not outlive it.
        view->root()->setProperty("st", QVariant::fromValue(world.screen.get()));
        EXPECT_TRUE(view->waitFrame());
        settle();
    }
    // The scene goes before the screen it points at. The explicit reset holds that order even if
    // the members are rearranged.
    ~View() { view.reset(); }

    DesktopList* desk() const { return view->find("form")->property("desk").value<DesktopList*>(); }
    // Reads the model as it is now, so the answer follows the search filter. A link without a row
    // gives an empty key, and `row` then finds no item: that is how the search test sees that
    // Alpha is gone.
    QString keyOf(const QString& uri) const {
        for (const DesktopBlock& b : desk()->model()->blocks())
            if (b.kind == DesktopBlock::Kind::row && b.uri == uri) return b.key;
        return QString();
    }
    QQuickItem* row(const QString& uri) const { return view->find(QStringLiteral("drow:") + keyOf(uri)); }
    QPoint centre(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    QString focused() const {
        QQuickItem* f = view->view()->activeFocusItem();
        return f ? f->objectName() : QString();
    }
    // The screen's own work comes first and the frame after it, so that the items read next have
    // taken in the new state.
    void settle() {
        world.settleScreen();
        view->waitFrame();
    }
    QString log() const { return view->root()->property("log").toString(); }
};

// The form is made before its screen is handed over; the texts it asked for then must follow.
TEST(DesktopListView, TheToolbarReadsTheScreensLanguage) {
    const QLocale persian(QLocale::Persian, QLocale::Iran);
    View v(persian);
    QQuickItem* add = v.view->find("addButton");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->property("label").toString(), TvStrings(persian).tvT(QStringLiteral("add")));
    EXPECT_EQ(add->property("moreLabel").toString(), TvStrings(persian).tvT(QStringLiteral("shellMoreAdd")));
    // The two checks above would also hold if both sides fell back to English; this one rules that
    // out.
    EXPECT_NE(add->property("label").toString(), QStringLiteral("Add"));
}

TEST(DesktopListView, KeysMoveTheFocusTypeIntoTheSearchAndComeBack) {
    View v;
    QQuickItem* alpha = v.row(v.links[0]);
    ASSERT_NE(alpha, nullptr);
    // The click puts the focus on Alpha, the starting point for the keys below.
    QTest::mouseClick(v.view->view(), Qt::LeftButton, {}, v.centre(alpha));
    v.settle();
    EXPECT_EQ(v.focused(), alpha->objectName());

    struct Step {
        Qt::Key key;
        int row;  // the row that has the focus after it
    };
    // Each step goes on from the last: Down from Alpha (0) to Beta (1), End to Gamma (2), Up back
    // to Beta, Home to Alpha.
    for (const Step& s :
         {Step{Qt::Key_Down, 1}, Step{Qt::Key_End, 2}, Step{Qt::Key_Up, 1}, Step{Qt::Key_Home, 0}}) {
        SCOPED_TRACE(int(s.key));
        QTest::keyClick(v.view->view(), s.key);
        v.settle();
        EXPECT_EQ(v.focused(), QStringLiteral("drow:") + v.keyOf(v.links[size_t(s.row)]));
    }
    // Beta takes the focus before the typing, so the return after Escape can be told from a jump
    // to the first row.
    QTest::keyClick(v.view->view(), Qt::Key_Down);
    QTest::keyClick(v.view->view(), Qt::Key_G);
    v.settle();
    EXPECT_EQ(v.focused(), QStringLiteral("desktopSearch"));
    EXPECT_EQ(v.view->find("desktopSearch")->property("text").toString(), QStringLiteral("g"));
    // Only Gamma matches "g" (the host 192.0.2.x and VLESS do not).
    EXPECT_EQ(v.row(v.links[0]), nullptr);
    QTest::keyClick(v.view->view(), Qt::Key_Escape);
    v.settle();
    EXPECT_EQ(v.view->find("desktopSearch")->property("text").toString(), QString());
    EXPECT_EQ(v.focused(), QStringLiteral("drow:") + v.keyOf(v.links[1]));
}

TEST(DesktopListView, MenusOpenAtThePoint) {
    View v;
    QQuickItem* beta = v.row(v.links[1]);
    ASSERT_NE(beta, nullptr);
    // Away from the row's centre, so a menu opened at the middle instead of at the pointer would
    // log other numbers.
    const QPoint at = v.centre(beta) + QPoint(-100, 3);
    QTest::mouseClick(v.view->view(), Qt::RightButton, {}, at);
    v.settle();
    EXPECT_EQ(v.log(), QStringLiteral("menu %1,%2 imported;").arg(at.x()).arg(at.y()));

    // Shift+F10 on the focused row: under the middle of its menu button.
    v.view->root()->setProperty("log", QString());
    // The shortcut acts on the focused row, so Beta is clicked first. The log was emptied before,
    // leaving only the second request to compare.
    QTest::mouseClick(v.view->view(), Qt::LeftButton, {}, v.centre(beta));
    v.settle();
    QQuickItem* manage = QuickScene::findItem(v.row(v.links[1]), QStringLiteral("rowManage"));
    ASSERT_NE(manage, nullptr);
    const QPoint below = manage->mapToScene(QPointF(manage->width() / 2, manage->height())).toPoint();
    QTest::keyClick(v.view->view(), Qt::Key_F10, Qt::ShiftModifier);
    v.settle();
    EXPECT_EQ(v.log(), QStringLiteral("menu %1,%2 imported;").arg(below.x()).arg(below.y()));

    // The add menu under its chevron, with the configs tab's entries.
    QQuickItem* more = v.view->find("addMore");
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(v.view->view(), Qt::LeftButton, {}, v.centre(more));
    v.settle();
    QObject* menu = v.view->root()->findChild<QObject*>("addMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("opened").toBool());
    for (const char* name : {"addMenu_shellPasteAdd", "addMenu_shellAddManual", "addMenu_newGroup"})
        EXPECT_NE(QuickScene::findItem(v.view->view()->contentItem(), QLatin1String(name)), nullptr) << name;
}

TEST(DesktopListView, ADragOverTheListShowsTheOverlayAndADropOffersTheText) {
    static QString dropped;
    // Runs on every way out, a failed ASSERT included, so the plugged functions do not leak into
    // later tests. Being declared before `v`, it is destroyed after it, when the view is already
    // gone.
    struct Restore {
        ~Restore() { plugDesktopIntake({}); }
    } restore;
    plugDesktopIntake(
        {nullptr, [](QList<QUrl>, QString text) -> QCoro::Task<std::optional<QString>> { co_return text; },
         [](const QString& text) { return text.startsWith(QStringLiteral("vless://")); }});
    View v;
    QSignalSpy sheets(v.world.screen.get(), &ConnectScreenState::addSheetRequested);
    QQuickItem* overlay = v.view->find("dropOverlay");
    ASSERT_NE(overlay, nullptr);
    QMimeData mime;
    mime.setText(link(9, "Dropped"));
    const QPoint at(550, 350);

    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view->view(), &enter);
    EXPECT_TRUE(v.desk()->list()->dropHover());
    // The hover flag is set by the time `sendEvent` returns, while the overlay's opacity is polled
    // for up to two seconds until it is fully shown.
    EXPECT_TRUE(spinUntil([&] { return overlay->opacity() == 1.0; }, std::chrono::milliseconds(2000)));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(v.view->view(), &leave);
    EXPECT_FALSE(v.desk()->list()->dropHover());

    // The leave ended the first drag, so the drop needs an enter of its own.
    QDragEnterEvent again(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view->view(), &again);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view->view(), &drop);
    EXPECT_FALSE(v.desk()->list()->dropHover());
    // The intake is a coroutine, so the request for the sheet is awaited and not expected straight
    // after the drop.
    EXPECT_TRUE(settleUntil([&] { return sheets.count() == 1; }));
}

TEST(DesktopListView, TouchHasNoOverlayAndAPressAndHoldSelects) {
    View v;
    v.view->root()->setProperty("touch", true);
    v.settle();
    QMimeData mime;
    mime.setText(link(9, "Dropped"));
    // The same event turns the hover on in the pointer test; with the touch chrome it must leave
    // it off.
    QDragEnterEvent enter(QPoint(550, 350), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view->view(), &enter);
    EXPECT_FALSE(v.desk()->list()->dropHover());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(v.view->view(), &leave);

    QQuickItem* alpha = v.row(v.links[0]);
    ASSERT_NE(alpha, nullptr);
    static QPointingDevice* finger = QTest::createTouchDevice();
    const QPoint at = v.centre(alpha);
    QTest::touchEvent(v.view->view(), finger).press(0, at);
    // A real wait with the event loop running, so the hold can be recognised before the finger
    // lifts. Press and release share one point, so the gesture is no drag.
    QTest::qWait(1100);
    QTest::touchEvent(v.view->view(), finger).release(0, at);
    v.settle();
    EXPECT_EQ(v.world.screen->selectingTabName(), QStringLiteral("imported"));
}

}  // namespace
}  // namespace harlix::test
