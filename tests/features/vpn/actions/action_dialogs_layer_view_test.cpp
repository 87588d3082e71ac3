// The connect screen's actions as the forms call them, over the dialogs' layer on the real
// stores: the bar following the selection, a row's sheet and pointer menu running the chosen
// action, the editor sheet opened over the layer (a duplicate refused with the editor shown
// again on what was typed), the QR sheet, and Send to TV handed to the shell.
#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/actions/screen_actions.h"

#include "../connect/actions_fixture.h"
#include "features/vpn/actions/action_view_support.h"
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Each test fills a world with links, opens its screen and puts a `Layer` over it, which joins new
// screen actions to the dialogs' QML. Requests go in through the actions object, the dialogs
// appear in the view, and real mouse clicks answer them. Results are read back from the world: its
// links, toasts and clipboard. Since dialogs and stores finish through the event loop, tests spin
// on a condition and wait for a frame before clicking.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_TvPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

// The Loader stays inactive until `acts` is set, so the layer is never created with null actions.
// Sending to the TV is switched off here, which leaves it to the signal.
const QByteArray kLayer = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    id: root
    width: 480
    height: 800
    property ScreenActions acts: null
    Loader {
        anchors.fill: parent
        active: root.acts !== null
        sourceComponent: ActionDialogsLayer {
            actions: root.acts
            sendToTvHere: false
        }
    }
}
)";

// A loaded layer over the world's screen; the world's own dialogs are replaced by the layer's.
struct Layer {
    // Only a reference, so the world is declared before the layer in each test and outlives it.
    ActionsWorld& w;
    std::unique_ptr<ScreenActions> acts;
    std::unique_ptr<QuickLoader> view;

    explicit Layer(ActionsWorld& world) : w(world) {
        // A copy of the world's parts, so the change below does not touch the world's own actions.
        ActionParts parts = w.actions.context->parts;
        parts.sendToTv = nullptr;  // the shell's part: a signal
        acts = std::make_unique<ScreenActions>(parts);
        acts->setScreen(w.screen.get());
        view = std::make_unique<QuickLoader>(kLayer, QSize(480, 800));
        // Setting this activates the Loader, so the screen has to be in place by then.
        view->root()->setProperty("acts", QVariant::fromValue(acts.get()));
    }
    ~Layer() {
        // The QML holds a plain pointer to the actions, so the view must be gone before they are.
        view.reset();
        acts.reset();
    }
    // Searches from the window's content item and not the loaded root, so a dialog placed outside
    // the root is found too.
    QQuickItem* item(const QString& name) const { return findItem(view->view()->contentItem(), name); }
    // An item that exists but has no width yet does not count, since a click on its centre would
    // miss.
    bool shown(const QString& name) const {
        QQuickItem* i = item(name);
        return i && i->isVisible() && i->width() > 0;
    }
    void click(const QString& name) const {
        QQuickItem* i = item(name);
        ASSERT_TRUE(i) << name.toStdString();
        // A real click at the item's centre in window coordinates, so an item covered by another
        // one would not receive it.
        QTest::mouseClick(view->view(), Qt::LeftButton, {},
                          i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
    // Null while no editor is on screen, which tests use both to wait for one and to see it
    // closed.
    QObject* editorState() const {
        QQuickItem* body = item(QStringLiteral("editorSheet"));
        return body ? body->property("sheetState").value<QObject*>() : nullptr;
    }
};

TEST(ActionDialogsLayerTest, TheBarFollowsTheSelectionAndItsButtonsRun) {
    guiApp();
    ActionsWorld w;
    const QString a = vless(11, "A"), b = vless(12, "B");
    w.importLinks({a, b});
    w.open();
    Layer l(w);
    ASSERT_TRUE(l.view->loaded());
    EXPECT_TRUE(l.acts->bar().isEmpty());
    // Selecting by code what a user would press for. The bar is empty before this and must show a
    // count of one once the screen has settled.
    w.screen->_beginSelection(ConnectScreenState::Tab::imported, QStringLiteral("imported"), a);
    w.settleScreen();
    QVariantMap bar = l.acts->bar();
    EXPECT_EQ(bar.value(QStringLiteral("count")).toInt(), 1);
    QStringList keys;
    for (const QVariant& v : bar.value(QStringLiteral("buttons")).toList())
        keys.append(v.toMap().value(QStringLiteral("key")).toString());
    EXPECT_TRUE(keys.contains(QStringLiteral("manage"))) << keys.join(',').toStdString();
    // Adds to the running selection, so the count goes from one to two.
    w.screen->_toggleSelected(QStringLiteral("imported"), b);
    w.settleScreen();
    EXPECT_EQ(l.acts->bar().value(QStringLiteral("count")).toInt(), 2);
    // Delete through the layer's own confirmation.
    l.acts->barButton(QStringLiteral("delete"));
    ASSERT_TRUE(spin([&] { return l.shown(QStringLiteral("confirmAccept")); }));
    // The button can be visible before it has its final place, so a frame is awaited before its
    // centre is taken.
    ASSERT_TRUE(l.view->waitFrame());
    l.click(QStringLiteral("confirmAccept"));
    // Both conditions together: the links are gone from the store, and the selection ended with
    // them.
    ASSERT_TRUE(spin([&] { return w.importedLinks().isEmpty() && l.acts->bar().isEmpty(); }))
        << w.importedLinks().join(' ').toStdString();
}

TEST(ActionDialogsLayerTest, TheRowMenuRunsTheChosenAction) {
    guiApp();
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a});
    w.open();
    Layer l(w);
    ASSERT_TRUE(l.view->loaded());
    l.acts->openRowMenu(QPointF(100, 200), QStringLiteral("imported"), a, false, true);
    ASSERT_TRUE(spin([&] { return l.shown(QStringLiteral("menu_copyUri")); }));
    ASSERT_TRUE(l.view->waitFrame());
    l.click(QStringLiteral("menu_copyUri"));
    // Compares the whole list, so a second copy would fail as well.
    ASSERT_TRUE(spin([&] { return w.clipboard == QStringList{a}; }));
    // Choosing an entry must also finish the menu's request, or its id would stay open.
    EXPECT_TRUE(l.acts->dialogs()->openIds().isEmpty());
}

