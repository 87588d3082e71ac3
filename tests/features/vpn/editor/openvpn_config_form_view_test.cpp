// The OpenVPN sub-form's view offscreen over its model and the real credential store in a
// temporary folder: the problem box, the name typed into the record, the credentials tile as a
// button telling the store's answer and opening the credentials sheet, the summary and the profile.
#include <QAccessible>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_storage.h"
#include "core/win_store.h"
#include "design/motion.h"
#include "features/vpn/editor/openvpn_config_form_state.h"
#include "platform/data_protection.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

// Loads OpenVpnConfigForm in a small QML scene and compares what it shows with the objects behind
// it. Each test builds a ManualConfig from a fixture, hands it with its share link and the store
// to an OpenVpnConfigFormState, waits for refreshCreds and only then loads the scene and assigns
// formState. The form works on that state through a pointer, and the state writes edits back into
// the test's own config. Both are therefore declared before the view, so that they are destroyed
// after it.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;

// Given to the state and used for the expected texts as well, so both sides look up the same keys
// in English whatever the machine's locale is.
const Strings en(QLocale(QStringLiteral("en")));

// Key by key, as a keyboard types (QTest's string typing is for widgets only).
void typeKeys(QWindow* window, const QString& text) {
    // toLatin1 turns a character outside Latin-1 into 0, so only Latin-1 text can be typed this
    // way.
    for (const QChar ch : text) QTest::keyClick(window, ch.toLatin1());
}

// formState is left unset here, so each test has to assign it after loading. The size matches the
// 420 by 900 given to QuickLoader.
const QByteArray kScene = R"(import QtQuick
import Harlix.Vpn.Editor
Item {
    width: 420; height: 900
    OpenVpnConfigForm { objectName: "form"; width: 400 }
}
)";

class OpenVpnView : public ::testing::Test {
protected:
    OpenVpnView() {
        test::guiApp();
        const QString d = QString::fromStdString(dir.path().string());
        // The folder name is captured by value, because the factory can outlive the local string.
        storage = std::make_shared<AppStorage>([d] {
            return std::make_unique<WinStore>(d + "/store.dat",
                                              std::make_shared<UserKeyProtection>(d + "/data.key"));
        });
        store = std::make_shared<OpenVpnCredentialStore>(*storage);
    }
    // This body runs before the members are destroyed, so the store settles while its folder is
    // still held by `dir`. No store may have been opened, hence the null test.
    ~OpenVpnView() override {
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }
    // The setting is made through a static call and would reach later tests if TearDown did not
    // take it back.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    // The remark equals the name put into the share links, and it is the text the name field has
    // to start with.
    static ManualConfig config(const char* fixture) {
        ManualConfig c;
        c.kind = ProtoKind::openvpn;
        c.ovpnText = QString::fromStdString(test::fixtureText(fixture));
        c.remark = QStringLiteral("Office");
        return c;
    }
    // A missing item gives an empty string, so a comparison with real text fails instead of
    // dereferencing null.
    static QString textOf(test::QuickLoader& view, const char* name) {
        QQuickItem* item = view.require(QLatin1String(name));
        return item ? item->property("text").toString() : QString();
    }

    // Declared first and so destroyed last, after the two objects that work in this folder.
    test::TempDir dir{"harlix-ovpn-view"};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<OpenVpnCredentialStore> store;
};

