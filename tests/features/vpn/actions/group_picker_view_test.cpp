// The group picker as drawn over its host: a tap on "Ungrouped" answers the empty id (not
// nothing), a group's line its id, Escape nothing.
#include "features/vpn/actions/action_dialog_host.h"

#include "features/vpn/actions/action_view_support.h"
#include "support/poll.h"
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

// The picker is driven through real mouse and key events in a window built from inline QML, a
// fresh one for each case. A pick is started on the host, and a small coroutine parks its answer
// in a shared slot once the task ends. The test waits for the lines to be drawn, taps or presses
// Escape, then spins until the slot is filled. The plugins imported here are linked in statically,
// and the QML text finds its types through them.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kPicker = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 420
    height: 400
    ActionDialogHost { id: host; objectName: "host" }
    GroupPicker { host: host }
}
)";

struct Case {
    const char* name;
    int line;  // -1: Escape
    std::optional<QString> answer;
};

TEST(GroupPickerViewTest, ATapAnswersTheLinesValue) {
    // The "Ungrouped" line carries a null QString while the case expects an empty one; Qt compares
    // the two as equal, and both differ from nullopt.
    for (const Case& c :
         {Case{"ungroupedIsTheEmptyId", 0, QString("")}, Case{"aGroup", 1, QStringLiteral("g1")},
          Case{"escapeIsNothing", -1, std::nullopt}}) {
        QuickLoader view(kPicker, QSize(420, 400));
        ASSERT_TRUE(view.loaded()) << c.name;
        auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
        ASSERT_TRUE(host) << c.name;
        const std::vector<PickerItem> items = {
            {QString(), QStringLiteral("Ungrouped"), QStringLiteral("folderOff")},
            {QStringLiteral("g1"), QStringLiteral("Work"), QStringLiteral("folder")},
            {QStringLiteral("new"), QStringLiteral("New group"), QString()}};
        // The outer optional tells whether the pick has ended, the inner one what it answered.
        // After Escape the outer is set and the inner is nullopt.
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        // Task and slot come in as parameters, which live in the coroutine's frame; captures would
        // be gone with the temporary lambda at the end of this statement.
        [](QCoro::Task<std::optional<QString>> t,
           std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
        }(host->pick(QStringLiteral("Move to group"), items), answer);
        const auto item = [&](int i) {
            return findItem(view.view()->contentItem(), QStringLiteral("pick_%1").arg(i));
        };
        ASSERT_TRUE(spin([&] { return item(2) != nullptr; })) << c.name;
        // Positions are read after a frame, when the lines have been laid out.
        ASSERT_TRUE(view.waitFrame());
        if (c.line >= 0) {
            QQuickItem* line = item(c.line);
            const QPointF centre = line->mapToScene(QPointF(line->width() / 2, line->height() / 2));
            QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
        } else {
            QTest::keyClick(view.view(), Qt::Key_Escape);
        }
        ASSERT_TRUE(spin([&] { return answer->has_value(); })) << c.name;
        EXPECT_EQ(**answer, c.answer) << c.name;
    }
}

}  // namespace
}  // namespace harlix::test
