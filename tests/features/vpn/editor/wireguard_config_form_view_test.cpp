// The WireGuard sub-form's view offscreen over its model: every field on screen as an editable
// text named by its label with the shown message as its description, typing into the record,
// the sections as buttons, the format pills as radio buttons, and the paste chip with its toast.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <map>

#include "design/motion.h"
#include "design/surfaces_overlays.h"
#include "features/vpn/editor/wireguard_config_form_state.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"
#include "vpn_core/config_builder/manual_config.h"

// Loads the form's QML in a test window, gives it a WireguardConfigFormState and checks the path
// in both directions. The first test walks the model's rows and compares each field, section and
// pill with its item and its accessibility node. The second sends key presses and clicks to the
// items and looks for the result in the ManualConfig, the model's record. Items are found by
// object names built from a prefix and the row name, such as field_wgMtu. After a change that
// opens or closes a section, the loaders and a frame are awaited before items are inspected.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;
using config_builder::WgFormat;

// Used both by the form and for the expected texts, so the checks do not depend on the wording of
// a translation.
const Strings en(QLocale(QStringLiteral("en")));

// Key by key, as a keyboard types (QTest's string typing is for widgets only).
void typeKeys(QWindow* window, const QString& text) {
    // toLatin1 gives a null character for anything outside Latin-1, so the text passed in has to
    // stay within that set.
    for (const QChar ch : text) QTest::keyClick(window, ch.toLatin1());
}

// The object name "form" is how show() finds the item that receives the model.
const QByteArray kScene = R"(import QtQuick
import QtQuick.Controls
import Harlix.Vpn.Editor
ScrollView {
    width: 420; height: 900
    WireguardConfigForm { objectName: "form"; width: 400 }
}
)";

// Accessibility is switched on before the query, since offscreen no screen reader does it. A
// missing item gives null instead of a crash inside the query.
QAccessibleInterface* a11y(QQuickItem* item) {
    QAccessible::setActive(true);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

class WireguardView : public ::testing::Test {
protected:
    // The motion setting belongs to the whole application, so TearDown clears it again and later
    // tests do not inherit it.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    // The form gets a pointer to the state, so the state must outlive the view. Both tests declare
    // the record, then the state, then the view, and destruction runs in reverse. The property is
    // set before the waits because the items depend on it.
    static void show(test::QuickLoader& view, WireguardConfigFormState& state) {
        view.require("form")->setProperty("formState", QVariant::fromValue(&state));
        ASSERT_TRUE(view.waitLoaders());
        ASSERT_TRUE(view.waitFrame());
    }
    // Key presses go to the window, which passes them to the focused item, so the window is made
    // active and the field focused first. selectAll makes the typed text replace what was there
    // instead of adding to it.
    static void type(test::QuickLoader& view, const char* field, const QString& text) {
        QQuickItem* item = view.require(QStringLiteral("field_") + QLatin1String(field));
        ASSERT_NE(item, nullptr);
        view.view()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.view()));
        item->forceActiveFocus();
        QMetaObject::invokeMethod(item, "selectAll");
        typeKeys(view.view(), text);
    }
};

// The expectations come from the rows themselves, so a row added to the model under one of these
// three kinds is checked without a change here.
TEST_F(WireguardView, EveryRowOnScreenAsTheModelSaysAndAsAScreenReaderHearsIt) {
    ManualConfig config =
        *ManualConfig::fromUri(QString::fromStdString(test::fixtureText("wireguard/wg-quick.conf")));
    WireguardConfigFormState state(config, en);
    std::map<QString, QString> shown{{QStringLiteral("wgPeerPublicKey"), QStringLiteral("Not a key")}};
    // refreshErrors is not called afterwards: installing the lookup has to be enough for the
    // message to reach the row.
    state.setErrorLookup([&](const QString& key) { return shown.count(key) ? shown[key] : QString(); });
    test::QuickLoader view(kScene, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    show(view, state);

    for (const SubFormModel::Row& r : state.rows()) {
        SCOPED_TRACE(r.name.toStdString());
        if (r.kind == QLatin1String("field")) {
            QQuickItem* field = view.require(QStringLiteral("field_") + r.name);
            ASSERT_NE(field, nullptr);
            // The fields of a closed section still exist as items and are merely hidden, so
            // require finds them in either state.
            EXPECT_EQ(field->isVisible(), r.open);
            EXPECT_EQ(field->property("text").toString(), r.text);
            QAccessibleInterface* node = a11y(field);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->role(), QAccessible::EditableText);
            EXPECT_EQ(node->text(QAccessible::Name), r.label);
            EXPECT_EQ(node->text(QAccessible::Description), r.error);
            // Each field has a paste item, visible only if the row offers pasting and its section
            // is open.
            EXPECT_EQ(view.require(QStringLiteral("paste_") + r.name)->isVisible(), r.paste && r.open);
        } else if (r.kind == QLatin1String("section")) {
            QAccessibleInterface* node = a11y(view.require(QStringLiteral("section_") + r.name));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->role(), QAccessible::Button);
            EXPECT_EQ(node->text(QAccessible::Name), r.label);
            const QString openText = en.t(r.open ? "cfgSectionOpen" : "cfgSectionClosed");
            // A screen reader hears the summary first and then the open or closed text, joined by
            // a comma. Without a summary, as for the AmneziaWG section here, it hears the state
            // alone.
            EXPECT_EQ(node->text(QAccessible::Description),
                      r.summary.isEmpty() ? openText : r.summary + ", " + openText);
        } else if (r.kind == QLatin1String("pills")) {
            for (const auto& p : r.pills) {
                QQuickItem* pill = view.require(QStringLiteral("pill_") + r.name + u'_' + p.value);
                QAccessibleInterface* node = a11y(pill);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->role(), QAccessible::RadioButton);
                EXPECT_EQ(node->text(QAccessible::Name), p.label);
                // The selection has to reach the accessibility state too, not just the look of the
                // pill.
                EXPECT_EQ(node->state().checked, p.selected);
            }
        }
    }
    EXPECT_EQ(a11y(view.require("paste_wgPrivateKey"))->text(QAccessible::Name), en.t("cfgPaste"));
    EXPECT_EQ(a11y(view.require("chip_intro"))->text(QAccessible::Name), en.t("cfgWgPasteConf"));
    EXPECT_EQ(view.require("error_wgPeerPublicKey")->property("text").toString(),
              QStringLiteral("Not a key"));
    // The error item exists for a field without a message as well, but stays hidden.
    EXPECT_FALSE(view.require("error_wgPrivateKey")->isVisible());
}

