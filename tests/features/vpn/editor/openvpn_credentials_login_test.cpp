// Credentials typed into the credentials sheet, kept by the real store, then resolved and handed
// to the full-tunnel core, which logs in to a real OpenVPN server that checks them.
#include <QPointer>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_storage.h"
#include "core/win_store.h"
#include "design/motion.h"
#include "features/vpn/editor/credentials_form_state.h"
#include "features/vpn/editor/openvpn_credentials_sheet.h"
#include "platform/data_protection.h"
#include "platform/pipe_connector.h"
#include "support/control_ports.h"
#include "support/openvpn_auth_server.h"
#include "support/qt_app.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/no_platform.h"
#include "vpn_core/runtime/openvpn_credential_store.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

// Follows a username and password from the sheet to the server's verdict. saveThroughSheet stores
// the pair under a share link; connectWith resolves the same link, starts the core and waits for a
// status that ends the attempt. Statuses arrive through one subscription into `seen`, which has to
// be emptied before each attempt. The server, service and core are shared by all rows while each
// row has its own Store, so one tunnel must be down before the next row starts.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::QuickScene;
using test::spinUntil;

// An empty item is enough: the sheet only needs an item that sits in a window.
const QByteArray kScene = "import QtQuick\nItem {}\n";

// The app's store in a folder of its own.
struct Store {
    // The factory captures the folder name by value and so does not depend on this constructor's
    // local string.
    explicit Store(const std::filesystem::path& folder) {
        const QString dir = QString::fromStdString(folder.string());
        storage = std::make_shared<AppStorage>([dir] {
            return std::make_unique<WinStore>(dir + "/store.dat",
                                              std::make_shared<UserKeyProtection>(dir + "/data.key"));
        });
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
    }
    // Lets the store settle while both members are still alive; the test covers a storage that
    // never opened one.
    ~Store() {
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
};

class CredentialsLogin : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Motion::setAppMedia(MotionMedia{true});
        server = std::make_unique<test::OpenVpnAuthServer>("alice", "correct horse");
        // Skipping returns from SetUp at once and leaves `core` null, but TearDown still runs.
        if (!server->available()) GTEST_SKIP() << "no OpenVPN server: " << server->whyNot();
        ASSERT_TRUE(folders.startService()) << test::readText(folders.serviceOutput());
        // Service control and elevation are test objects here, so the service must already be
        // running through startService above.
        WindowsTunnelService::Platform platform{
            std::make_shared<UnixPipeConnector>(QString::fromStdString(folders.pipePath())),
            std::make_shared<test::NoServiceControl>(), std::make_shared<test::NoElevation>(),
            QString::fromStdString(folders.root().string()), QProcessEnvironment()};
        TunnelServiceLimits limits;
        limits.otherReply = 5000ms;
        limits.helloPause = 50ms;
        limits.helloTries = 2;
        client = std::make_shared<WindowsTunnelService>(std::move(platform), limits);
        QProcessEnvironment environment;
        // The environment starts empty and gets this one variable, which points below the test's
        // root and not at the user's own folder.
        environment.insert(QStringLiteral("LOCALAPPDATA"),
                           QString::fromStdString((folders.root() / "local").string()));
        DesktopVpnCorePeriods periods;
        // Half of the 40 s that connectWith waits, so the core can report its own timeout before
        // the test gives up.
        periods.connectLimit = 20000ms;
        periods.stopLimit = 5000ms;
        core = std::make_unique<DesktopVpnCore>(client, environment, periods);
        // The callback writes to this fixture, which is why TearDown cancels it before destroying
        // the core.
        subscription = core->status().listen(&context, [this](const VpnStatus& e) { seen.push_back(e); });
    }
    void TearDown() override {
        // False when SetUp ended early, in which case there is nothing to stop.
        if (core) {
            test::await(core->stop());
            // The condition is never true, so this just runs the event loop for 100 ms and lets
            // late events arrive.
            spinUntil([] { return false; }, 100ms);
        }
        subscription.cancel();
        core.reset();
        server.reset();
        Motion::setAppMedia(std::nullopt);
    }

    // Opens the sheet for `link`, types the pair over what it pre-filled and presses Save.
    bool saveThroughSheet(Store& store, const QString& link, const QString& user, const QString& password) {
        QuickScene scene(kScene, QSize(420, 800));
        // The task is kept and not awaited yet: it finishes only when the sheet closes, and that
        // takes the button press below.
        QCoro::Task<bool> shown =
            OpenVpnCredentialsSheet::show(QPointer<QQuickItem>(scene.root()), store.credentials, link,
                                          Strings(QLocale(QStringLiteral("en"))));
        const auto find = [&](const char* name) {
            return scene.window()->contentItem()->findChild<QQuickItem*>(QLatin1String(name));
        };
        QQuickItem* sheet = nullptr;
        // The condition also assigns `sheet`. The function returns bool, so it cannot use ASSERT
        // and has to leave by hand after a failed EXPECT.
        EXPECT_TRUE(spinUntil([&] { return (sheet = find("credentialsSheet")) != nullptr; }));
        if (!sheet) return false;
        auto* form = sheet->property("form").value<CredentialsFormState*>();
        EXPECT_NE(form, nullptr);
        if (!form) return false;
        form->setUser(user);
        form->setPassword(password);
        QMetaObject::invokeMethod(find("saveButton"), "clicked");
        return QCoro::waitFor(std::move(shown));
    }

    // What the controller does with a link: the store's pair (else the profile's own) and the
    // profile text, handed to the core; then the first state that ends the attempt.
    std::optional<VpnStatus> connectWith(Store& store, const QString& link) {
        // The link carries the whole profile, so the text is recovered from it and not passed
        // separately.
        const std::optional<QString> text = OpenVpnProfile::decodeShareUri(link);
        EXPECT_TRUE(text);
        if (!text) return std::nullopt;
        const std::optional<OpenVpnCredentials> auth =
            QCoro::waitFor(store.credentials->resolve(link, OpenVpnProfile::parse(*text)));
        EXPECT_TRUE(auth);
        test::await(core->start(OpenVpnProfile::normalizeAuth(*text), VpnEngine::openvpn, auth));
        // Returns the first ending status in `seen`, so one left from an earlier row would match
        // at once. The pointer holds only until the vector grows, hence the copy returned below.
        const auto ended = [&]() -> const VpnStatus* {
            for (const VpnStatus& e : seen)
                if (e.state == VpnState::connected || e.state == VpnState::error) return &e;
            return nullptr;
        };
        if (!spinUntil([&] { return ended() != nullptr; }, 40s)) return std::nullopt;
        return *ended();
    }

    // Failure text: each status as its number with the message in brackets, so state 2 without a
    // message reads "2() ", then the service's output.
    std::string trace() const {
        std::string states;
        for (const VpnStatus& e : seen)
            states += std::to_string(static_cast<int>(e.state)) + "(" +
                      e.message.value_or(QString()).toStdString() + ") ";
        return states + "\n--- service:\n" + test::readText(folders.serviceOutput());
    }

    test::TempDir dir{"harlix-creds-login"};
    std::unique_ptr<test::OpenVpnAuthServer> server;
    // Declared before `folders`, so the hold on the ports is released after the folders are gone.
    test::ControlPortsHold ports;
    test::TunnelServiceFolders folders;
    std::shared_ptr<WindowsTunnelService> client;
    std::unique_ptr<DesktopVpnCore> core;
    QObject context;
    Broadcast<VpnStatus>::Subscription subscription;
    std::vector<VpnStatus> seen;
};

