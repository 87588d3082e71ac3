// The protocol form's view offscreen over a real form model: each row kind as its control, with
// the role, name and description a screen reader gets; the user's actions reaching the model and
// the view following it; no QML warnings on the way.
#include <QAccessible>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <string>

#include "design/motion.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "support/quick_loader.h"
#include "vpn_core/config_builder/manual_config.h"

// Static QML plugins need a reference from the binary, or the linker may drop them and the imports
// in `load` would not resolve. The macro declares a global symbol, so it stays outside the
// namespaces.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;
using Form = AdvancedConfigFormState;

// Used both to build the forms and to look up expected messages such as `cfgErrAuth`, so those
// checks don't depend on the system locale.
const Strings en(QLocale(QStringLiteral("en")));

// The defaults double as the answer for an item without an accessible interface: `NoRole` and
// empty texts, which match no row in the tables.
struct Node {
    QAccessible::Role role = QAccessible::NoRole;
    std::string name;
    std::string description;
    bool checked = false;
};

Node nodeOf(QObject* item) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
    if (!a) return {};
    // `checked` is a bit-field in Qt's state struct; the explicit `bool` avoids a narrowing
    // conversion inside the braces.
    return {a->role(), a->text(QAccessible::Name).toStdString(),
            a->text(QAccessible::Description).toStdString(), bool(a->state().checked)};
}

// The item a screen reader meets for a row: a field's editor, the control itself otherwise.
QQuickItem* control(test::QuickLoader& view, const QString& objectName) {
    QQuickItem* item = view.find(objectName);
    if (!item) return nullptr;
    if (objectName.startsWith("field_")) {
        auto* line = item->findChild<QQuickItem*>("fieldLine");
        auto* area = item->findChild<QQuickItem*>("fieldArea");
        // `isVisible()` also reflects hidden ancestors, so a one-line field under a hidden parent
        // resolves to its area, which may be null. Look the control up again after a section opens
        // instead of keeping the earlier pointer.
        return line && line->isVisible() ? line : area;
    }
    return item;
}

// Walks up to the topmost item. `isVisible()` alone would miss a row folded by an ancestor of zero
// height, since such an ancestor can still count as visible. A null item skips the loop and gives
// false.
bool shown(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->height() <= 0) return false;
    return item != nullptr;
}

class FormView : public ::testing::Test {
protected:
    // The override is static state, not part of the fixture, so TearDown has to clear it or it
    // would carry over into later tests in the same process.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    // The view gets only a raw pointer to the form, so the form must outlive it. The tests declare
    // the form first, and locals are destroyed in reverse order, so the view goes first.
    std::unique_ptr<test::QuickLoader> load(Form& form) {
        auto view = std::make_unique<test::QuickLoader>(
            QByteArray("import QtQuick\nimport Harlix.Vpn.Editor\nAdvancedConfigForm { }\n"),
            QSize(460, 900));
        view->root()->setProperty("formState", QVariant::fromValue<QObject*>(&form));
        view->waitFrame();
        return view;
    }
    // Waits a single frame, which relies on the motion override from SetUp: with normal durations
    // a section could still be partway open when it is checked.
    void settle(test::QuickLoader& view) { view.waitFrame(); }
};

