// The selector card offscreen: loads without a warning, its options are radio buttons named by
// their titles with the stored mode checked, a tap on the other mode announces it and a tap on the
// selected one does nothing, the address row follows the running proxy, and Persian mirrors.
#include "design/motion.h"
#include "features/vpn/proxy_mode/proxy_mode_selector_model.h"
#include "support/quick_loader.h"
#include "vpn_core/runtime/proxy_mode_info.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// Each test loads the selector card from a small QML scene and uses it from outside: it finds
// items by objectName, clicks at their centre, reads their accessible properties and spies on the
// model's signals. The running proxy is a process-wide value behind proxyModeInfo(), which the
// tests set and the fixture clears before and after each one. The two imports link the static QML
// plugins into the program; without them the scene's modules would not be found.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ProxyModePlugin)

namespace harlix {
namespace {

using test::QuickLoader;
using test::spinUntil;

// Both arguments are pasted between quotes as they are, so they must contain no quote or
// backslash. The names card and model are what the tests search by.
QByteArray scene(const char* locale, const char* mode) {
    return QByteArray(
               "import QtQuick\nimport Harlix.Vpn.ProxyMode\n"
               "Item { width: 420; height: 600\n"
               "  ProxyModeSelector { objectName: \"card\"; width: 400\n"
               "    model: ProxyModeSelectorModel { objectName: \"model\"; locale: \"") +
           locale + "\"; mode: \"" + mode + "\" } } }\n";
}

// Accessible is an attached type, which the plain property() call cannot reach. QQmlProperty
// resolves the dotted name, and it needs the item's own QML context to know the type from that
// file's imports.
QVariant accessible(QQuickItem* item, const char* name) {
    return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(name), qmlContext(item)).read();
}

class ProxyModeSelectorCard : public ::testing::Test {
protected:
    void SetUp() override {
        // Like the proxy info, this override belongs to the whole process, so it is in place
        // before a scene loads and TearDown takes it away again.
        Motion::setAppMedia(MotionMedia{true});
        proxyModeInfo().set(std::nullopt);
    }
    void TearDown() override {
        proxyModeInfo().set(std::nullopt);
        Motion::setAppMedia(std::nullopt);
    }
    // The pointer belongs to the loaded scene and is valid only as long as the view is. It would
    // be null if the property held another type.
    static ProxyModeSelectorModel* model(QuickLoader& view) {
        return view.require<QQuickItem>(QStringLiteral("card"))
            ->property("model")
            .value<ProxyModeSelectorModel*>();
    }
    static void tap(QuickLoader& view, QQuickItem* item) {
        // The centre is mapped to scene coordinates because the click goes to the window and not
        // to the item, which also makes it right wherever the layout has put the item.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
};

TEST_F(ProxyModeSelectorCard, OptionsAreRadioButtonsWithTheStoredModeChecked) {
    struct Case {
        const char* name;
        const char* locale;
        const char* mode;
        const char* tunName;
        const char* proxyName;
    };
    const Case cases[] = {
        {"English, tun", "en_GB", "tun", "Whole system (TUN)", "Proxy only"},
        {"German, proxy", "de_DE", "proxy", "Ganzes System (TUN)", "Nur Proxy"},
        {"French reads English", "fr_FR", "proxy", "Whole system (TUN)", "Proxy only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row, so no selection carries over from the case before.
        QuickLoader view(scene(c.locale, c.mode), QSize(420, 600));
        ASSERT_TRUE(view.loaded());
        // Waits for a drawn frame, so that the items have their final size and place before they
        // are read or clicked.
        ASSERT_TRUE(view.waitFrame());
        auto* tun = view.require(QStringLiteral("modeOption_tun"));
        auto* proxy = view.require(QStringLiteral("modeOption_proxy"));
        EXPECT_EQ(accessible(tun, "role").toInt(), int(QAccessible::RadioButton));
        EXPECT_EQ(accessible(tun, "name").toString(), QString::fromUtf8(c.tunName));
        EXPECT_EQ(accessible(proxy, "name").toString(), QString::fromUtf8(c.proxyName));
        // One flag drives both expectations, so exactly one of the two buttons must be checked.
        const bool tunMode = QByteArray(c.mode) == "tun";
        EXPECT_EQ(accessible(tun, "checked").toBool(), tunMode);
        EXPECT_EQ(accessible(proxy, "checked").toBool(), !tunMode);
        // The row exists but is hidden, in proxy mode too: the stored mode alone does not show it,
        // only a running proxy does.
        EXPECT_FALSE(view.find(QStringLiteral("proxyAddressRow"))->isVisible());
    }
}

TEST_F(ProxyModeSelectorCard, OnlyATapOnTheOtherModeIsAnnounced) {
    QuickLoader view(scene("en", "tun"), QSize(420, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    // Attached before the first tap, so a wrong signal from the selected option would be counted.
    QSignalSpy picked(model(view), &ProxyModeSelectorModel::modePicked);
    tap(view, view.require(QStringLiteral("modeOption_tun")));
    EXPECT_EQ(picked.count(), 0);
    tap(view, view.require(QStringLiteral("modeOption_proxy")));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral("proxy"));
}

TEST_F(ProxyModeSelectorCard, TheAddressRowFollowsTheRunningProxyAndCopies) {
    QuickLoader view(scene("en", "proxy"), QSize(420, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    // Fetched once and used to the end: the row is shown and hidden, not created and destroyed.
    auto* row = view.require(QStringLiteral("proxyAddressRow"));
    EXPECT_FALSE(row->isVisible());

    ProxyModeInfo info;
    info.port = 2080;
    info.systemProxySet = false;
    // Set after the scene has loaded, so the model has to react to a change. The spin gives
    // bindings and queued signals time to follow.
    proxyModeInfo().set(info);
    ASSERT_TRUE(spinUntil([&] { return row->isVisible(); }));
    EXPECT_EQ(view.require(QStringLiteral("proxyAddressText"))->property("text").toString(),
              QStringLiteral("127.0.0.1:2080"));
    EXPECT_EQ(
        view.require(QStringLiteral("proxyAddressNote"))->property("text").toString(),
        QStringLiteral("Couldn't set the system proxy. Enter this address in your app (HTTP or SOCKS5)."));
    // A name from outside shows as written.
    EXPECT_EQ(view.require(QStringLiteral("proxyAddressNote"))->property("textFormat").toInt(),
              int(Qt::PlainText));

    QSignalSpy toast(model(view), &ProxyModeSelectorModel::copiedToast);
    tap(view, view.require(QStringLiteral("proxyAddressCopy")));
    ASSERT_EQ(toast.count(), 1);
    EXPECT_EQ(toast.at(0).at(0).toString(), QStringLiteral("Copied"));
    // The clipboard gets the bare address, without label or note, ready to be pasted into another
    // program.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.1:2080"));
    EXPECT_TRUE(model(view)->copied());

    info.systemProxySet = true;
    // The same port with the other flag: the visible row must swap its note without the proxy
    // going away in between.
    proxyModeInfo().set(info);
    ASSERT_TRUE(spinUntil([&] {
        return view.require(QStringLiteral("proxyAddressNote"))->property("text").toString() ==
               QStringLiteral("System proxy is on. It goes back to how it was when you disconnect.");
    }));
    proxyModeInfo().set(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return !row->isVisible(); }));
    // When the proxy ends, the copied mark goes with it, so the next run does not begin with an
    // old confirmation.
    EXPECT_FALSE(model(view)->copied());
}

TEST_F(ProxyModeSelectorCard, PersianMirrorsTheCardButNotTheAddress) {
    ProxyModeInfo info;
    info.port = 2080;
    // Set before the scene loads, the reverse of the test above: the model must also pick up a
    // proxy that is already running.
    proxyModeInfo().set(info);
    QuickLoader view(scene("fa_IR", "proxy"), QSize(420, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    EXPECT_TRUE(model(view)->rightToLeft());
    EXPECT_EQ(view.require(QStringLiteral("proxyModeTitle"))->property("text").toString(),
              QString::fromUtf8("نحوه اتصال"));
    auto* label = view.require(QStringLiteral("proxyAddressLabel"));
    auto* copy = view.require(QStringLiteral("proxyAddressCopy"));
    // Mirrored: the label on the right, the copy button on the left.
    EXPECT_GT(label->mapToScene(QPointF()).x(), copy->mapToScene(QPointF()).x());
    // The layout turns round but the string must not: the address reads from left to right in
    // Persian as well.
    EXPECT_EQ(view.require(QStringLiteral("proxyAddressText"))->property("text").toString(),
              QStringLiteral("127.0.0.1:2080"));
}

}  // namespace
}  // namespace harlix