TEST_F(CredentialsLogin, WhatTheSheetSavesIsWhatTheServerSees) {
    struct Case {
        const char* name;
        std::optional<QString> inlinePassword;  // a pair written into the profile itself
        QString typedPassword;
        VpnState outcome;
        QString message;
    };
    // The server accepts alice with "correct horse". The wrong passwords are near misses, one
    // letter short or with a capital C. In the last two rows the profile and the sheet disagree,
    // so the outcome shows which pair was used.
    const Case cases[] = {
        {"the right pair logs in", std::nullopt, QStringLiteral("correct horse"), VpnState::connected, {}},
        {"a wrong password is refused", std::nullopt, QStringLiteral("correct hors"), VpnState::error,
         QStringLiteral("openVpnAuthFailed")},
        {"the saved pair wins over a wrong one in the profile",
         QStringLiteral("stale"),
         QStringLiteral("correct horse"),
         VpnState::connected,
         {}},
        {"a wrong saved pair wins over the right one in the profile", QStringLiteral("correct horse"),
         QStringLiteral("Correct horse"), VpnState::error, QStringLiteral("openVpnAuthFailed")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per row. The first two rows use the same kind of link, and in a shared store
        // the second could find the first one's pair.
        Store store(dir / std::to_string(n++));
        QString profile = QString::fromStdString(server->clientProfile());
        if (c.inlinePassword)
            profile = OpenVpnProfile::withInlineAuth(profile, QStringLiteral("alice"), *c.inlinePassword);
        const QString link = OpenVpnProfile::toShareUri(profile, QStringLiteral("Office"));
        ASSERT_TRUE(saveThroughSheet(store, link, QStringLiteral("alice"), c.typedPassword));

        // Without this, connectWith would return the previous row's outcome.
        seen.clear();
        const std::optional<VpnStatus> ended = connectWith(store, link);
        ASSERT_TRUE(ended) << trace();
        EXPECT_EQ(ended->state, c.outcome) << trace();
        if (c.outcome == VpnState::error) {
            EXPECT_EQ(ended->message.value_or(QString()), c.message) << trace();
        }
        // Down before the next row logs in again.
        test::await(core->stop());
        ASSERT_TRUE(spinUntil(
            [&] {
                // No answer from the service counts as not down yet, so the wait goes on for up to
                // 10 s.
                const std::optional<ServiceStatus> status = test::await(client->status());
                return status && !status->running;
            },
            10s))
            << trace();
    }
}

}  // namespace
}  // namespace harlix
