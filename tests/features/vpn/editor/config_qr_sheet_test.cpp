// The QR sheet offscreen: the name line only with a name, the code of the link as it is, the
// too-long notice, and Copy URI with and without the calling screen.
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include "design/motion.h"
#include "design/surfaces_overlays.h"
#include "features/vpn/editor/config_qr_sheet.h"
#include "features/vpn/editor/qr_code_item.h"
#include "support/quick_scene.h"

// Statically linked QML modules are pulled in by naming their plugin class. Without these two
// lines nothing in the test refers to the plugins, and the engine may not find the modules when
// the sheet is created.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using test::QuickScene;
using test::spinUntil;

// An empty item is enough, because the sheet is opened from C++ and takes this root only as its
// calling item.
const QByteArray kScene = "import QtQuick\nItem {}\n";

class QrSheet : public ::testing::Test {
protected:
    // The media override belongs to the whole application, so TearDown has to put it back to
    // nullopt or it would leak into later tests of the same process.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    // Searches by objectName from the window's content item, not from the scene's root, so items
    // placed beside the root are found too. Null means not in the tree, which the tests use to
    // tell an open sheet from a closed one.
    static QQuickItem* find(QuickScene& scene, const char* name) {
        return scene.window()->contentItem()->findChild<QQuickItem*>(QLatin1String(name));
    }
    // Clicks near the top left corner, which has to lie outside the sheet for the click to dismiss
    // it.
    static void closeSheet(QuickScene& scene) {
        QTest::mouseClick(scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }
};

TEST_F(QrSheet, ShowsTheLinkAndItsName) {
    struct Case {
        const char* name;
        QString uri, remark;
        bool remarkShown, tooLong;
        const char* language;
        const char* tooLongText;
    };
    // The long link has 8 + 2400 = 2408 characters and must stay above what the code item can
    // hold. If that capacity grows, this length has to grow with it.
    const Case cases[] = {
        {"a link with a name", " vless://id@h:443#Home ", "Home", true, false, "en", ""},
        {"no name: no name line", "trojan://pw@h:443", "", false, false, "en", ""},
        {"too long: the notice in the caller's language", "vless://" + QString(2400, 'a'), "Big", true, true,
         "de", "Zu lang für einen QR-Code. Nutzen Sie „URI kopieren“."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickScene scene(kScene, QSize(420, 800));
        // The task stays pending as long as the sheet is open, so it is kept here and awaited only
        // after closeSheet. Waiting for it at this point would block with nothing left to close
        // the sheet.
        auto task = showConfigQr(QPointer<QQuickItem>(scene.root()), c.uri, c.remark,
                                 Strings(QLocale(QString::fromLatin1(c.language))));
        ASSERT_TRUE(spinUntil([&] { return find(scene, "qrSheet") != nullptr; }));
        scene.frame();
        // isVisible is the effective visibility, which also depends on the parents, so a true
        // value says that the sheet around the line is showing as well.
        EXPECT_EQ(find(scene, "qrRemark")->isVisible(), c.remarkShown);
        auto* code = qobject_cast<QrCodeItem*>(find(scene, "qrCode"));
        ASSERT_NE(code, nullptr);
        // The link is encoded unchanged, blanks and all.
        EXPECT_EQ(code->text(), c.uri);
        EXPECT_EQ(code->tooLong(), c.tooLong);
        EXPECT_EQ(find(scene, "qrTooLong")->isVisible(), c.tooLong);
        if (c.tooLong) {
            EXPECT_EQ(find(scene, "qrTooLong")->property("text").toString(),
                      QString::fromUtf8(c.tooLongText));
        }
        // The expected title is looked up for the same locale as the sheet's, so this checks the
        // language that was handed over and not the wording.
        EXPECT_EQ(find(scene, "qrTitle")->property("text").toString(),
                  Strings(QLocale(QString::fromLatin1(c.language))).t("shareConfigTitle"));
        closeSheet(scene);
        QCoro::waitFor(std::move(task));
        EXPECT_EQ(find(scene, "qrSheet"), nullptr);
    }
}

TEST_F(QrSheet, CopyPutsTheLinkOnTheClipboardAndToastsWhileTheScreenIsThere) {
    QuickScene scene(kScene, QSize(420, 800));
    // The name part ends in a character outside ASCII, so a copy that escaped or lost it would
    // differ from the link.
    const QString uri = QStringLiteral("ss://YWVzLTI1Ni1nY206cHc@h:8388#Ω");
    auto task = showConfigQr(QPointer<QQuickItem>(scene.root()), uri, QStringLiteral("n"),
                             Strings(QLocale(QStringLiteral("en"))));
    ASSERT_TRUE(spinUntil([&] { return find(scene, "qrSheet") != nullptr; }));
    // A known text goes in first, so the later comparison can only pass if the button replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Invoking the signal needs no pointer position, and on the same thread its handlers run
    // before the call returns. That is why the clipboard can be read on the next line.
    QMetaObject::invokeMethod(find(scene, "copyUriButton"), "clicked");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), uri);
    // A QML singleton exists once per engine, so the toast has to be asked from the scene's own
    // engine to be the one the sheet used.
    auto* toast =
        scene.engine().singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast"));
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(toast->current(), nullptr);
    EXPECT_EQ(toast->current()->property("message").toString(), QStringLiteral("Copied"));
    // The sheet stays open after a copy.
    EXPECT_NE(find(scene, "qrSheet"), nullptr);
    closeSheet(scene);
    QCoro::waitFor(std::move(task));
}

TEST_F(QrSheet, CopyAfterTheScreenWentStillCopies) {
    // The application object has to exist before the item is built and before the clipboard is
    // touched.
    test::guiApp();
    // The item is alive but belongs to no window, so the state has a valid pointer to a screen
    // that is no longer shown. Copying must not depend on a place for the toast.
    QQuickItem orphan;
    ConfigQrSheetState state(QPointer<QQuickItem>(&orphan), QStringLiteral("vless://x@h:1"), QString(),
                             Strings(QLocale(QStringLiteral("en"))));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    state.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vless://x@h:1"));
}

}  // namespace
}  // namespace harlix