// One record passes through the whole sequence, so later steps rely on earlier ones: the jc value
// typed in the link format is the one the format pill then moves.
TEST_F(WireguardView, TypingTappingAndPastingReachTheRecord) {
    ManualConfig config;
    config.kind = ProtoKind::wireguard;
    WireguardConfigFormState state(config, en);
    test::QuickLoader view(kScene, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    show(view, state);

    type(view, "wgMtu", QStringLiteral("1380"));
    EXPECT_EQ(config.wgMtu, QStringLiteral("1380"));
    type(view, "address", QStringLiteral("vpn.example.net"));
    EXPECT_EQ(config.address, QStringLiteral("vpn.example.net"));
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    // The peer summary is shown once the section closes.
    QMetaObject::invokeMethod(view.require("section_cfgWgPeer"), "clicked");
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(view.require("field_address")->isVisible());
    // No port was typed, so 443 is the one the default record starts with. Only the beginning is
    // compared because the closed text follows the summary.
    EXPECT_TRUE(a11y(view.require("section_cfgWgPeer"))
                    ->text(QAccessible::Description)
                    .startsWith("vpn.example.net:443"));

    // The AmneziaWG section opens on a tap, and a value goes into the link's map.
    EXPECT_FALSE(view.require("field_jc")->isVisible());
    QMetaObject::invokeMethod(view.require("section_cfgWgAwg"), "clicked");
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    EXPECT_TRUE(view.require("field_jc")->isVisible());
    type(view, "jc", QStringLiteral("5"));
    // The default record is in the link format, so the value is stored in extra under the
    // lower-case name.
    EXPECT_EQ(config.extra.value(QStringLiteral("jc")), QStringLiteral("5"));

    QMetaObject::invokeMethod(view.require("pill_wgFormat_ini"), "clicked");
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(config.wgFormat, WgFormat::ini);
    // The click on the pill moved the 5 to the .conf map, where the name is spelled Jc.
    EXPECT_EQ(config.wgIniExtra.value(QStringLiteral("Jc")), QStringLiteral("5"));
    EXPECT_TRUE(a11y(view.require("pill_wgFormat_ini"))->state().checked);
    EXPECT_FALSE(a11y(view.require("pill_wgFormat_uri"))->state().checked);

    // The paste button of a key field: the clipboard's text, trimmed.
    const QString key = QStringLiteral("SIIyWuMJIJiDX/6x4XvEn5rBwbkFTmqZ+rAZX9oi40M=");
    // The blank and the newline around the key would end up in the record if the button did not
    // trim.
    QGuiApplication::clipboard()->setText(QStringLiteral(" ") + key + QStringLiteral("\n"));
    QMetaObject::invokeMethod(view.require("paste_wgPrivateKey"), "clicked");
    EXPECT_EQ(config.wgPrivateKey, key);

    // The chip: a whole profile from the clipboard, then the toast.
    auto* toast =
        view.engine().singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast"));
    // A QML singleton exists once per engine, so the toast is taken from the view's own engine,
    // where the form's messages arrive.
    ASSERT_NE(toast, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("vless://id@a.example:443"));
    QMetaObject::invokeMethod(view.require("chip_intro"), "clicked");
    ASSERT_NE(toast->current(), nullptr);
    EXPECT_EQ(toast->current()->property("message").toString(), en.t("cfgWgPasteFail"));
    // The refused link must leave the key from the previous step in place.
    EXPECT_EQ(config.wgPrivateKey, key);
    const QString conf = QString::fromStdString(test::fixtureText("wireguard/amneziawg.conf"));
    QGuiApplication::clipboard()->setText(conf);
    QMetaObject::invokeMethod(view.require("chip_intro"), "clicked");
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    ASSERT_NE(toast->current(), nullptr);
    EXPECT_EQ(toast->current()->property("message").toString(), en.t("cfgWgPasteOk"));
    // The same chip now gets a readable profile, which has to fill both the record and the fields
    // already on screen.
    EXPECT_EQ(config.wgAddress, QStringLiteral("10.8.1.3/32"));
    EXPECT_EQ(view.require("field_wgAddress")->property("text").toString(), QStringLiteral("10.8.1.3/32"));
    // The AmneziaWG section is still open from the earlier click, and its last header field shows
    // the pasted value too.
    EXPECT_EQ(view.require("field_h4")->property("text").toString(), QStringLiteral("1346416390"));
}

}  // namespace
}  // namespace harlix
