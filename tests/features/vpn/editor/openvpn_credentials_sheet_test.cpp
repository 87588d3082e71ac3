// The credentials sheet over the real credential store in a temporary folder: what it pre-fills,
// what each button leaves in the store, the errors under the fields, and a store that cannot be
// written.
#include <QAccessible>
#include <QPointer>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/app_storage.h"
#include "core/win_store.h"
#include "design/motion.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/editor/credentials_form_state.h"
#include "features/vpn/editor/openvpn_credentials_sheet.h"
#include "platform/data_protection.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

// Opens the sheet over an empty scene, acts on it and compares the returned bool and the store's
// content with what is expected. SheetRun ties this together: it starts the sheet, finds its form
// object, presses its buttons and hands over the result. Text is set through CredentialsFormState
// and not by key strokes, while the checks mostly read the controls on screen. The result can be
// awaited only after something has closed the sheet, and the store is read after that, under the
// link the sheet was opened with.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using test::QuickScene;
using test::spinUntil;

// The link is the key in the store, so writing, showing and reading must all use the one made here
// from the same fixture.
QString linkOf(const char* fixture) {
    return OpenVpnProfile::toShareUri(QString::fromStdString(test::fixtureText(fixture)),
                                      QStringLiteral("Office"));
}

// The app's store in `folder`, whose data file may be made impossible to write.
struct Store {
    // The path is captured by value for the factory, which can outlive the local string.
    explicit Store(const std::filesystem::path& folder) {
        const QString dir = QString::fromStdString(folder.string());
        storage = std::make_shared<AppStorage>([dir] {
            return std::make_unique<WinStore>(dir + "/store.dat",
                                              std::make_shared<UserKeyProtection>(dir + "/data.key"));
        });
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
    }
    // Runs before the members are destroyed, so the store settles while it is still alive; there
    // may be none if it was never opened.
    ~Store() {
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }
    // Blocks until the store answers; an empty optional means that nothing is kept under the link.
    std::optional<OpenVpnCredentials> read(const QString& link) {
        return QCoro::waitFor(credentials->read(link));
    }

    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
};

// One run of the sheet: opened over a scene, driven through its form and buttons, then awaited.
class SheetRun {
public:
    // task_ is the first member, so the sheet starts before scene_ is bound; the initialiser
    // therefore uses the parameter. The wait comes in the body, where find can use scene_. If the
    // sheet never appears both pointers stay null, which is why tests check form() first.
    SheetRun(QuickScene& scene, Store& store, const QString& link)
        : task_(OpenVpnCredentialsSheet::show(QPointer<QQuickItem>(scene.root()), store.credentials, link,
                                              Strings(QLocale(QStringLiteral("en"))))),
          scene_(scene) {
        spinUntil([&] { return (sheet_ = find("credentialsSheet")) != nullptr; });
        if (sheet_) form_ = sheet_->property("form").value<CredentialsFormState*>();
    }