TEST_F(OpenVpnView, ProfileRowsOnScreen) {
    struct Case {
        const char* name;
        const char* fixture;
        bool problem;
        bool tile;
    };
    const Case cases[] = {
        {"asks for a user and password: the tile", "openvpn/userpass_tcp.ovpn", false, true},
        {"certificates only: no tile", "openvpn/cert_udp.ovpn", false, false},
        {"refused by the cores: the problem box and its reason", "openvpn/tap.ovpn", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig cfg = config(c.fixture);
        OpenVpnConfigFormState state(cfg, OpenVpnProfile::toShareUri(cfg.ovpnText, "Office"), store, en);
        // Awaited before the view exists, so the first frame already has the store's answer.
        QCoro::waitFor(state.refreshCreds());
        test::QuickLoader view(kScene, QSize(420, 900));
        ASSERT_TRUE(view.loaded());
        view.require("form")->setProperty("formState", QVariant::fromValue(&state));
        ASSERT_TRUE(view.waitFrame());
        // An item that was never created and one that is hidden both count as not shown; the left
        // operand keeps isVisible from being called on null.
        EXPECT_EQ(view.find("ovpnProblem") && view.find("ovpnProblem")->isVisible(), c.problem);
        if (c.problem) {
            // The optional is dereferenced only in the rows that expect a problem, since a valid
            // profile has no error to give.
            EXPECT_EQ(textOf(view, "ovpnProblemText"), *cfg.openVpnProfile()->validationError());
        }
        EXPECT_EQ(view.find("ovpnCredsTile") && view.find("ovpnCredsTile")->isVisible(), c.tile);
        // A text area shows line ends as line feeds.
        EXPECT_EQ(textOf(view, "ovpnProfileText"),
                  QString(cfg.ovpnText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        EXPECT_EQ(textOf(view, "field_name"), QStringLiteral("Office"));
        // Each summary entry of the model is a line of key and value.
        for (const auto& r : state.rows()) {
            // The rows hold other kinds too. A summary entry named X must have an item called
            // ovpnSummary_X.
            if (r.kind != QLatin1String("summary")) continue;
            EXPECT_NE(view.find(QStringLiteral("ovpnSummary_") + r.name), nullptr) << r.name.toStdString();
        }
        QAccessible::setActive(true);
        QAccessibleInterface* name = QAccessible::queryAccessibleInterface(view.require("field_name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->role(), QAccessible::EditableText);
        // The accessible name is the field's label, not its content, which is "Office" here.
        EXPECT_EQ(name->text(QAccessible::Name), en.t("name"));
    }
}

TEST_F(OpenVpnView, NameTypedAndTheCredentialsTile) {
    ManualConfig cfg = config("openvpn/userpass_tcp.ovpn");
    const QString link = OpenVpnProfile::toShareUri(cfg.ovpnText, "Office");
    OpenVpnConfigFormState state(cfg, link, store, en);
    QCoro::waitFor(state.refreshCreds());
    test::QuickLoader view(kScene, QSize(420, 900));
    ASSERT_TRUE(view.loaded());
    view.require("form")->setProperty("formState", QVariant::fromValue(&state));
    ASSERT_TRUE(view.waitFrame());

    QQuickItem* name = view.require("field_name");
    // Key events reach the focused item of the active window, so the window is activated before
    // the field takes focus and the keys are sent.
    view.view()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.view()));
    name->forceActiveFocus();
    typeKeys(view.view(), QStringLiteral(" 2"));
    // The field began with "Office", so typing " 2" gives "Office 2". Checking cfg shows that the
    // edit reached the caller's record and not a copy.
    EXPECT_EQ(cfg.remark, QStringLiteral("Office 2"));

    QAccessible::setActive(true);
    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(view.require("ovpnCredsTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), en.t("ovpnCredsTile"));
    // Nothing has been written under this link yet, so the tile reports missing credentials.
    EXPECT_EQ(tile->text(QAccessible::Description), en.t("ovpnCredsMissing"));

    // A tap opens the credentials sheet for the link; saved there, the tile says so.
    // The sheet lies over the whole window, outside the form's item tree.
    const auto inWindow = [&](const char* objectName) {
        return view.view()->contentItem()->findChild<QQuickItem*>(QLatin1String(objectName));
    };
    QMetaObject::invokeMethod(view.require("ovpnCredsTile"), "clicked");
    ASSERT_TRUE(test::spinUntil([&] { return inWindow("credentialsSheet") != nullptr; }));
    QObject* form = inWindow("credentialsSheet")->property("form").value<QObject*>();
    ASSERT_NE(form, nullptr);
    form->setProperty("user", QStringLiteral("dave"));
    form->setProperty("password", QStringLiteral("pw"));
    QMetaObject::invokeMethod(inWindow("saveButton"), "clicked");
    // The sheet goes by a deferred delete, which only a returning event loop runs.
    ASSERT_TRUE(test::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The wait is for the state's own answer, so it also covers the state learning of the save
        // after the sheet has closed.
        return state.credsState() == OpenVpnConfigFormState::CredsState::saved;
    }));
    EXPECT_EQ(inWindow("credentialsSheet"), nullptr);
    ASSERT_TRUE(view.waitFrame());
    // Queried again after the new frame, so the check does not rest on the pointer taken before
    // the sheet opened.
    tile = QAccessible::queryAccessibleInterface(view.require("ovpnCredsTile"));
    EXPECT_EQ(tile->text(QAccessible::Description), en.t("ovpnCredsSaved"));
    EXPECT_EQ(textOf(view, "ovpnCredsLine"), en.t("ovpnCredsSaved"));
    // Reading with the link given to the state proves that the sheet saved under that same key.
    EXPECT_EQ(QCoro::waitFor(store->read(link)),
              OpenVpnCredentials(QStringLiteral("dave"), QStringLiteral("pw")));
}

}  // namespace
}  // namespace harlix
