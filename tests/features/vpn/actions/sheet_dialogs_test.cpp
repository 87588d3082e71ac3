// The screen's dialogs over the host: each goes to the host's QML while the host is there; the
// host going with its screen dismisses what is open and answers later ones with nothing.
#include "features/vpn/actions/sheet_dialogs.h"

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

// Dialogs are started as coroutines and left running, with start() parking the result in a shared
// slot and until() turning the event loop until that slot is filled. In between, the test plays
// the QML's part: it catches the host's request signals, takes the request's id from them and
// answers the host by that id. The second test destroys the host while dialogs are open and checks
// what their callers get.
template <typename T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<void> {
        *o = co_await std::move(t);
    }(std::move(task), out);
    return out;
}

// Handles Qt events on each round so that pending work can finish, and gives up after five seconds
// with false, so a dialog that does not end fails the test and does not hang it.
template <typename T>
bool until(const std::shared_ptr<std::optional<T>>& w) {
    return pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return w->has_value();
        },
        5s, 1ms);
}

Strings english() { return Strings(QLocale(QLocale::English)); }

TEST(SheetDialogsTest, EachDialogReachesTheHostAndItsAnswerComesBack) {
    qtApp();
    ActionDialogHost host;
    SheetDialogs dialogs(&host, english, nullptr);
    QSignalSpy menus(&host, &ActionDialogHost::menuRequested);
    QSignalSpy editors(&host, &ActionDialogHost::editorRequested);
    const std::vector<RowAction> actions = {{"copyUri", false, "copy", "Copy", {}},
                                            {"delete", true, "delete", "Delete", {}}};
    auto chosen = start(dialogs.pointerMenu(QPointF(5, 6), actions));
    // Checked with no event handling in between, so the request must go out while the call is
    // being started.
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].at(1).toPointF(), QPointF(5, 6));
    // The signal carries the request's id first and the point second; the id says which request is
    // answered. Index 1 is "delete" in the list above.
    host.answerMenu(menus[0].at(0).toInt(), 1);
    ASSERT_TRUE(until(chosen));
    EXPECT_EQ(**chosen, std::optional<int>(1));

    // Without an item to open sheets over, the editor is the host's too.
    QStringList saved;
    // The editor's own result is not passed on; the wrapper returns true once it ends, which gives
    // start() a value to store. Dialogs and list are passed as references and outlive the
    // coroutine.
    auto edited = start([](SheetDialogs& d, QStringList& s) -> QCoro::Task<bool> {
        co_await d.editor(QStringLiteral("Edit"), QStringLiteral("vless://a"), QStringLiteral("A"),
                          [&s](QString link, QString) {
                              s.append(link);
                              return true;
                          });
        co_return true;
    }(dialogs, saved));
    ASSERT_EQ(editors.size(), 1);
    host.saveEditor(editors[0].at(0).toInt(), QStringLiteral("vless://b"), QStringLiteral("B"));
    ASSERT_TRUE(until(edited));
    EXPECT_EQ(saved, QStringList{"vless://b"});
}

TEST(SheetDialogsTest, AHostThatWentAnswersNothing) {
    qtApp();
    // Held by pointer so that it can be destroyed in the middle of the test while the dialogs
    // object lives on.
    auto host = std::make_unique<ActionDialogHost>();
    SheetDialogs dialogs(host.get(), english, nullptr);
    auto open =
        start(dialogs.confirm(QStringLiteral("Delete"), QStringLiteral("Sure?"), QStringLiteral("Delete")));
    auto menu = start(dialogs.pointerMenu(QPointF(1, 1), {{"copyUri", false, "copy", "Copy", {}}}));
    // Two requests of different kinds are open at this point, and both have to end, or their
    // callers would wait for good.
    host.reset();
    ASSERT_TRUE(until(open));
    // A confirmation answers with a plain bool, so a dismissed one counts as "no"; the menu has
    // nullopt for that.
    EXPECT_EQ(**open, false);
    ASSERT_TRUE(until(menu));
    EXPECT_EQ(**menu, std::nullopt);
    // Later dialogs end at once.
    auto later = start(dialogs.pick(QStringLiteral("Move"), {}));
    ASSERT_TRUE(until(later));
    EXPECT_EQ(**later, std::nullopt);
    dialogs.showQr(QStringLiteral("vless://a"), QStringLiteral("A"));  // nothing to show it on
}

}  // namespace
}  // namespace harlix::test
