// The action sheet as drawn over its host: the title, the hint, one tile per action named by its
// label with danger in its description, a tap answering its index, Escape answering nothing.
#include "features/vpn/actions/action_dialog_host.h"

#include "features/vpn/actions/action_view_support.h"
#include "support/poll.h"
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

// The QML modules are linked in as static plugins. Without these imports the engine could not
// resolve the scene's import of Harlix.Vpn.Actions.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

// The host has an objectName so that the test can find it from C++ and make requests on the same
// object the sheet is bound to.
const QByteArray kSheet = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 420
    height: 500
    ActionDialogHost { id: host; objectName: "host" }
    ActionSheet { host: host }
}
)";

// One way of closing the sheet and the result it must give. The answer is the action's position in
// the list, so "delete" expects 2, and no value stands for a dismissal.
struct Case {
    const char* name;
    const char* tap;  // a tile's key, or "" for Escape
    std::optional<int> answer;
};

TEST(ActionSheetViewTest, ATapAnswersItsTile) {
    for (const Case& c :
         {Case{"delete", "delete", 2}, Case{"connect", "connect", 0}, Case{"escape", "", std::nullopt}}) {
        // A new view and host for each case, so no sheet is left over from the one before.
        QuickLoader view(kSheet, QSize(420, 500));
        ASSERT_TRUE(view.loaded()) << c.name;
        auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
        ASSERT_TRUE(host) << c.name;
        std::vector<RowAction> actions = {{"connect", false, "bolt", "Connect", {}},
                                          {"copyUri", false, "copy", "Copy URI", {}},
                                          {"delete", true, "delete", "Delete", {}}};
        // The outer optional says whether an answer has come, the inner one holds the index or
        // nothing. A single optional could not tell a dismissal from a sheet that is still open.
        auto answer = std::make_shared<std::optional<std::optional<int>>>();
        // The coroutine suspends while the sheet is open and outlives this statement. It therefore
        // takes the task and the shared slot as parameters, which its frame keeps, and captures
        // nothing.
        [](QCoro::Task<std::optional<int>> t,
           std::shared_ptr<std::optional<std::optional<int>>> out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
        }(host->actionSheet(QStringLiteral("Alpha"), QString(), QStringLiteral("An info line"), actions),
                                                                   answer);
        const auto item = [&](const QString& name) { return findItem(view.view()->contentItem(), name); };
        // The tiles appear only after the event loop has turned, so the last one is waited for
        // before anything is read.
        ASSERT_TRUE(spin([&] { return item(QStringLiteral("action_delete")) != nullptr; })) << c.name;
        EXPECT_EQ(item(QStringLiteral("actionSheetNote"))->property("text").toString(),
                  QStringLiteral("An info line"));
        // A drawn frame comes before the click, since the tile's centre is taken from its laid out
        // position.
        ASSERT_TRUE(view.waitFrame());
        if (*c.tap) {
            QQuickItem* tile = item(QStringLiteral("action_") + QString::fromLatin1(c.tap));
            const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
            QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
        } else {
            QTest::keyClick(view.view(), Qt::Key_Escape);
        }
        ASSERT_TRUE(spin([&] { return answer->has_value(); })) << c.name;
        // The first star reaches through the shared pointer and the second opens the outer
        // optional, so the inner optional is what gets compared. For Escape both sides are empty.
        EXPECT_EQ(**answer, c.answer) << c.name;
    }
}

}  // namespace
}  // namespace harlix::test
