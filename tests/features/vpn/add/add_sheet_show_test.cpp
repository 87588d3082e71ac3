// The add sheet as the app shows it: the bottom sheet and the desktop dialog over a window, the
// naming prompt and the toast of the app's presenter.
#include "features/vpn/add/add_sheet_fixture.h"
#include "features/vpn/add/add_sheet_view.h"
#include "features/vpn/add/quick_add_presenter.h"

#include "design/surfaces_overlays.h"
#include "support/quick_loader.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_AddPlugin)

namespace harlix {
namespace {

using test::vlessLink;

// A screen of the app's: it imports the design module, whose toast the presenter finds.
const QByteArray kScreen = R"(
    import QtQuick
    import Harlix.Design
    Item { objectName: "screen" }
)";

QCoro::Task<void> showThenMark(QPointer<QQuickItem> context, AddSheetParts parts, AddSheetOptions options,
                               std::shared_ptr<bool> done) {
    auto showing = showAddSheet(context, std::move(parts), std::move(options));
    co_await showing;
    *done = true;
}

QCoro::Task<void> promptThenKeep(QuickAddPresenter* presenter, QString initial,
                                 std::shared_ptr<std::optional<std::optional<QString>>> answer) {
    auto asking = presenter->promptName(initial);
    *answer = co_await asking;
}

void press(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void pressKey(QQuickWindow* window, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &down);
    QCoreApplication::sendEvent(window, &up);
}

// The views' wait (the stores' fixture has one of its own by the same name). A view that closed
// at once, outside any event processing, destroys itself by a deferred delete that a bare spin
// never runs; the app's running event loop does.
bool waitUntil(const std::function<bool()>& condition) {
    return test::spinUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return condition();
        },
        std::chrono::milliseconds(10000));
}

class SheetShown : public test::SheetBench {
protected:
    void SetUp() override {
        test::guiApp();
        SheetBench::SetUp();
        start();
    }
    // Items over the screen live in the window's content item, beside the screen.
    QQuickItem* over(test::QuickLoader& view, const char* name) {
        QQuickItem* found = nullptr;
        waitUntil([&] {
            found = test::QuickScene::findItem(view.view()->contentItem(), QString::fromLatin1(name));
            return found != nullptr && found->isVisible();
        });
        return found;
    }
    // A popup is no item: it hangs off the window's content item by QObject parenthood.
    QObject* popup(test::QuickLoader& view, const char* name) {
        QObject* found = nullptr;
        waitUntil([&] {
            return (found = view.view()->contentItem()->findChild<QObject*>(QString::fromLatin1(name))) !=
                   nullptr;
        });
        return found;
    }
    std::shared_ptr<bool> show(test::QuickLoader& view, AddSheetOptions options) {
        auto done = std::make_shared<bool>(false);
        auto running = showThenMark(view.root(), parts(), std::move(options), done);
        Q_UNUSED(running);
        return done;
    }
};

TEST_F(SheetShown, TheBottomSheetAddsWhatWasTypedAndGoesOnceItIsAdded) {
    test::QuickLoader view(kScreen, QSize(420, 760));
    ASSERT_TRUE(view.loaded());
    std::shared_ptr<bool> done = show(view, AddSheetOptions{});
    QQuickItem* input = over(view, "addInput");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(over(view, "addSheetCard"), nullptr);
    EXPECT_EQ(view.view()->contentItem()->findChild<QObject*>(QStringLiteral("addDialog")), nullptr);
    input->setProperty("text", vlessLink("edge.example.net", "Berlin"));
    QQuickItem* submit = over(view, "addSubmit");
    ASSERT_TRUE(waitUntil([&] { return submit->isEnabled(); }));
    press(submit);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(importedRemarks(), (std::vector<std::string>{"Berlin"}));
    waitUntil([&] {
        return !test::QuickScene::findItem(view.view()->contentItem(), QStringLiteral("addSheetCard"));
    });
    EXPECT_EQ(test::QuickScene::findItem(view.view()->contentItem(), QStringLiteral("addSheetCard")),
              nullptr);
}

struct DismissCase {
    const char* name;
    bool asDialog;
    std::function<void(test::QuickLoader&, QQuickItem* cancel)> dismiss;
};