TEST(ActionDialogsLayerTest, TheEditorOpensOverTheLayerAndADuplicateKeepsItShown) {
    guiApp();
    ActionsWorld w;
    const QString a = vless(11, "A"), b = vless(12, "B");
    w.importLinks({a, b});
    w.open();
    Layer l(w);
    ASSERT_TRUE(l.view->loaded());
    l.acts->openRowSheet(QStringLiteral("imported"), a, false, true);
    ASSERT_TRUE(spin([&] { return l.shown(QStringLiteral("action_editConfig")); }));
    ASSERT_TRUE(l.view->waitFrame());
    l.click(QStringLiteral("action_editConfig"));
    QObject* editor = nullptr;
    // The assignment inside the condition keeps the editor that ended the wait.
    ASSERT_TRUE(spin([&] { return (editor = l.editorState()) != nullptr; }));
    // Marked, not compared by address: the editor made again may stand where this one stood.
    editor->setProperty("firstEditor", true);
    // B's link under A: refused, the editor comes back on what was typed.
    bool done = false;
    // invokeMethod is true when a method with these argument types was found and called. The
    // method's own answer goes to `done`.
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "setTab", Q_RETURN_ARG(bool, done), Q_ARG(int, 0)));
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "editLink", Q_RETURN_ARG(bool, done), Q_ARG(QString, b)));
    bool saved = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(editor, "save", Q_RETURN_ARG(bool, saved)));
    // The toast is the sign that the save was refused, so the editor found after it can be checked
    // for what it kept.
    ASSERT_TRUE(spin([&] { return w.toasts.contains(QStringLiteral("alreadyAdded")); }))
        << w.toasts.join(',').toStdString();
    QObject* again = nullptr;
    ASSERT_TRUE(spin([&] {
        again = l.editorState();
        // A property set on the first editor cannot be on a new one, so its absence proves the
        // editor was made again.
        return again && !again->property("firstEditor").toBool();
    }));
    EXPECT_EQ(again->property("linkText").toString(), b);
    // The refused save left both links unchanged and in order.
    EXPECT_EQ(w.importedLinks(), (QStringList{a, b}));
    // A new name alone (the link's own) is stored and closes it.
    ASSERT_TRUE(QMetaObject::invokeMethod(again, "setTab", Q_RETURN_ARG(bool, done), Q_ARG(int, 0)));
    // Built from the same number as A, so the link differs only in its name and does not count as
    // a duplicate of another row.
    ASSERT_TRUE(QMetaObject::invokeMethod(again, "editLink", Q_RETURN_ARG(bool, done),
                                          Q_ARG(QString, vless(11, QStringLiteral("Renamed")))));
    ASSERT_TRUE(QMetaObject::invokeMethod(again, "save", Q_RETURN_ARG(bool, saved)));
    ASSERT_TRUE(spin([&] { return w.importedNamed(QStringLiteral("Renamed")).has_value(); }));
    // Closed on both sides: the host has no open request and no editor is left in the view.
    ASSERT_TRUE(spin([&] { return l.acts->dialogs()->openIds().isEmpty() && l.editorState() == nullptr; }));
}

TEST(ActionDialogsLayerTest, TheQrSheetAndSendToTv) {
    guiApp();
    ActionsWorld w;
    const QString a = vless(11, "A");
    w.importLinks({a});
    // The subscription holds one server of its own, so the address sent later can be told from a
    // server's link.
    w.addSubs(Json::array({subItem("s1", "First", "https://sub.example/a", {vless(21, "S1")})}));
    w.open();
    Layer l(w);
    ASSERT_TRUE(l.view->loaded());
    l.acts->openRowSheet(QStringLiteral("imported"), a, false, true);
    ASSERT_TRUE(spin([&] { return l.shown(QStringLiteral("action_showQr")); }));
    ASSERT_TRUE(l.view->waitFrame());
    l.click(QStringLiteral("action_showQr"));
    ASSERT_TRUE(spin([&] { return l.shown(QStringLiteral("qrRemark")); }));
    EXPECT_EQ(l.item(QStringLiteral("qrRemark"))->property("text").toString(), QStringLiteral("A"));

    // Attached before the menu opens, so no signal can be missed.
    QSignalSpy sent(l.acts.get(), &ScreenActions::sendToTvRequested);
    // Nothing has closed the QR sheet, so the menu has to show and take its click with that sheet
    // opened before it.
    l.acts->openSubMenu(QPointF(50, 50), QStringLiteral("sub_s1"));
    ASSERT_TRUE(spin([&] { return l.shown(QStringLiteral("menu_sendTvTitle")); }));
    ASSERT_TRUE(l.view->waitFrame());
    l.click(QStringLiteral("menu_sendTvTitle"));
    ASSERT_TRUE(spin([&] { return sent.count() == 1; }));
    // The shell is handed the subscription's address, not the link of the server in it.
    EXPECT_EQ(sent.at(0).at(0).toString(), QStringLiteral("https://sub.example/a"));
}

}  // namespace
}  // namespace harlix::test
