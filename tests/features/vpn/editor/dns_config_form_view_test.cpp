// The DNS sub-form's view offscreen over its model: the warning, the transports as radio buttons,
// the host and port side by side, the path field only for the HTTPS transports, typing into the
// record.
#include <QAccessible>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include "design/motion.h"
#include "features/vpn/editor/dns_config_form_state.h"
#include "support/quick_loader.h"
#include "vpn_core/config_builder/manual_config.h"

// The scene below names its module only inside QML text, which the linker cannot see, so these
// lines are what ties the static plugins to the test.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;

const Strings en(QLocale(QStringLiteral("en")));

// Key by key, as a keyboard types (QTest's string typing is for widgets only).
void typeKeys(QWindow* window, const QString& text) {
    // toLatin1 turns a character outside Latin-1 into a null character, so only Latin-1 text can
    // be typed this way.
    for (const QChar ch : text) QTest::keyClick(window, ch.toLatin1());
}

// The form is loaded without a state. The test assigns one afterwards, and the rows appear only
// then.
const QByteArray kScene = R"(import QtQuick
import Harlix.Vpn.Editor
Item {
    width: 420; height: 700
    DnsConfigForm { objectName: "form"; width: 400 }
}
)";

class DnsView : public ::testing::Test {
protected:
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

TEST_F(DnsView, TransportsFieldsAndTyping) {
    ManualConfig config;
    config.kind = ProtoKind::dns;
    config.address = QStringLiteral("tls://dns.example:8853");
    // The record, the state and the view are declared in this order because they are destroyed in
    // reverse: the view goes first, while the state it points to and the record behind that still
    // exist.
    DnsConfigFormState state(config, en);
    test::QuickLoader view(kScene, QSize(420, 700));
    ASSERT_TRUE(view.loaded());
    view.require("form")->setProperty("formState", QVariant::fromValue(&state));
    // Loaders create the row items, and the frame after that lays them out. Both have to be done
    // before items are looked up and their positions compared.
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    // No screen reader asks for accessibility in a test run, so it is switched on by hand before
    // the pills' roles and states are read.
    QAccessible::setActive(true);

    EXPECT_TRUE(view.require("row_dnsOnly")->isVisible());
    for (const char* type : {"udp", "tcp", "tls", "quic", "https", "h3"}) {
        QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(
            view.require(QStringLiteral("pill_dnsType_") + QLatin1String(type)));
        ASSERT_NE(pill, nullptr) << type;
        EXPECT_EQ(pill->role(), QAccessible::RadioButton);
        EXPECT_EQ(pill->state().checked, std::string(type) == "tls") << type;
    }
    QQuickItem* host = view.require("field_address");
    QQuickItem* port = view.require("field_port");
    EXPECT_EQ(host->property("text").toString(), QStringLiteral("dns.example"));
    EXPECT_EQ(port->property("text").toString(), QStringLiteral("8853"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(host)->text(QAccessible::Name), en.t("dnsAddressLabel"));
    // Host and port share a line, the host the wider part.
    const QPointF hostAt = host->mapToScene(QPointF());
    const QPointF portAt = port->mapToScene(QPointF());
    EXPECT_EQ(hostAt.y(), portAt.y());
    EXPECT_GT(portAt.x(), hostAt.x());
    EXPECT_GT(host->width(), 2 * port->width());
    EXPECT_EQ(view.find("field_path"), nullptr);

    // Keys reach the focused field only in an active window, so activation comes before the focus.
    view.view()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.view()));
    port->forceActiveFocus();
    QMetaObject::invokeMethod(port, "selectAll");
    QTest::keyClick(view.view(), Qt::Key_Backspace);
    EXPECT_EQ(config.address, QStringLiteral("tls://dns.example"));
    EXPECT_EQ(config.port, QStringLiteral("853"));

    QMetaObject::invokeMethod(view.require("pill_dnsType_https"), "clicked");
    // The pick adds a path row whose field is created by a loader, so the test has to wait again
    // before looking it up.
    ASSERT_TRUE(view.waitLoaders());
    ASSERT_TRUE(view.waitFrame());
    QQuickItem* path = view.require("field_path");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isVisible());
    path->forceActiveFocus();
    // The path is typed without its slash, and the record is rewritten while typing. The slash is
    // added when the address is composed.
    typeKeys(view.view(), QStringLiteral("dns-query"));
    EXPECT_EQ(config.address, QStringLiteral("https://dns.example/dns-query"));
    EXPECT_EQ(config.port, QStringLiteral("443"));
}

}  // namespace
}  // namespace harlix
