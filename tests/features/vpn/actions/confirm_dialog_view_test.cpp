// The confirmation as drawn over its host: a request opens it with its texts, the confirm button
// answers true, "Cancel" and a dismissal answer false.
#include "features/vpn/actions/action_dialog_host.h"

#include "support/poll.h"
#include "support/quick_loader.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

// Static QML plugins have to be imported in the program that uses them, otherwise the dialog's
// module would not be found.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

// Dialog and host are bound as they are in use, but nothing else is in the scene, so the test
// itself makes the request on the host.
const QByteArray kDialog = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 400
    height: 300
    ActionDialogHost { id: host; objectName: "host" }
    ConfirmDialog { host: host }
}
)";

// One way of closing the dialog. Unlike the action sheet there is no third result: Escape gives
// the same false as the Cancel button.
struct Case {
    const char* name;
    const char* press;  // a button's objectName, or "" for Escape
    bool answer;
};

TEST(ConfirmDialogViewTest, AnswersByTheButtonPressed) {
    for (const Case& c : {Case{"confirm", "confirmAccept", true}, Case{"cancel", "confirmCancel", false},
                          Case{"escapeDismisses", "", false}}) {
        QuickLoader view(kDialog, QSize(400, 300));
        ASSERT_TRUE(view.loaded()) << c.name;
        auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
        ASSERT_TRUE(host) << c.name;
        // Empty until an answer comes, which keeps "not answered yet" apart from an answer of
        // false. It is shared because the coroutine below writes to it later.
        auto answer = std::make_shared<std::optional<bool>>();
        // Starts waiting for the answer without blocking the test. The parameters live in the
        // coroutine's frame, so they remain valid after this statement ends.
        [](QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
        }(host->confirm(QStringLiteral("Delete"), QStringLiteral("Delete 2 configs?"),
                                                                          QStringLiteral("Delete")),
                                                                          answer);
        ASSERT_TRUE(view.waitFrame()) << c.name;
        // Looked up as a plain QObject, since a popup is not an item in the visual tree. findChild
        // follows object ownership instead.
        auto* dialog = view.view()->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog"));
        ASSERT_TRUE(dialog) << c.name;
        // A popup's "opened" turns true only once its enter transition is over. Waiting for it
        // means the buttons have stopped moving before a click is aimed at one.
        ASSERT_TRUE(pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return dialog->property("opened").toBool();
            },
            5s, 1ms))
            << c.name;
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Delete")) << c.name;
        EXPECT_EQ(dialog->property("body").toString(), QStringLiteral("Delete 2 configs?")) << c.name;
        if (*c.press) {
            // A dialog lies in the window's overlay, not under the root.
            auto* button = view.view()->contentItem()->findChild<QQuickItem*>(QString::fromLatin1(c.press));
            ASSERT_TRUE(button) << c.name;
            // The button's middle is converted to scene coordinates, because mouse events are sent
            // to the window and not to the item.
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
        } else {
            QTest::keyClick(view.view(), Qt::Key_Escape);
        }
        // The answer passes through the host and the waiting coroutine, so the event loop is
        // turned until it has arrived.
        ASSERT_TRUE(pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return answer->has_value();
            },
            5s, 1ms))
            << c.name;
        EXPECT_EQ(**answer, c.answer) << c.name;
    }
}

// A dialog lies outside the window's mirrored tree: in a right-to-left language its buttons
// mirror themselves, the confirming one at the end of the line, which is then the left.
TEST(ConfirmDialogViewTest, ButtonsMirrorInARightToLeftLanguage) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rtl = direction == Qt::RightToLeft;
        // Set before the view is created, so the dialog is built in this direction from the start.
        QGuiApplication::setLayoutDirection(direction);
        QuickLoader view(kDialog, QSize(400, 300));
        ASSERT_TRUE(view.loaded());
        auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
        ASSERT_TRUE(host);
        // The task is kept in a variable, as its value does not matter here. It is used below to
        // see when the dialog has been answered.
        auto answering = host->confirm(QStringLiteral("Delete"), QStringLiteral("Delete 2 configs?"),
                                       QStringLiteral("Delete"));
        auto* dialog = view.view()->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog"));
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return dialog->property("opened").toBool();
            },
            5s, 1ms));
        auto* accept = view.view()->contentItem()->findChild<QQuickItem*>(QStringLiteral("confirmAccept"));
        auto* cancel = view.view()->contentItem()->findChild<QQuickItem*>(QStringLiteral("confirmCancel"));
        ASSERT_TRUE(accept && cancel);
        // Left edges in scene coordinates, so the two compare correctly even if the buttons have
        // different parents.
        const double acceptX = accept->mapToScene(QPointF(0, 0)).x();
        const double cancelX = cancel->mapToScene(QPointF(0, 0)).x();
        // Left to right, the confirming button is on the right, so acceptX < cancelX is false and
        // equals rtl. Right to left, both are true.
        EXPECT_EQ(acceptX < cancelX, rtl) << (rtl ? "right to left" : "left to right");
        // Closes the dialog so that the request is finished before the view and its host are
        // destroyed at the end of the turn.
        QTest::keyClick(view.view(), Qt::Key_Escape);
        ASSERT_TRUE(pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return answering.isReady();
            },
            5s, 1ms));
    }
    // The direction belongs to the whole application, so it is put back for the tests that follow
    // in the same process.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
}  // namespace harlix::test