    // Searches from the window's content item, because the sheet is not a child of the scene's
    // root. Gives null when there is no such item.
    QQuickItem* find(const char* name) const {
        return scene_.window()->contentItem()->findChild<QQuickItem*>(QLatin1String(name));
    }
    CredentialsFormState* form() const { return form_; }
    // An item that does not exist counts as not shown, the same as a hidden one.
    bool shown(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Raises the button's signal directly, so this does not prove that a pointer could reach the
    // button.
    void press(const char* button) { QMetaObject::invokeMethod(find(button), "clicked"); }
    // Looks the sheet up again, since sheet_ would still hold its old address after the sheet is
    // gone.
    bool open() const { return find("credentialsSheet") != nullptr; }
    // The sheet dismissed by a tap above it.
    void dismiss() { QTest::mouseClick(scene_.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }
    // Moves the task out, so it can be called once per run, and only after an action that closes
    // the sheet, or the wait has no end.
    bool result() { return QCoro::waitFor(std::move(task_)); }

private:
    QCoro::Task<bool> task_;
    QuickScene& scene_;
    // This and form_ point to objects that SheetRun does not own; use them only while the sheet is
    // open.
    QQuickItem* sheet_ = nullptr;
    CredentialsFormState* form_ = nullptr;
};

const QByteArray kScene = "import QtQuick\nItem {}\n";

class CredentialsSheet : public ::testing::Test {
protected:
    // A static setting that outlasts the fixture, so TearDown clears it for the tests that follow.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
    test::TempDir dir{"harlix-creds-sheet"};
};

TEST_F(CredentialsSheet, PrefillsButtonsAndWhatTheStoreKeeps) {
    enum class Press { save, clear, cancel, dismiss };
    struct Case {
        const char* name;
        const char* fixture;
        std::optional<OpenVpnCredentials> stored;  // in the store before the sheet opens
        // An empty optional leaves the pre-filled text alone, whereas an empty string replaces it
        // with nothing.
        std::optional<QString> user, password;     // typed into the fields
        Press press;
        QString initialUser, initialPassword;
        bool clearOffered;
        bool result;
        // Empty when the store must hold no pair at the end.
        std::optional<OpenVpnCredentials> after;
    };
    const OpenVpnCredentials bob(QStringLiteral("bob"), QStringLiteral("hunter2"));
    const std::optional<OpenVpnProfile> inlineProfile =
        OpenVpnProfile::parse(QString::fromStdString(test::fixtureText("openvpn/inline_auth.ovpn")));
    // Taken from the fixture through the store's own helper, so the expected pre-fill follows the
    // profile; the assertion below pins the user.
    const OpenVpnCredentials alice = *OpenVpnCredentialStore::inlineOf(inlineProfile);
    ASSERT_EQ(alice.user(), QStringLiteral("alice"));
    // Save is the one action that gives true; clear gives false although it changes the store. The
    // cancel and dismiss rows type eve and x over bob's pair, so text that slipped through would
    // show up in the store. In the inline row nothing is typed, yet alice's pair ends up stored
    // because Save keeps the pre-filled text.
    const Case cases[] = {
        {"nothing known: empty fields, save stores what was typed", "openvpn/userpass_tcp.ovpn", std::nullopt,
         QStringLiteral("carol"), QStringLiteral("pa ss"), Press::save, "", "", false, true,
         OpenVpnCredentials(QStringLiteral("carol"), QStringLiteral("pa ss"))},
        {"inline only: pre-filled, no clear, save stores them", "openvpn/inline_auth.ovpn", std::nullopt,
         std::nullopt, std::nullopt, Press::save, alice.user(), alice.password(), false, true, alice},
        {"stored wins over inline and is offered to clear", "openvpn/inline_auth.ovpn", bob, std::nullopt,
         std::nullopt, Press::clear, "bob", "hunter2", true, false, std::nullopt},
        {"cancel leaves the store", "openvpn/userpass_tcp.ovpn", bob, QStringLiteral("eve"),
         QStringLiteral("x"), Press::cancel, "bob", "hunter2", true, false, bob},
        {"dismissed leaves the store", "openvpn/userpass_tcp.ovpn", bob, QStringLiteral("eve"),
         QStringLiteral("x"), Press::dismiss, "bob", "hunter2", true, false, bob},
        {"blanks only as user are stored unchanged, empty password too", "openvpn/userpass_tcp.ovpn",
         std::nullopt, QStringLiteral("  "), QString(), Press::save, "", "", false, true,
         OpenVpnCredentials(QStringLiteral("  "), QString())},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own folder, "0", "1" and so on, because several rows share a link and
        // would otherwise see each other's pair.
        Store store(dir / std::to_string(n++));
        const QString link = linkOf(c.fixture);
        if (c.stored) {
            // Has to be finished before the sheet opens, since the pre-fill comes from what the
            // store holds then.
            ASSERT_TRUE(QCoro::waitFor(store.credentials->write(link, *c.stored)));
        }
        QuickScene scene(kScene, QSize(420, 800));
        // Declared after the scene it refers to, so it is destroyed first.
        SheetRun run(scene, store, link);
        ASSERT_NE(run.form(), nullptr);
        // Read from the controls and before anything is typed, so this checks the pre-fill as the
        // user sees it.
        EXPECT_EQ(run.find("userField")->property("text").toString(), c.initialUser);
        EXPECT_EQ(run.find("passwordEdit")->property("text").toString(), c.initialPassword);
        // Offered for a stored pair only: a pair that comes just from the profile leaves nothing
        // in the store to clear.
        EXPECT_EQ(run.shown("clearButton"), c.clearOffered);
        if (c.user) run.form()->setUser(*c.user);
        if (c.password) run.form()->setPassword(*c.password);
        switch (c.press) {
            case Press::save:
                run.press("saveButton");
                break;
            case Press::clear:
                run.press("clearButton");
                break;
            case Press::cancel:
                run.press("cancelButton");
                break;
            case Press::dismiss:
                run.dismiss();
                break;
        }
        // Awaited before the store is read, so the sheet has finished its work by then.
        EXPECT_EQ(run.result(), c.result);
        EXPECT_EQ(store.read(link), c.after);
    }
}

// The password field is hidden until the eye is pressed; the done key saves like the button.
TEST_F(CredentialsSheet, HiddenPasswordAndTheDoneKey) {
    Store store(dir / "s");
    const QString link = linkOf("openvpn/userpass_tcp.ovpn");
    QuickScene scene(kScene, QSize(420, 800));
    SheetRun run(scene, store, link);
    ASSERT_NE(run.form(), nullptr);
    QQuickItem* field = run.find("passwordEdit");
    const int password = 2;  // TextInput.Password
    EXPECT_EQ(field->property("echoMode").toInt(), password);
    run.press("passwordEye");
    // 0 is TextInput.Normal, the plain text mode.
    EXPECT_EQ(field->property("echoMode").toInt(), 0);
    run.press("passwordEye");
    EXPECT_EQ(field->property("echoMode").toInt(), password);
    run.form()->setUser(QStringLiteral("dave"));
    run.form()->setPassword(QStringLiteral("pw-secret"));
    // Lets the scene take up the new text before the accessibility checks, which might otherwise
    // look at an empty field.
    scene.frame();
    // What a screen reader is told of the hidden field: its role, its name, never the password.
    QAccessible::setActive(true);
    // A separate item speaks for the password to screen readers, while the edit control itself
    // stays hidden from them.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(run.find("passwordAccessible"));
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::EditableText);
    EXPECT_TRUE(a11y->state().passwordEdit);
    // Qt 6.4 tells no name for a password edit; the user field's label is its name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(run.find("userField"))->text(QAccessible::Name),
              QStringLiteral("Username"));
    // Shown or hidden on screen, the password is never in what is told.
    for (bool obscure : {true, false}) {
        // Toggled through the form this time, so the checks below run once with the password
        // hidden and once with it readable on screen.
        run.form()->setObscure(obscure);
        scene.frame();
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            EXPECT_FALSE(a11y->text(t).contains(QStringLiteral("pw-secret"))) << int(t);
        // Having no text interface is fine. If there is one, its whole content is read, as a
        // screen reader could ask for it.
        if (QAccessibleTextInterface* text = a11y->textInterface()) {
            EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("pw-secret")));
        }
        // The field itself is kept out of the tree.
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(field);
        // Any one of these is enough: no interface, marked invisible, no parent to compare with,
        // or not listed among the parent's children, where indexOfChild gives -1.
        EXPECT_TRUE(!own || own->state().invisible || !a11y->parent() ||
                    a11y->parent()->indexOfChild(own) < 0);
    }
    run.form()->setPassword(QStringLiteral("pw"));
    // TextInput emits this signal on Return or Enter. The password was changed just before, so
    // finding "pw" in the store shows that the latest text was saved.
    QMetaObject::invokeMethod(field, "accepted");
    EXPECT_TRUE(run.result());
    EXPECT_EQ(store.read(link), OpenVpnCredentials(QStringLiteral("dave"), QStringLiteral("pw")));
}

