// The notices' QML views served through the Quick presenter, offscreen: each variant's controls
// by objectName, what the buttons answer, and backend text shown as text.
#include "features/announcement/announcement_dialog.h"
#include "features/announcement/quick_notice_presenter.h"
#include "support/qt_app.h"
#include "support/quick_loader.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// A statically linked QML module is registered only if something refers to its plugin. Without
// these macros the linker may drop the plugins, and the imports in the views would then fail at
// run time.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_AnnouncementPlugin)

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// An empty screen that fills the window; the notices are shown over it.
const QByteArray kScreen = R"(
import QtQuick
Item { objectName: "screen"; anchors.fill: parent }
)";

// Loads the screen offscreen and gives the tests a presenter on its root. A test starts a view,
// waits until a control exists, acts on it, and then awaits the kept task for the answer.
class NoticeViews : public ::testing::Test {
protected:
    // The search starts at the window's content item, not at the screen, because popups are placed
    // beside the screen in the item tree. The result is null when nothing has that name, so wait
    // for the view before using it.
    QQuickItem* find(const char* name) {
        return t::QuickScene::findItem(loader_.root()->window()->contentItem(), QString::fromLatin1(name));
    }
    // Runs the event loop until the item exists, for up to five seconds. On a timeout it returns
    // null, which is why callers assert on it.
    QQuickItem* waitFor(const char* name) {
        QQuickItem* item = nullptr;
        t::spinUntil([&] { return (item = find(name)) != nullptr; }, 5s);
        return item;
    }
    // Emits the button's clicked signal without a mouse event, so it works even on a hidden
    // button; visibility has to be checked separately.
    static void click(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
    // Walks the tree depth first and keeps each match, parents before children and siblings in
    // child order, so the result can be compared as an ordered list.
    static void collect(QQuickItem* at, const QString& name, QList<QQuickItem*>& into) {
        if (at->objectName() == name) into << at;
        for (QQuickItem* child : at->childItems()) collect(child, name, into);
    }

    // Declared before the presenter, which is built on its root; members are destroyed in reverse,
    // so the presenter goes first.
    t::QuickLoader loader_{kScreen, QSize(400, 700)};
    QuickNoticePresenter presenter_{loader_.root()};
};

TEST_F(NoticeViews, AnnouncementVariantsByTheirControls) {
    struct Case {
        const char* name;
        bool dismissible;
        const char* url;
        // Expected visibility of the close icon, the action button and the plain button.
        bool icon, action, plain;
        const char* plainWord;
    };
    const Case cases[] = {
        {"dismissible with a link", true, "https://example.com/", true, true, true, "Close"},
        {"dismissible without", true, "", true, false, true, "OK"},
        {"not dismissible with a link", false, "https://example.com/", false, true, false, ""},
        {"not dismissible with a dead link", false, "file:///etc/passwd", false, false, true, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A screen of its own, which the last case takes away.
        auto* screen = new QQuickItem(loader_.root());
        // An item made in C++ has no QML context of its own, so it borrows the one of the loaded
        // root.
        QQmlEngine::setContextForObject(screen, qmlContext(loader_.root()));
        QuickNoticePresenter presenter(screen);
        auto dialog = std::make_shared<AnnouncementDialog>(
            Announcement{"n1", "Title", "Body", c.url[0] ? "Go" : "", c.url, c.dismissible}, false);
        // The task is kept because it finishes only when the notice ends, and the controls have to
        // be examined before that.
        auto showing = presenter.showAnnouncement(dialog);
        ASSERT_TRUE(waitFor("announcementView"));
        // The three controls exist in every variant and are merely hidden, so visibility is what
        // tells the variants apart.
        EXPECT_EQ(find("announcementCloseIcon")->isVisible(), c.icon);
        EXPECT_EQ(find("announcementAction")->isVisible(), c.action);
        EXPECT_EQ(find("announcementPlain")->isVisible(), c.plain);
        if (c.plain) {
            EXPECT_EQ(find("announcementPlain")->property("text").toString(),
                      QString::fromLatin1(c.plainWord));
        }
        // Escape is the back action: only a dismissible notice goes.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the outcome can be read on the next line.
        QCoreApplication::sendEvent(loader_.root()->window(), &escape);
        EXPECT_EQ(dialog->closedBy(), c.dismissible ? QStringLiteral("back") : QString());
        // Reached by the dead link row: Escape was refused there, and its OK button is the way
        // out.
        if (!dialog->closed() && c.plain) click(find("announcementPlain"));
        // Reached by the row with a working link that cannot be dismissed: neither Escape nor a
        // button may close it.
        if (!c.plain && !c.dismissible) {
            EXPECT_FALSE(dialog->close("button"));
            // The screen going ends the wait with the dialog still open.
            delete screen;
            // Cleared so that the delete at the end of the loop does nothing instead of freeing
            // the screen twice.
            screen = nullptr;
        }
        t::await(std::move(showing));
        // Waits for the old view to go; otherwise the next case could find it and check the wrong
        // controls.
        EXPECT_TRUE(t::spinUntil([&] { return find("announcementView") == nullptr; }, 5s));
        delete screen;
    }
}

TEST_F(NoticeViews, BackendMarkupReadsLiterally) {
    // Holds a style tag and a remote image, both of which would take effect if the text were read
    // as markup.
    const QString markup = QStringLiteral("<b>x</b><img src=\"https://evil.test/p.png\">");
    auto dialog =
        std::make_shared<AnnouncementDialog>(Announcement{"n1", markup, markup, "", "", true}, false);
    auto showing = presenter_.showAnnouncement(dialog);
    ASSERT_TRUE(waitFor("announcementTitle"));
    for (const char* name : {"announcementTitle", "announcementBody"}) {
        QQuickItem* text = find(name);
        EXPECT_EQ(text->property("text").toString(), markup) << name;
        // Equal text alone would not settle it, since a Text item reports the string it was given
        // in any format.
        EXPECT_EQ(text->property("textFormat").toInt(), Qt::PlainText) << name;
    }
    dialog->close("icon");
    t::await(std::move(showing));
}

// A popup lies outside the window's mirrored tree: in a right-to-left language its content
// mirrors itself.
TEST_F(NoticeViews, ContentMirrorsInARightToLeftLanguage) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // Set before the notice is shown, so that its view is built under the direction being
        // tested.
        QGuiApplication::setLayoutDirection(direction);
        auto dialog = std::make_shared<AnnouncementDialog>(
            Announcement{"n1", "Title", "Body", "Go", "https://example.com/", true}, false);
        auto showing = presenter_.showAnnouncement(dialog);
        QQuickItem* view = waitFor("announcementView");
        ASSERT_TRUE(view);
        QQuickItem* close = find("announcementCloseIcon");
        ASSERT_TRUE(close);
        // The close icon sits at the end of the title's line.
        const double middle = close->mapToItem(view, QPointF(close->width() / 2, 0)).x();
        EXPECT_EQ(middle < view->width() / 2, direction == Qt::RightToLeft) << middle;
        dialog->close("icon");
        t::await(std::move(showing));
    }
    // The direction belongs to the whole application and would carry over into later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Later and the back action both leave the page without updating, but they are reported as
// different choices, so each has its own row.
TEST_F(NoticeViews, UpdatePageAndTheQuestionAnswerWithTheirButtons) {
    struct Case {
        const char* name;
        const char* press;  // null: Escape
        UpdateChoice choice;
    };
    const Case cases[] = {
        {"Update", "updateNow", UpdateChoice::update},
        {"Later", "updateLater", UpdateChoice::later},
        {"the back action", nullptr, UpdateChoice::dismissed},
    };
    for (const Case& c : cases) {
        auto showing =
            presenter_.showUpdatePage({"Version 1.4.6 is out", "1.4.5 → 1.4.6", "Body", "Update", "Later"});
        ASSERT_TRUE(waitFor("updatePage")) << c.name;
        EXPECT_EQ(find("updateVersions")->property("text").toString(), QStringLiteral("1.4.5 → 1.4.6"));
        if (c.press) {
            click(find(c.press));
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(loader_.root()->window(), &escape);
        }
        EXPECT_EQ(t::await(std::move(showing)), c.choice) << c.name;
    }
    // Each pair is the button pressed and the answer expected from askOpen().
    for (const auto& [press, open] : {std::pair{"openAskOpen", true}, std::pair{"openAskClose", false}}) {
        auto asking = presenter_.askOpen(
            {"Open example.com in your browser?", "Open", "Close", "https://example.com/"});
        ASSERT_TRUE(waitFor(press));
        EXPECT_EQ(find("openAskQuestion")->property("text").toString(),
                  QStringLiteral("Open example.com in your browser?"));
        click(find(press));
        EXPECT_EQ(t::await(std::move(asking)), open) << press;
    }
}

TEST_F(NoticeViews, UpdateSheetAnswersWithItsButton) {
    // The sheet takes the same struct as the page, here with the body and the later word left
    // empty.
    auto showing = presenter_.showUpdateSheet({"Version 1.4.6 is out", "1.4.5 → 1.4.6", "", "Update", ""});
    ASSERT_TRUE(waitFor("updateSheetGet"));
    EXPECT_EQ(find("updateSheetVersions")->property("text").toString(), QStringLiteral("1.4.5 → 1.4.6"));
    click(find("updateSheetGet"));
    EXPECT_TRUE(t::await(std::move(showing)));
}

TEST_F(NoticeViews, WhatsNewListsItsLinesAndClosesWithOk) {
    auto showing = presenter_.showWhatsNew({"What's new in 1.4.5", {"<i>one</i>", "two"}, "OK"});
    ASSERT_TRUE(waitFor("whatsNewOk"));
    EXPECT_EQ(find("whatsNewTitle")->property("text").toString(), QStringLiteral("What's new in 1.4.5"));
    QList<QQuickItem*> items;
    // The lines share one object name, so they are collected together; find() hands back a single
    // item.
    collect(loader_.root()->window()->contentItem(), QStringLiteral("whatsNewLine"), items);
    QStringList lines;
    for (QQuickItem* item : items) lines << item->property("text").toString();
    // Checks the order of the lines as well, and that a tag in a line stays part of its text.
    EXPECT_EQ(lines, (QStringList{"<i>one</i>", "two"}));
    click(find("whatsNewOk"));
    t::await(std::move(showing));
}

}  // namespace
}  // namespace harlix
