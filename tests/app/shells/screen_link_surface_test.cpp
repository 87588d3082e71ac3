// Links from the native host put to the user over the dashboard's view, offscreen: the question
// names what the link holds, Cancel takes nothing in, Add imports with its toast, and once the
// view is gone a link is dropped without a question and an open question ends as a no.
#include "app/shells/screen_link_surface.h"
#include "core/app_storage.h"
#include "features/configs/imported_configs_controller.h"
#include "features/links/link_intake.h"
#include "support/qt_app.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// Statically linked QML modules have to be imported by name, or the linker may drop them and their
// types can't be loaded.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_AnnouncementPlugin)

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// A single link, hence the count of 1 in the question, the toast and the imported list.
const QString kVless =
    QStringLiteral("vless://11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls#DE");

const QByteArray kScreen = R"(
import QtQuick
Item { objectName: "screen"; anchors.fill: parent }
)";

class ScreenLinks : public ::testing::Test {
protected:
    void SetUp() override {
        t::guiApp();
        storage = std::make_shared<AppStorage>();
        imported = ImportedConfigsController::create(storage);
        // Waits until the controller is ready, so importedCount() starts from settled state.
        t::await(imported->ready());
        // A child of its own under the root, so that a test can delete it while the window and its
        // content item live on.
        screen = new QQuickItem(loader.root());
        // An item made in C++ has no QML context. Sharing the root's gives it the same engine.
        QQmlEngine::setContextForObject(screen, qmlContext(loader.root()));
        // The locale is fixed because the tests compare English texts.
        surface = std::make_shared<ScreenLinkSurface>(screen, [] { return QLocale(QLocale::English); });
        LinkIntakeParts parts;
        parts.channel = channel;
        parts.contextOf = [this]() -> std::shared_ptr<LinkSurface> { return surface; };
        parts.imported = imported;
        parts.softRefresh = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        channel->setHostHandler(
            [](ChannelCall) -> QCoro::Task<ChannelReply> { co_return ChannelReply::none(); });
        intake = LinkIntake::create(std::move(parts));
        intake->start();
    }
    // The intake goes first, then pending store writes finish while the temporary directory still
    // exists, as the members are destroyed only after this.
    void TearDown() override {
        intake.reset();
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }

    // Searches from the window's content item, not from the screen, so it also finds what is shown
    // outside it. Null when nothing has that name.
    QQuickItem* find(const char* name) {
        return t::QuickScene::findItem(loader.root()->window()->contentItem(), QString::fromLatin1(name));
    }
    // Polls for up to 5 seconds. On a timeout it returns what the last poll found: null, or an
    // item that isn't visible yet.
    QQuickItem* waitFor(const char* name) {
        QQuickItem* item = nullptr;
        t::spinUntil([&] { return (item = find(name)) != nullptr && item->isVisible(); }, 5s);
        return item;
    }
    // Emits the signal by name, so no mouse event or position is involved.
    static void click(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
    int importedCount() const { return static_cast<int>(imported->state()->configs.size()); }

    // The directory is declared before the variables that point into it, so it outlives them. All
    // are set before SetUp creates the storage.
    t::TempDir dir{"harlix-screen-links"};
    t::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    t::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    t::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    t::QuickLoader loader{kScreen, QSize(400, 700)};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<LinksChannel> channel = std::make_shared<LinksChannel>();
    // Clears itself when the item is deleted, whether by a test or along with its parent.
    QPointer<QQuickItem> screen;
    std::shared_ptr<ScreenLinkSurface> surface;
    std::shared_ptr<LinkIntake> intake;
    int refreshes = 0;
};

// Both cases share one fixture and its totals, so their order matters: cancel leaves 0 configs,
// then add brings it to 1.
TEST_F(ScreenLinks, AddImportsAndCancelTakesNothing) {
    struct Case {
        const char* name;
        const char* press;
        int imported;
        const char* toast;  // null: none shown
    };
    const Case cases[] = {
        {"cancel", "openAskClose", 0, nullptr},
        {"add", "openAskOpen", 1, "Added 1 config(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not awaited yet, as the reply comes only after a button is pressed below.
        auto calling = channel->callApp({QStringLiteral("link"), kVless});
        ASSERT_TRUE(waitFor("openAskQuestion"));
        EXPECT_EQ(find("openAskQuestion")->property("text").toString(),
                  QStringLiteral("Add 1 config(s) from a link?"));
        EXPECT_EQ(find("openAskOpen")->property("text").toString(), QStringLiteral("Add"));
        EXPECT_EQ(find("openAskClose")->property("text").toString(), QStringLiteral("Cancel"));
        click(find(c.press));
        const ChannelReply reply = t::await(std::move(calling));
        EXPECT_TRUE(reply.ok()) << reply.error.toStdString();
        EXPECT_EQ(importedCount(), c.imported);
        // One refresh per import: none after Cancel, one after Add.
        EXPECT_EQ(refreshes, c.imported);
        if (c.toast) {
            QQuickItem* message = waitFor("toastMessage");
            ASSERT_TRUE(message);
            EXPECT_EQ(message->property("text").toString(), QString::fromUtf8(c.toast));
        } else {
            EXPECT_FALSE(find("toastMessage"));
        }
        // The old question must be gone first, or the next case could find and press its buttons.
        t::spinUntil([&] { return !find("openAskView"); }, 5s);
    }
}

TEST_F(ScreenLinks, TheViewGoingEndsTheQuestionAndLaterLinks) {
    auto calling = channel->callApp({QStringLiteral("link"), kVless});
    ASSERT_TRUE(waitFor("openAskView"));
    EXPECT_TRUE(surface->mounted());
    // Deletes the view while the question is open. The surface object itself stays alive in the
    // fixture.
    delete screen.data();
    // The call still ends, and with an ok reply: a question cut short counts as a no, not as an
    // error.
    EXPECT_TRUE(t::await(std::move(calling)).ok());
    EXPECT_FALSE(find("openAskView"));
    EXPECT_FALSE(surface->mounted());

    auto later = channel->callApp({QStringLiteral("link"), kVless});
    EXPECT_TRUE(t::await(std::move(later)).ok());
    EXPECT_FALSE(find("openAskView"));
    // Covers both links, the interrupted one and the later one.
    EXPECT_EQ(importedCount(), 0);
}

}  // namespace
}  // namespace harlix
