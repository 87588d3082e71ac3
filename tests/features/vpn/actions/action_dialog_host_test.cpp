// The dialogs the screen's QML answers: each request carries an id, an answer resumes the
// waiting action, a refused entry keeps its dialog open, and a host that goes dismisses the rest.
#include "features/vpn/actions/action_dialog_host.h"

#include "support/poll.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace harlix::test {
namespace {

using namespace std::chrono_literals;

// Runs a dialog's coroutine beside the test and keeps its result where the test can look at it. A
// test starts the request, reads its id from the signal spy, answers through the host and then
// pumps the event loop until the value is there. An empty outer optional means the action is still
// waiting, which is how a refused entry is told from an answered one. The value is shared, so the
// coroutine can write it however long the test holds its own copy.
template <typename T>
struct Waited {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
};

// QCoro starts a task eagerly, so when this returns the host has already emitted its request and
// the id can be read at once.
template <typename T>
Waited<T> start(QCoro::Task<T> task) {
    Waited<T> w;
    // The lambda captures nothing and takes both as parameters. Those live in the coroutine's
    // frame, while the lambda object is gone after this statement.
    [](QCoro::Task<T> t, Waited<T> out) -> QCoro::Task<void> { *out.value = co_await std::move(t); }(
                                            std::move(task), w);
    return w;
}

template <typename T>
bool until(const Waited<T>& w) {
    return pollUntil(
        [&] {
            // An answer may resume the action through the event loop, so without this the wait
            // could run out on a finished answer.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return w.value->has_value();
        },
        5s, 1ms);
}

// The id is the first argument of the request signals. The spy must have at least one entry.
int lastId(const QSignalSpy& spy) { return spy.last().at(0).toInt(); }

TEST(ActionDialogHostTest, PickerAnswersAGroupTheEmptyIdOrNothing) {
    qtApp();
    ActionDialogHost host;
    QSignalSpy asked(&host, &ActionDialogHost::pickRequested);
    const std::vector<PickerItem> items = {{QString(), QStringLiteral("Ungrouped"), QString()},
                                           {QStringLiteral("g1"), QStringLiteral("Work"), QString()}};
    struct Case {
        const char* name;
        QVariant answer;
        std::optional<QString> expected;
    };
    // Ungrouped has the empty string as its id, so an empty answer is a real choice. Only an
    // invalid QVariant means the picker was dismissed.
    for (const Case& c : {Case{"group", QStringLiteral("g1"), QStringLiteral("g1")},
                          Case{"ungroupedIsEmptyNotNothing", QString(""), QString("")},
                          Case{"dismissed", QVariant(), std::nullopt}}) {
        auto w = start(host.pick(QStringLiteral("Move to group"), items));
        ASSERT_FALSE(asked.isEmpty()) << c.name;
        EXPECT_EQ(asked.last().at(2).toList().size(), 2) << c.name;
        host.answerPick(lastId(asked), c.answer);
        ASSERT_TRUE(until(w)) << c.name;
        // One star goes through the shared pointer and the other through the outer optional. What
        // is left is the picker's own optional, empty when dismissed.
        EXPECT_EQ(**w.value, c.expected) << c.name;
    }
    EXPECT_TRUE(host.openIds().isEmpty());
}

TEST(ActionDialogHostTest, ARefusedNameKeepsThePromptOpen) {
    qtApp();
    ActionDialogHost host;
    QSignalSpy asked(&host, &ActionDialogHost::promptRequested);
    int refused = 0;
    auto w = start(host.prompt(QStringLiteral("New group"), QString(), QStringLiteral("Name"), false,
                               [&](const QString& t) {
                                   // Counts refusals only, so one blank answer must give exactly
                                   // one.
                                   if (t.trimmed().isEmpty()) ++refused;
                                   return !t.trimmed().isEmpty();
                               }));
    const int id = lastId(asked);
    host.answerPrompt(id, QStringLiteral("   "));
    // Gives an action that was wrongly resumed the chance to finish before the check that it has
    // not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.value->has_value());
    EXPECT_EQ(refused, 1);
    // The same id stays open, so the second answer goes to the same prompt without a new request.
    EXPECT_EQ(host.openIds(), QList<int>{id});
    host.answerPrompt(id, QStringLiteral("Trip"));
    ASSERT_TRUE(until(w));
    EXPECT_EQ(**w.value, std::optional<QString>(QStringLiteral("Trip")));
}

TEST(ActionDialogHostTest, TheEditorClosesOnlyWhenTheSaveTakesIt) {
    qtApp();
    ActionDialogHost host;
    QSignalSpy asked(&host, &ActionDialogHost::editorRequested);
    QSignalSpy closed(&host, &ActionDialogHost::closed);
    QStringList saves;
    // Wraps the editor in a task with a bool, because `Waited` needs a value to store. The
    // references stay valid since the host and the list live in the test's body.
    auto w = start([](ActionDialogHost& h, QStringList& s) -> QCoro::Task<bool> {
        co_await h.editor(QStringLiteral("Edit config"), QStringLiteral("vless://a"), QStringLiteral("A"),
                          [&s](QString link, QString) {
                              s.append(link);
                              return link != QLatin1String("vless://taken");
                          });
        co_return true;
    }(host, saves));
    const int id = lastId(asked);
    host.saveEditor(id, QStringLiteral("vless://taken"), QStringLiteral("A"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed.isEmpty());
    host.saveEditor(id, QStringLiteral("vless://b"), QStringLiteral("B"));
    ASSERT_TRUE(until(w));
    // Both tries reached the callback, and only the accepted one closed the editor.
    EXPECT_EQ(saves, (QStringList{"vless://taken", "vless://b"}));
    EXPECT_EQ(closed.size(), 1);
}

TEST(ActionDialogHostTest, AHostThatGoesDismissesWhatIsOpen) {
    qtApp();
    auto host = std::make_unique<ActionDialogHost>();
    auto confirming =
        start(host->confirm(QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete")));
    auto sheet = start(host->actionSheet(QStringLiteral("A"), QString(), QString(), {}));
    // Destroys the host with both dialogs unanswered. The coroutines must still resume, with
    // false, or their callers would wait forever.
    host.reset();
    ASSERT_TRUE(until(confirming));
    ASSERT_TRUE(until(sheet));
    EXPECT_FALSE(**confirming.value);
    EXPECT_FALSE(**sheet.value);
}

}  // namespace
}  // namespace harlix::test
