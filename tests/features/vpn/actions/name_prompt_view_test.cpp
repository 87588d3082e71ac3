// The name prompt as drawn over its host: a blank name is refused and the prompt stays open, a
// typed name is answered, Cancel answers nothing.
#include "features/vpn/actions/action_dialog_host.h"

#include "features/vpn/actions/action_view_support.h"
#include "support/poll.h"
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

// Two prompts run one after the other on a single host, with their buttons pressed by simulated
// clicks. Each prompt's task is awaited by a small coroutine that writes the answer into a shared
// slot, so the test can look at the prompt while it is still open. The first prompt is refused
// once and then answered; the second is cancelled. The order matters: the second prompt starts
// after the first has answered, and its text tells the two apart.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kPrompt = R"(
import QtQuick
import Harlix.Vpn.Actions

Item {
    width: 420
    height: 400
    ActionDialogHost { id: host; objectName: "host" }
    NamePrompt { host: host }
}
)";

// Clicks the middle of the button, mapped from its own coordinates to the window's. The button
// must exist and be laid out, so callers wait for the item and a frame first.
void press(QuickLoader& view, QQuickItem* button) {
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, centre.toPoint());
}

TEST(NamePromptViewTest, ABlankNameStaysThenATypedOneIsAnswered) {
    QuickLoader view(kPrompt, QSize(420, 400));
    ASSERT_TRUE(view.loaded());
    auto* host = view.view()->rootObject()->findChild<ActionDialogHost*>(QStringLiteral("host"));
    ASSERT_TRUE(host);
    // Counts the blank texts the check has turned down. The check holds it by reference, so it has
    // to outlive the prompt.
    int refused = 0;
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    [](QCoro::Task<std::optional<QString>> t,
       std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<void> {
        *out = co_await std::move(t);
    }(host->prompt(QStringLiteral("New group"), QStringLiteral("  "), QStringLiteral("Group name"), false,
                                                                   [&](const QString& text) {
                                                                       // A blank text adds 1 and a typed one adds 0: the
                                                                       // starting two spaces trim to nothing, so the first
                                                                       // Save makes this 1 and the check returns false.
                                                                       refused += text.trimmed().isEmpty();
                                                                       return !text.trimmed().isEmpty();
                                                                   }),
                                                                   answer);
    const auto item = [&](const char* name) {
        return findItem(view.view()->contentItem(), QString::fromLatin1(name));
    };
    ASSERT_TRUE(spin([&] { return item("namePromptSave") != nullptr; }));
    ASSERT_TRUE(view.waitFrame());
    press(view, item("namePromptSave"));
    // Waiting for the refusal first proves that the click reached the check; an unset answer alone
    // could also mean that nothing had happened yet.
    ASSERT_TRUE(spin([&] { return refused == 1; }));
    EXPECT_FALSE(answer->has_value());
    // The text is set on the field directly, without key events, and Save then puts it through the
    // same check: "Trip" is not blank, so the prompt ends.
    item("namePromptField")->setProperty("text", QStringLiteral("Trip"));
    press(view, item("namePromptSave"));
    ASSERT_TRUE(spin([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, std::optional<QString>(QStringLiteral("Trip")));

    // A new slot is needed, as the first one already holds "Trip" and would satisfy the wait at
    // once. This prompt's check accepts whatever it is given, so a missing answer cannot come from
    // a refusal.
    auto second = std::make_shared<std::optional<std::optional<QString>>>();
    [](QCoro::Task<std::optional<QString>> t,
       std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<void> {
        *out = co_await std::move(t);
    }(host->prompt(QStringLiteral("Rename"), QStringLiteral("Work"), QStringLiteral("Name"), false,
                                                                   [](const QString&) { return true; }),
                                                                   second);
    // The wait is on the text and not on the field being there: the first prompt's field held
    // "Trip", and finding "Work" shows that the second prompt has taken over.
    ASSERT_TRUE(
        spin([&] { return item("namePromptField")->property("text").toString() == QLatin1String("Work"); }));
    ASSERT_TRUE(view.waitFrame());
    press(view, item("namePromptCancel"));
    ASSERT_TRUE(spin([&] { return second->has_value(); }));
    // This tests the inner optional, so an empty string as the answer would fail here too.
    EXPECT_FALSE(**second);
}

}  // namespace
}  // namespace harlix::test