TEST_F(SheetShown, EveryWayOfDismissingEndsTheShowingAndAddsNothing) {
    const std::vector<DismissCase> cases = {
        {"sheet, Cancel", false, [](test::QuickLoader&, QQuickItem* cancel) { press(cancel); }},
        {"sheet, Escape", false,
         [](test::QuickLoader& view, QQuickItem*) { pressKey(view.view(), Qt::Key_Escape); }},
        {"dialog, Cancel", true, [](test::QuickLoader&, QQuickItem* cancel) { press(cancel); }},
        {"dialog, Escape", true,
         [](test::QuickLoader& view, QQuickItem*) { pressKey(view.view(), Qt::Key_Escape); }},
    };
    for (const DismissCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::QuickLoader view(kScreen, QSize(900, 700));
        ASSERT_TRUE(view.loaded());
        std::shared_ptr<bool> done = show(view, AddSheetOptions{.asDialog = c.asDialog});
        if (c.asDialog)
            ASSERT_NE(popup(view, "addDialog"), nullptr);
        else
            ASSERT_NE(over(view, "addSheetCard"), nullptr);
        QQuickItem* input = over(view, "addInput");
        ASSERT_NE(input, nullptr);
        input->setProperty("text", vlessLink("edge.example.net", "Berlin"));
        QQuickItem* cancel = over(view, "addCancel");
        ASSERT_NE(cancel, nullptr);
        c.dismiss(view, cancel);
        EXPECT_TRUE(waitUntil([&] { return *done; }));
        test::settle();
        EXPECT_TRUE(imported->state()->configs.empty());
    }
}

TEST_F(SheetShown, TheDialogAddsOnEnterAndShowsItsPreview) {
    test::QuickLoader view(kScreen, QSize(900, 700));
    ASSERT_TRUE(view.loaded());
    std::shared_ptr<bool> done = show(view, AddSheetOptions{.asDialog = true});
    ASSERT_NE(popup(view, "addDialog"), nullptr);
    QAccessibleInterface* face =
        QAccessible::queryAccessibleInterface(over(view, "addTitle")->parentItem()->parentItem());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Add a config or a subscription"));
    QQuickItem* input = over(view, "addInput");
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    input->setProperty("text", vlessLink("edge.example.net", "Berlin"));
    ASSERT_TRUE(waitUntil([&] {
        return over(view, "addPreview")->property("text").toString().startsWith(QStringLiteral("VLESS"));
    }));
    pressKey(view.view(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(importedRemarks(), (std::vector<std::string>{"Berlin"}));
}

TEST_F(SheetShown, AScreenInNoWindowShowsNothing) {
    auto item = std::make_unique<QQuickItem>();
    auto done = std::make_shared<bool>(false);
    auto running = showThenMark(item.get(), parts(), AddSheetOptions{}, done);
    Q_UNUSED(running);
    EXPECT_TRUE(waitUntil([&] { return *done; }));
}

struct PromptCase {
    const char* name;
    std::optional<QString> typed;  // none: the proposed name is left as it is
    const char* button;            // "addNameSave", "addNameCancel" or "" for Escape
    std::optional<QString> answer;
};

TEST_F(SheetShown, TheNamingPromptOffersTheProposedNameSelectedAndAnswersAsClosed) {
    const std::vector<PromptCase> cases = {
        {"saved as proposed", std::nullopt, "addNameSave", QStringLiteral("Berlin 2")},
        {"saved as typed", QStringLiteral("Work"), "addNameSave", QStringLiteral("Work")},
        {"cancelled after typing", QStringLiteral("Work"), "addNameCancel", std::nullopt},
        {"escape", std::nullopt, "", std::nullopt},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::QuickLoader view(kScreen, QSize(420, 760));
        ASSERT_TRUE(view.loaded());
        QuickAddPresenter quick(
            view.root(), nullptr, [] { return Strings(QLocale(QLocale::English)); }, nullptr);
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        auto running = promptThenKeep(&quick, QStringLiteral("Berlin 2"), answer);
        Q_UNUSED(running);
        QQuickItem* field = over(view, "addNameField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("Berlin 2"));
        EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("Berlin 2"));
        if (c.typed) field->setProperty("text", *c.typed);
        if (*c.button)
            press(over(view, c.button));
        else
            pressKey(view.view(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.answer);
    }
}

TEST_F(SheetShown, ASnackIsTheAppsToastWithItsText) {
    test::QuickLoader view(kScreen, QSize(420, 760));
    ASSERT_TRUE(view.loaded());
    QuickAddPresenter quick(
        view.root(), nullptr, [] { return Strings(QLocale(QLocale::English)); }, nullptr);
    quick.snack(QStringLiteral("subAdded"), QStringLiteral("<b>Added</b>"));
    auto* toast =
        view.engine().singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast"));
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(toast->current(), nullptr);
    EXPECT_EQ(toast->current()->property("message").toString(), QStringLiteral("<b>Added</b>"));
}

}  // namespace
}  // namespace harlix