TEST_F(FormView, EveryRowKindAsItsControl) {
    Form form(ManualConfig({.kind = ProtoKind::vless,
                            .address = "a.example",
                            .authId = "",
                            .extra = TextMap{{"zeta", "1"}}}),
              QString(), nullptr, en);
    // The text stays empty; the call is there to mark the field as touched, so that its error
    // message becomes the description expected below.
    form.setText("authId", "");
    auto view = load(form);
    ASSERT_TRUE(view->loaded());

    // `onScreen` is separate from the accessible texts because a folded row still exists and keeps
    // its role, name and description.
    struct Case {
        const char* name;
        const char* objectName;
        QAccessible::Role role;
        std::string label;
        std::string description;
        bool checked;
        bool onScreen;
    };
    const Case cases[] = {
        {"a field is editable text named by its label", "field_address", QAccessible::EditableText, "Address",
         "", false, true},
        {"a touched field's message is its description", "field_authId", QAccessible::EditableText, "UUID",
         en.t("cfgErrAuth").toStdString(), false, true},
        {"the kind's pill is a checked radio button", "pill_vless", QAccessible::RadioButton, "VLESS", "",
         true, true},
        {"another kind's pill is not checked", "pill_trojan", QAccessible::RadioButton, "Trojan", "", false,
         true},
        {"an open section's header: summary and open", "section_server", QAccessible::Button, "Server",
         "a.example:443, open", false, true},
        {"a closed section's header: summary and closed", "section_security", QAccessible::Button, "Security",
         "TLS, closed", false, true},
        {"a section without a summary says only closed", "section_options", QAccessible::Button,
         "Protocol options", "closed", false, true},
        {"a switch row in a closed section is folded away", "switch_allowInsecure", QAccessible::CheckBox,
         "Skip certificate check", "Only for self signed servers. Less safe.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* item = control(*view, QString::fromLatin1(c.objectName));
        // A fatal failure here leaves the whole test, so the remaining rows are not checked; the
        // EXPECT lines below let the loop go on.
        ASSERT_NE(item, nullptr);
        const Node n = nodeOf(item);
        EXPECT_EQ(n.role, c.role);
        EXPECT_EQ(n.name, c.label);
        EXPECT_EQ(n.description, c.description);
        EXPECT_EQ(n.checked, c.checked);
        EXPECT_EQ(shown(item), c.onScreen);
    }
    // The `zeta` entry in `extra` is what gives this note something to show.
    EXPECT_TRUE(shown(view->find("keptAsIs")));
}

TEST_F(FormView, UserActionsReachTheModelAndTheViewFollows) {
    Form form(ManualConfig({.kind = ProtoKind::vless, .address = "a.example", .authId = "u"}), QString(),
              nullptr, en);
    auto view = load(form);
    ASSERT_TRUE(view->loaded());

    // Typing in the address: the model has it, the server summary follows.
    QQuickItem* address = view->require("field_address");
    // The signal is raised by name on the field, not on its inner editor. `invokeMethod` returns
    // false when no method matches the name and argument types, so the assert also catches a
    // renamed signal.
    ASSERT_TRUE(QMetaObject::invokeMethod(address, "edited", Q_ARG(QString, QStringLiteral("b.example"))));
    settle(*view);
    EXPECT_EQ(form.config().address.toStdString(), "b.example");
    // The config sets no port, so the summary shows 443 after the new host.
    EXPECT_EQ(view->require("section_server")->property("summary").toString().toStdString(), "b.example:443");

    // The security header opens its section.
    QQuickItem* sni = control(*view, "field_sni");
    EXPECT_FALSE(shown(sni));
    ASSERT_TRUE(QMetaObject::invokeMethod(view->require("section_security"), "toggled"));
    settle(*view);
    EXPECT_TRUE(shown(control(*view, "field_sni")));

    // A switch row asks, the model decides, the row shows it.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(view->require("switch_allowInsecure"), "toggled", Q_ARG(bool, true)));
    settle(*view);
    EXPECT_TRUE(form.config().allowInsecure);
    EXPECT_TRUE(nodeOf(view->require("switch_allowInsecure")).checked);

    // A kind pill switches the kind: the pill row and the fields follow.
    ASSERT_TRUE(QMetaObject::invokeMethod(view->require("pills_kind"), "picked", Q_ARG(QString, "trojan")));
    settle(*view);
    EXPECT_EQ(form.config().kind, ProtoKind::trojan);
    EXPECT_TRUE(nodeOf(view->require("pill_trojan")).checked);
    // Null means the row is gone, not merely hidden: `flow` has no row for trojan.
    EXPECT_EQ(view->find("field_flow"), nullptr);
    // The address typed earlier survives the change of kind.
    EXPECT_EQ(control(*view, "field_address")->property("text").toString().toStdString(), "b.example");

    // A failed flush: the message under the form, then gone with the next edit.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(view->require("field_authId"), "edited", Q_ARG(QString, QString())));
    // The credential was just emptied, so flush returns no link, and this failed attempt brings up
    // the message under the form.
    EXPECT_FALSE(form.flush().link);
    settle(*view);
    QQuickItem* formError = view->require("formError");
    EXPECT_TRUE(formError->isVisible());
    EXPECT_EQ(formError->property("text").toString(), en.t("cfgErrAuth"));
    ASSERT_TRUE(QMetaObject::invokeMethod(view->require("field_remark"), "edited", Q_ARG(QString, "n")));
    settle(*view);
    // Reads the pointer taken before the edit, so the message item has to stay alive and only be
    // hidden.
    EXPECT_FALSE(formError->isVisible());
}

TEST_F(FormView, SideBySideFieldsShareOneLine) {
    Form form(ManualConfig({.kind = ProtoKind::vless}), QString(), nullptr, en);
    auto view = load(form);
    ASSERT_TRUE(view->loaded());
    QQuickItem* address = view->require("field_address");
    QQuickItem* port = view->require("field_port");
    // Scene coordinates make the two positions comparable even if the fields have different
    // parents.
    const QPointF a = address->mapToScene({0, 0});
    const QPointF p = port->mapToScene({0, 0});
    EXPECT_EQ(a.y(), p.y()) << "address and port on one line";
    EXPECT_LT(a.x(), p.x());
    // The gap between the fields is left out of the sum. Widths of 280 and 120 give 120 / 400 =
    // 0.3; anything from 0.27 to 0.33 passes.
    EXPECT_NEAR(port->width() / (address->width() + port->width()), 0.3, 0.03);
}

// The sub-form kinds show the sub-form's own view over the form's current sub-form model, and a
// switch to a proxy kind takes it away again.
TEST_F(FormView, SubFormKindsShowTheirView) {
    struct Case {
        const char* name;
        ProtoKind kind;
        const char* view;
    };
    const Case cases[] = {
        {"wireguard", ProtoKind::wireguard, "wireguardConfigForm"},
        {"dns", ProtoKind::dns, "dnsConfigForm"},
        {"openvpn", ProtoKind::openvpn, "openVpnConfigForm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form(ManualConfig({.kind = c.kind}), QString(), nullptr, en);
        auto view = load(form);
        ASSERT_TRUE(view->loaded());
        QQuickItem* sub = view->waitFor(QString::fromLatin1(c.view));
        ASSERT_NE(sub, nullptr);
        // Compares object identity: the sub-view must hold the very model the form owns, not an
        // equal one.
        EXPECT_EQ(sub->property("formState").value<QObject*>(), form.subForm());
        EXPECT_EQ(view->find("section_server"), nullptr) << "no proxy sections beside a sub-form";
    }

    Form form(ManualConfig({.kind = ProtoKind::dns}), QString(), nullptr, en);
    auto view = load(form);
    ASSERT_NE(view->waitFor("dnsConfigForm"), nullptr);
    // Picks on the model directly, with the view already loaded, so the view has to swap sub-forms
    // in response.
    ASSERT_TRUE(form.pick("kind", "wireguard"));
    QQuickItem* wg = view->waitFor("wireguardConfigForm");
    ASSERT_NE(wg, nullptr);
    EXPECT_EQ(wg->property("formState").value<QObject*>(), form.subForm())
        << "the fresh model, not the old one";
    ASSERT_TRUE(form.pick("kind", "vless"));
    settle(*view);
    EXPECT_EQ(view->find("wireguardConfigForm"), nullptr);
    EXPECT_NE(view->find("section_server"), nullptr);
}

// Closing the form while its switch, pills and sections are still moving leaves nothing of it
// running: the next view's frames must not write into the old one's items.
TEST_F(FormView, ClosedMidMotionLeavesNothingRunning) {
    // Undoes the override from SetUp; without real durations nothing would still be moving when
    // the view closes.
    Motion::setAppMedia(std::nullopt);  // the normal durations
    Form form(ManualConfig({.kind = ProtoKind::vmess, .address = "m.example", .authId = "u"}), QString(),
              nullptr, en);
    {
        auto view = load(form);
        ASSERT_TRUE(view->loaded());
        form.toggleSection("security");
        form.toggleSection("transport");
        ASSERT_TRUE(
            QMetaObject::invokeMethod(view->require("switch_allowInsecure"), "toggled", Q_ARG(bool, true)));
        ASSERT_TRUE(
            QMetaObject::invokeMethod(view->require("pills_transport"), "picked", Q_ARG(QString, "ws")));
        // One frame lets the motions start without giving them time to finish; the closing brace
        // then destroys the view while `form` lives on.
        view->waitFrame();
    }
    Form next(ManualConfig({.kind = ProtoKind::trojan}), QString(), nullptr, en);
    auto view = load(next);
    ASSERT_TRUE(view->loaded());
    // Several frames give a leftover animation from the destroyed view the chance to run and show
    // itself.
    for (int i = 0; i < 10; ++i) view->waitFrame();
    // The switch change reached the model before the view closed and is kept there.
    EXPECT_TRUE(form.config().allowInsecure);
}

}  // namespace
}  // namespace harlix
