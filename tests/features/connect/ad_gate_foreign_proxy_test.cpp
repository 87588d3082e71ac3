// The gate's warning about another program's local proxy, read from the desktop's real proxy
// settings (GSettings, keyfile backend) that the gsettings program writes as that program would.
#include "features/connect/ad_gate_controller.h"

#include "core/l10n/strings.h"
#include "core/system_proxy/windows_system_proxy.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace harlix {
namespace {

using test::await;

// GLib picks its settings backend once per process: one keyfile folder for the whole program.
void desktopSession() {
    // Both statics are set up once, on the first call, in this order, since the second needs the
    // folder's path. The folder stays until the program ends, and the gsettings child processes
    // inherit the two variables and so write to the same keyfile.
    static test::TempDir dir("harlix-gate-gsettings");
    static const bool ready = [] {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        return true;
    }();
    (void)ready;
}

// A fatal assertion here leaves only this helper: the failure is recorded, but the calling test
// carries on. The wait also fails when the gsettings program cannot be started.
void gsettings(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), arguments);
    ASSERT_TRUE(p.waitForFinished(10000)) << arguments.join(u' ').toStdString();
    ASSERT_EQ(p.exitCode(), 0) << arguments.join(u' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
}

struct Notices final : GateNotices {
    std::vector<std::pair<QString, bool>> shown;
    void toast(QString text, bool error) override { shown.emplace_back(std::move(text), error); }
};

// The first fields describe the desktop and what a snapshot of it should say; proxyModeInUse and
// surface set up the gate; toasts is the outcome.
struct ProxyCase {
    std::string name;
    std::vector<QStringList> settings;  // gsettings set arguments, after a reset
    int flags;                          // what the settings amount to, in the snapshot's terms
    bool localProxy;
    bool proxyModeInUse;
    bool surface;
    size_t toasts;  // over two connects
};

TEST(AdGateForeignProxy, WarnsOnEachConnectWhileAnotherProgramsLocalProxyIsOn) {
    // Must come before anything in the process touches GSettings, because a backend chosen earlier
    // would not follow the variables.
    desktopSession();
    test::qtApp();
    const auto set = [](const char* schema, const char* key, const char* value) {
        return QStringList{QStringLiteral("set"), QString::fromUtf8(schema), QString::fromUtf8(key),
                           QString::fromUtf8(value)};
    };
    const QStringList manual = set("org.gnome.system.proxy", "mode", "manual");
    const ProxyCase cases[] = {
        {"an HTTP proxy on 127.0.0.1, full tunnel",
         {manual, set("org.gnome.system.proxy.http", "host", "127.0.0.1"),
          set("org.gnome.system.proxy.http", "port", "8080")},
         3,
         true,
         false,
         true,
         2},
        {"a SOCKS proxy on localhost",
         {manual, set("org.gnome.system.proxy.socks", "host", "localhost"),
          set("org.gnome.system.proxy.socks", "port", "1080")},
         3,
         true,
         false,
         true,
         2},
        {"a proxy on another machine",
         {manual, set("org.gnome.system.proxy.http", "host", "10.1.2.3"),
          set("org.gnome.system.proxy.http", "port", "3128")},
         3,
         false,
         false,
         true,
         0},
        {"a local proxy switched off",
         {set("org.gnome.system.proxy", "mode", "none"),
          set("org.gnome.system.proxy.http", "host", "127.0.0.1"),
          set("org.gnome.system.proxy.http", "port", "8080")},
         1,
         false,
         false,
         true,
         0},
        {"a local proxy while proxy mode is in use",
         {manual, set("org.gnome.system.proxy.http", "host", "127.0.0.1"),
          set("org.gnome.system.proxy.http", "port", "8080")},
         3,
         true,
         true,
         true,
         0},
        {"a local proxy before the root view is up",
         {manual, set("org.gnome.system.proxy.http", "host", "127.0.0.1"),
          set("org.gnome.system.proxy.http", "port", "8080")},
         3,
         true,
         false,
         false,
         0},
    };
    const QString text = Strings(QLocale(QLocale::English)).t(u"otherProxyOn");
    // The expected text comes from the same table the gate uses, so it must be shown to be
    // non-empty, or a missing string would match a blank warning.
    ASSERT_FALSE(text.isEmpty());
    for (const ProxyCase& c : cases) {
        // The settings live on in the shared folder, so without a reset a host or port from the
        // previous case would leak into this one.
        gsettings({QStringLiteral("reset-recursively"), QStringLiteral("org.gnome.system.proxy")});
        for (const QStringList& s : c.settings) gsettings(s);
        // This process hears of the other program's write through a file monitor.
        WindowsSystemProxy reader;
        std::optional<Json> snapshot;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            // The file monitor reports through the event loop, so without this call the reader
            // could keep seeing the old settings until the deadline.
            QCoreApplication::processEvents();
            snapshot = await(reader.capture());
            // Both values are needed: isLocalProxy is false right after the reset and also for a
            // proxy on another machine, so only flags tells that the latter's settings have
            // arrived.
            if (snapshot && WindowsSystemProxy::isLocalProxy(*snapshot) == c.localProxy &&
                snapshot->value("flags", 0) == c.flags)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        ASSERT_TRUE(snapshot) << c.name;
        ASSERT_EQ(WindowsSystemProxy::isLocalProxy(*snapshot), c.localProxy)
            << c.name << ": " << snapshot->dump();

        auto notices = std::make_shared<Notices>();
        int dials = 0;
        AdGateParts parts;
        // Always disconnected, so the gate has nothing to stop and each request goes straight to
        // the dial.
        parts.status = [] { return VpnState::disconnected; };
        parts.activeUri = [] { return std::optional<QString>(); };
        parts.connect = [&dials](ConfigEntry, bool) -> QCoro::Task<bool> {
            ++dials;
            co_return true;
        };
        parts.disconnect = []() -> QCoro::Task<void> { co_return; };
        // c is captured by reference, which holds because the gate is created and used within one
        // round of the loop.
        parts.proxyModeInUse = [&c] { return c.proxyModeInUse; };
        parts.systemProxy = std::make_shared<WindowsSystemProxy>();
        // A null surface stands for the time before the root view exists: the warning has nowhere
        // to go, and the dial must still happen.
        parts.notices = [&c, notices]() -> std::shared_ptr<GateNotices> {
            return c.surface ? notices : nullptr;
        };
        parts.strings = [] { return Strings(QLocale(QLocale::English)); };
        auto gate = AdGateController::create(std::move(parts));
        const ConfigEntry e{QStringLiteral("A"), QStringLiteral("vless://id@a.example:443#A")};
        await(gate->connectWithAds(e, false));
        // The same entry is dialled again to show that the warning belongs to each connect and is
        // not used up by the first: two connects, two toasts.
        await(gate->connectWithAds(e, false));
        // Two dials are expected in every case, so the warning informs the user but does not hold
        // up the connection.
        EXPECT_EQ(dials, 2) << c.name;
        ASSERT_EQ(notices->shown.size(), c.toasts) << c.name;
        for (const auto& [shownText, error] : notices->shown) {
            EXPECT_EQ(shownText, text) << c.name;
            EXPECT_TRUE(error) << c.name;
        }
    }
}

}  // namespace
}  // namespace harlix