// Errors stand under the fields only after a failed save, follow the text from then on, and keep
// the sheet open with nothing stored.
TEST_F(CredentialsSheet, ErrorsAfterAFailedSave) {
    struct Case {
        const char* name;
        QString user, password;
        const char* userError;  // text key, or null for none
        const char* passError;
    };
    // The second row breaks both fields at once, so each error must show by itself. The third has
    // an empty password and expects no error for it. In the last row the text `</auth-user-pass>`
    // would end the inline block of an OpenVPN profile, and it is reported with the same message
    // as a line break.
    const Case cases[] = {
        {"empty user", "", "pw", "ovpnCredsUserRequired", nullptr},
        {"empty user and a line feed in the password", "", "a\nb", "ovpnCredsUserRequired",
         "ovpnCredsNewline"},
        {"carriage return in the user", "u\r", "", "ovpnCredsNewline", nullptr},
        {"closing tag in the password", "u", "x</auth-user-pass>", nullptr, "ovpnCredsNewline"},
    };
    const Strings en(QLocale(QStringLiteral("en")));
    // A null key stands for no error and becomes the empty string, so en.t is not called with
    // null.
    const auto text = [&](const char* key) { return key ? en.t(key) : QString(); };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store(dir / ("e" + std::to_string(n++)));
        const QString link = linkOf("openvpn/userpass_tcp.ovpn");
        QuickScene scene(kScene, QSize(420, 800));
        SheetRun run(scene, store, link);
        ASSERT_NE(run.form(), nullptr);
        run.form()->setUser(c.user);
        run.form()->setPassword(c.password);
        scene.frame();
        // The text is already wrong here, but nothing may be shown before the first Save.
        EXPECT_FALSE(run.shown("userError"));
        EXPECT_FALSE(run.shown("passError"));
        run.press("saveButton");
        scene.frame();
        // A refused save does not finish the sheet's task, so the same run can be corrected and
        // saved further down.
        EXPECT_TRUE(run.open());
        EXPECT_EQ(run.shown("userError"), c.userError != nullptr);
        EXPECT_EQ(run.shown("passError"), c.passError != nullptr);
        // Compared for hidden labels too: where no error is expected the text itself must be
        // empty.
        EXPECT_EQ(run.find("userError")->property("text").toString(), text(c.userError));
        EXPECT_EQ(run.find("passError")->property("text").toString(), text(c.passError));
        // Fixed text clears the errors while typing, and Save then goes through.
        run.form()->setUser(QStringLiteral("fixed"));
        run.form()->setPassword(QStringLiteral("fixed"));
        scene.frame();
        EXPECT_FALSE(run.shown("userError"));
        EXPECT_FALSE(run.shown("passError"));
        // This press completes the task that the first one left pending, so result() is still
        // called just once.
        run.press("saveButton");
        EXPECT_TRUE(run.result());
        EXPECT_EQ(store.read(link), OpenVpnCredentials(QStringLiteral("fixed"), QStringLiteral("fixed")));
    }
}

// A store whose data file cannot be written: Save gives false, and the log says so without the
// values.
TEST_F(CredentialsSheet, UnwritableStoreGivesFalseAndLogsNoValues) {
    // A regular file stands where a folder is needed, so "blocker/inner" cannot be created and the
    // store has nowhere to write.
    const std::filesystem::path blocker = dir / "blocker";
    // The temporary stream is closed at the end of this statement, so the file is there before the
    // store is made.
    std::ofstream(blocker) << "a file where the store's folder should be";
    Store store(blocker / "inner");
    // The buffer is shared within the process; lines from earlier tests could otherwise satisfy or
    // spoil the searches below.
    LogBuffer::current()->clear();
    const QString link = linkOf("openvpn/userpass_tcp.ovpn");
    QuickScene scene(kScene, QSize(420, 800));
    SheetRun run(scene, store, link);
    ASSERT_NE(run.form(), nullptr);
    run.form()->setUser(QStringLiteral("frank-the-user"));
    // Long, unusual values, so a match in the log could not be a coincidence.
    run.form()->setPassword(QStringLiteral("SECRET-pw-123"));
    run.press("saveButton");
    // Unlike a validation error, a failed write does end the sheet, with false.
    EXPECT_FALSE(run.result());
    QString logged;
    // Flushed first so that state() includes the latest entries; a line still waiting would be
    // missed by the searches.
    LogBuffer::current()->flushNow();
    for (const LogEntry& e : *LogBuffer::current()->state()) logged += e.text + "\n";
    // Also proves that the log was really captured, without which the two checks for absent values
    // would mean nothing.
    EXPECT_TRUE(logged.contains(QStringLiteral("could not be saved"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("SECRET-pw-123")));
    EXPECT_FALSE(logged.contains(QStringLiteral("frank-the-user")));
}

// Without a window there is nothing to show the sheet in: false at once.
TEST_F(CredentialsSheet, NoWindowGivesFalse) {
    // Called here directly because this test builds no QuickScene, and an item needs the
    // application to exist.
    test::guiApp();
    Store store(dir / "w");
    // Has no parent and was never put in a window. It lives on the stack until the awaited call
    // has returned, so the QPointer stays valid throughout.
    QQuickItem orphan;
    EXPECT_FALSE(QCoro::waitFor(OpenVpnCredentialsSheet::show(
        QPointer<QQuickItem>(&orphan), store.credentials, linkOf("openvpn/userpass_tcp.ovpn"),
        Strings(QLocale(QStringLiteral("en"))))));
}

}  // namespace
}  // namespace harlix
