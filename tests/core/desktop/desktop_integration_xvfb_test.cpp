// The desktop integration with the real window layer and tray icon on a real X server (Xvfb, no
// window manager): the window's size and place at start, the close button, the instance channel,
// the tray's menu following the connection, and the quit ending through the exit handed in.
#include "core/desktop/desktop_integration.h"

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/providers.h"
#include "core/state/app_activity.h"
#include "features/connect/ad_gate_provider.h"
#include "features/connect/selected_connect.h"
#include "features/links/instance_client.h"
#include "features/links/instance_server.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller.h"
#include "features/vpn/vpn_controller_provider.h"
#include "support/mesa_gl.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QQuickView>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::spinUntil;

// A tunnel core whose state the test says; a stop goes down a moment later, as an engine does.
class SaidCore final : public VpnCore {
public:
    // Publishes a status without an error. A changing down total makes statuses that differ in
    // nothing else, which the tray test uses to send 200 of them.
    void say(VpnState state, std::int64_t down = 0) {
        VpnStats stats;
        stats.downTotal = down;
        publish(VpnStatus{state, stats, std::nullopt});
    }
    // The coroutine ends before the state changes; "connected" follows from a timer and needs a
    // running event loop. Callers therefore have to wait for the status, not for the return.
    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override {
        QTimer::singleShot(2ms, [this] { say(VpnState::connected); });
        co_return;
    }
    // The stop is counted at the call, while the status goes down 5 ms later, so a test can tell a
    // requested stop from a finished one.
    QCoro::Task<void> stop() override {
        ++stops;
        QTimer::singleShot(5ms, [this] { say(VpnState::disconnected); });
        co_return;
    }
    // Whoever asks a fresh core finds no tunnel left over from before.
    QCoro::Task<VpnState> query() override { co_return VpnState::disconnected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        return nullptr;
    }
    int stops = 0;
};

// Where the X server shows a window: "WxH+X+Y" from xwininfo, or why not.
std::string onScreen(const std::string& display, WId window) {
    // The display goes in through env and so applies to the child process alone. The window id is
    // passed as a decimal number.
    const test::RunResult r = test::runProgram(
        {"env", "DISPLAY=" + display, "xwininfo", "-id", std::to_string(static_cast<unsigned long>(window))});
    std::smatch m;
    auto field = [&](const char* name) {
        // The optional minus sign is for windows that begin left of or above the screen: a top of
        // -20 ends the result with "+-20". A field that is not found becomes "?", so the failed
        // comparison shows which one was missing.
        const std::regex re(std::string(name) + ":\\s+(-?\\d+)");
        return std::regex_search(r.output, m, re) ? m[1].str() : std::string("?");
    };
    return field("Width") + "x" + field("Height") + "+" + field("Absolute upper-left X") + "+" +
           field("Absolute upper-left Y");
}

// A window manager's close request: WM_DELETE_WINDOW from another X client.
void sendDeleteWindow(const std::string& display, WId window) {
    // Opens a connection of its own, so the request reaches the app through the X server like that
    // of any other client.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    auto atom = [&](const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet. The reply is
        // allocated by xcb and freed here; without a reply the atom is XCB_ATOM_NONE.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Tells the server that the data are 32-bit items, which is how data32 is filled below.
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server sends the event to the client that created the window,
    // here the app under test.
    xcb_send_event(c, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // A round trip, so that the server has sent the event on before this client goes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// The window that has the X server's input focus.
WId xFocus(const std::string& display) {
    // Asks the server itself and not Qt, as the two can differ for a moment. Without a reply the
    // result is 0, which is no window's id.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const WId focus = reply ? reply->focus : 0;
    std::free(reply);
    xcb_disconnect(c);
    return focus;
}

// The X platform on `display`, software rendering, and no session bus (so no D-Bus tray).
QApplication& xApp(const std::string& display) {
    // A process can have one QApplication, so it is made at the first call and kept to the end of
    // the program. Later calls return it whatever display they name; another display needs another
    // process.
    static QApplication* app = [&] {
        // The environment must be set before the application is constructed, since Qt picks its
        // platform plugin and display then.
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        test::holdMesaLoaded();
        // QApplication keeps references to argc and argv, so they must live as long as it does;
        // hence the statics.
        static int argc = 1;
        static char name[] = "harlix-test";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        // Otherwise hiding or closing the only window could end the event loop by itself, while
        // the tests expect the app to go on in the tray or to end through its own quit.
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

// Writes the menu as one line, so a single comparison covers order, keys, texts and enabled state.
// A disabled status entry, a separator and a quit entry give "|status:Harlix(off)|-|quit:Quit
// Harlix".
std::string labels(const std::vector<TrayEntry>& menu) {
    std::string out;
    for (const TrayEntry& e : menu) {
        if (e.separator) {
            out += "|-";
            continue;
        }
        out += "|" + e.key.toStdString() + ":" + e.label.toStdString() + (e.enabled ? "" : "(off)");
    }
    return out;
}

// The app's pieces over a store in a temporary folder and a core the test drives.
class Desktop {
public:
    // The three variables point into the folder before the body makes the store, so nothing is
    // read from or written to the user's own folders.
    explicit Desktop(const test::TempDir& dir)
        : appData_("APPDATA", (dir / "roaming").string()),
          config_("XDG_CONFIG_HOME", (dir / "config").string()),
          xdgData_("XDG_DATA_HOME", (dir / "xdg").string()) {
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        await(settings->loaded());
        await(settings->setRoutingMode(RoutingMode::global));  // no rule-set downloads
        credentials = std::make_shared<OpenVpnCredentialStore>(*storage);
        VpnControllerParts parts;
        parts.core = core;
        parts.storage = storage;
        parts.credentials = credentials;
        parts.settings = settings;
        parts.strings = [] { return Strings(QLocale(QLocale::English)); };
        parts.recordWgKeys = [](QString) -> QCoro::Task<void> { co_return; };
        vpn = VpnController::create(std::move(parts));
        await(vpn->resynced());
        AdGateParts gateParts;
        // The gate's functions own a share of the controller, so it stays alive for as long as
        // they can be called.
        gateParts.status = [v = vpn] { return v->state()->status; };
        gateParts.activeUri = [v = vpn] { return v->state()->activeUri; };
        gateParts.connect = [v = vpn](ConfigEntry e, bool persist) {
            return v->connect(std::move(e), persist, std::nullopt, false);
        };
        gateParts.connectBest = [v = vpn](std::vector<ConfigEntry> entries, QString remark, bool persist) {
            return v->connectBest(std::move(entries), std::move(remark), persist, false);
        };
        gateParts.disconnect = [v = vpn] { return v->disconnect(); };
        gateParts.freeRows = [] { return std::vector<PingedConfig>{}; };
        gateParts.strings = [] { return Strings(QLocale(QLocale::English)); };
        gate = AdGateController::create(std::move(gateParts));

        // The container hands out the objects made above, so the integration and the test look at
        // the same store, settings, controller and gate.
        container.override(appStorageProvider, [s = storage](ProviderRef&) { return s; });
        container.override(settingsProvider, [s = settings](ProviderRef&) { return s; });
        container.override(vpnControllerProvider, [v = vpn](ProviderRef&) { return v; });
        container.override(adGateProvider, [g = gate](ProviderRef&) { return g; });
    }
    ~Desktop() {
        // The gate goes first because its functions call the controller. The wait for the store
        // comes last, so that writes begun earlier are finished while the folder still exists.
        gate->dispose();
        vpn->dispose();
        if (storage->store()) await(storage->store()->settled());
    }

    // An integration over a fresh QQuickView and a real tray icon; exits are counted, not made.
    std::unique_ptr<DesktopIntegration> integration(bool trayAvailable = true,
                                                    std::chrono::milliseconds settingsWait = 3s,
                                                    bool withTray = true) {
        DesktopParts parts;
        parts.settingsWait = settingsWait;
        parts.window = std::make_unique<DesktopWindow>(std::make_unique<QQuickView>());
        if (withTray) parts.tray = std::make_unique<TrayIcon>();
        // Replaces the real end of the process, which would take the test program with it. The
        // count goes up before onExit runs. The lambda points to this Desktop, so the integration
        // must be destroyed first.
        parts.hardExit = [this] {
            ++exits;
            if (onExit) onExit();
        };
        parts.trayAvailable = [trayAvailable] { return trayAvailable; };
        return std::make_unique<DesktopIntegration>(std::move(parts));
    }

    std::shared_ptr<SaidCore> core = std::make_shared<SaidCore>();
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::shared_ptr<VpnController> vpn;
    std::shared_ptr<AdGateController> gate;
    ProviderContainer container;
    int exits = 0;
    std::function<void()> onExit;  // at the moment the process would end

private:
    test::ScopedEnv appData_;
    test::ScopedEnv config_;
    test::ScopedEnv xdgData_;
};

// One X server of 1366 x 728 for the tests of this program that need no other size.
class DesktopOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Made before the server, which is given this folder.
        dir = new test::TempDir("desktop-xvfb");
        x = new test::XvfbDisplay(*dir, "1366x728x24");
    }
    // The X server stays to the end of the program (Qt's windows are still on it); only its log
    // folder goes, which every test process would otherwise leave behind.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // display.
        ASSERT_TRUE(x->ok()) << "Xvfb did not start";
        xApp(x->display());  // before anything makes a plain QCoreApplication
        // The activity state is static and outlives each test. A test that ended with a hidden
        // window would otherwise hand its state to the next one.
        AppActivity::_set(true, true);
        desktop = std::make_unique<Desktop>(here);
    }

    // Runs init, and waits until the window is on screen with the X server's input focus.
    void start(DesktopIntegration& d) {
        // Exposure and focus arrive as events from the X server after init has returned, so the
        // event loop has to run until both are there.
        await(d.init(&desktop->container));
        ASSERT_TRUE(spinUntil([&] { return d.window()->window()->isExposed() && focused(d); }))
            << "the window did not come up with the focus";
    }
    // The window has the X server's input focus, and Qt knows it.
    bool focused(DesktopIntegration& d) const {
        return d.window()->isActive() && xFocus(x->display()) == d.window()->window()->winId();
    }

    static test::TempDir* dir;
    static test::XvfbDisplay* x;
    test::TempDir here{"desktop-case"};
    std::unique_ptr<Desktop> desktop;
};
test::TempDir* DesktopOnXvfb::dir = nullptr;
test::XvfbDisplay* DesktopOnXvfb::x = nullptr;

TEST_F(DesktopOnXvfb, InitShowsAFittedCentredFocusedWindowAndATrayBeforeAnyState) {
    std::unique_ptr<DesktopIntegration> d = desktop->integration();
    start(*d);
    // The left edge is (1366 - 1100) / 2 = 133 and the top (728 - 655) / 2 = 36.5, cut to 36.
    QWindow* w = d->window()->window();
    // 90 % of 728 is 655.2, floored; centred in 1366 x 728.
    EXPECT_EQ(onScreen(x->display(), w->winId()), "1100x655+133+36");
    EXPECT_EQ(w->title().toStdString(), "Harlix");
    EXPECT_EQ(w->minimumSize(), QSize(360, 640));
    EXPECT_TRUE(d->window()->preventClose());
    EXPECT_TRUE(AppActivity::listening());
    EXPECT_EQ(AppActivity::current().value(), (AppActivityState{true, true}));

    // Until attach the integration knows no connection, so the tooltip and the status line show
    // the bare name and the toggle is off.
    EXPECT_EQ(d->tray()->toolTip().toStdString(), "Harlix");
    EXPECT_EQ(
        labels(d->tray()->menu()),
        "|status:Harlix(off)|-|toggle_vpn:Connect(off)|-|show_hide:Show / Hide Harlix|-|quit:Quit Harlix");
    // Before attach the toggle does nothing, even when a click arrives.
    d->onTrayMenuItemClick(QStringLiteral("toggle_vpn"));
    EXPECT_EQ(desktop->vpn->state()->status, VpnState::disconnected);

    // A second init does nothing.
    const int builds = d->menuBuilds();
    // An init that ran again would build the menu again and raise the count.
    await(d->init(&desktop->container));
    EXPECT_EQ(d->menuBuilds(), builds);
}

TEST_F(DesktopOnXvfb, SettingsThatDoNotLoadInTimeLeaveTheLandscapeWindow) {
    // Portrait is stored so that the landscape window expected below can only come from settings
    // that were not read in time.
    await(desktop->settings->setWindowForm(WindowForm::portrait));
    // A second store over the same folder waits for the first one's lock, so its settings load
    // late; the window does not wait for them.
    auto late = std::make_shared<AppStorage>();
    auto lateSettings = SettingsController::create([late] { return late; });
    ProviderContainer container;
    container.override(appStorageProvider, [late](ProviderRef&) { return late; });
    container.override(settingsProvider, [lateSettings](ProviderRef&) { return lateSettings; });
    // The wait is cut from 3 s to 200 ms, so the test soon reaches the point where the window
    // opens without its settings.
    std::unique_ptr<DesktopIntegration> d = desktop->integration(true, 200ms);
    await(d->init(&container));
    EXPECT_FALSE(lateSettings->isLoaded());
    ASSERT_TRUE(spinUntil([&] { return d->window()->window()->isExposed(); }));
    EXPECT_EQ(onScreen(x->display(), d->window()->window()->winId()), "1100x655+133+36");
    // The stored form applies once asked for.
    await(d->applyWindowForm(WindowForm::portrait));
    EXPECT_TRUE(spinUntil(
        [&] { return onScreen(x->display(), d->window()->window()->winId()) == "360x655+503+36"; }));
    // Lets the late load finish while the objects it works on still exist.
    await(lateSettings->loaded());
}

TEST_F(DesktopOnXvfb, ApplyWindowFormLeavesMaximisedAndFullScreenAndRefits) {
    std::unique_ptr<DesktopIntegration> d = desktop->integration();
    struct Case {
        const char* name;
        std::function<void(QWindow*)> before;
        WindowForm form;
        const char* expected;
    };
    // All cases use one window, and each expects a shape other than the one before: landscape
    // after init, then portrait, landscape, portrait. A call that did nothing would therefore fail
    // in every case.
    const std::vector<Case> cases = {
        {"portrait from a plain window", [](QWindow*) {}, WindowForm::portrait, "360x655+503+36"},
        {"landscape from maximised", [](QWindow* w) { w->showMaximized(); }, WindowForm::landscape,
         "1100x655+133+36"},
        {"portrait from full screen", [](QWindow* w) { w->showFullScreen(); }, WindowForm::portrait,
         "360x655+503+36"},
    };
    // Before init it does nothing.
    await(d->applyWindowForm(WindowForm::portrait));
    EXPECT_FALSE(d->window()->isVisible());
    start(*d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWindow* w = d->window()->window();
        c.before(w);
        // Lets the change to maximised or full screen take effect before the form is applied, so
        // there is a state to leave.
        QCoreApplication::processEvents();
        await(d->applyWindowForm(c.form));
        EXPECT_FALSE(d->window()->isMaximised());
        EXPECT_FALSE(d->window()->isFullScreen());
        EXPECT_TRUE(spinUntil([&] { return onScreen(x->display(), w->winId()) == c.expected; }))
            << onScreen(x->display(), w->winId());
    }
}

TEST_F(DesktopOnXvfb, TheCloseButtonQuitsWhileDisconnectedAndElseKeepsTheApp) {
    struct Case {
        const char* name;
        bool attach;
        std::optional<VpnState> status;  // none: left disconnected
        bool trayAvailable;
        const char* expected;  // "quit", "hidden", "minimised"
    };
    const std::vector<Case> cases = {
        {"before attach", false, std::nullopt, true, "quit"},
        {"disconnected", true, std::nullopt, true, "quit"},
        {"failed", true, VpnState::error, true, "quit"},
        {"connected", true, VpnState::connected, true, "hidden"},
        {"connecting", true, VpnState::connecting, true, "hidden"},
        {"connected, no tray to come back from", true, VpnState::connected, false, "minimised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and pieces, since a quit destroys the window and the exit
        // count has to start from zero.
        test::TempDir folder{"desktop-close"};
        Desktop own{folder};
        std::unique_ptr<DesktopIntegration> d = own.integration(c.trayAvailable);
        await(d->init(&own.container));
        ASSERT_TRUE(spinUntil([&] { return d->window()->window()->isExposed(); }));
        if (c.attach) d->attach(&own.container);
        if (c.status) {
            own.core->say(*c.status);
            // The status travels from the core to the controller, and the close must not arrive
            // before it, or a connected case would still count as disconnected.
            ASSERT_TRUE(spinUntil([&] { return own.vpn->state()->status == *c.status; }));
        }
        // Read before the request is sent, as a quit leaves no window to ask.
        const WId id = d->window()->window()->winId();
        sendDeleteWindow(x->display(), id);
        const std::string expected = c.expected;
        if (expected == "quit") {
            ASSERT_TRUE(spinUntil([&] { return own.exits == 1; }))
                << "no exit: visible " << d->window()->isVisible() << ", quitting " << d->quitting();
            EXPECT_EQ(d->window()->window(), nullptr) << "the window is destroyed";
            EXPECT_EQ(d->tray(), nullptr) << "the tray icon is removed";
            EXPECT_EQ(own.core->stops, 0) << "nothing was up to disconnect";
        } else if (expected == "hidden") {
            ASSERT_TRUE(spinUntil([&] { return !d->window()->isVisible(); }))
                << "not hidden: exits " << own.exits << ", "
                << vpnStateName(own.vpn->state()->status).toStdString();
            EXPECT_FALSE(d->quitting());
            EXPECT_EQ(AppActivity::current().value(), (AppActivityState{false, false}));
            // The tray brings it back, with the focus.
            ASSERT_TRUE(d->tray()->_click(QStringLiteral("show_hide")));
            EXPECT_TRUE(spinUntil([&] { return d->window()->window()->isExposed() && focused(*d); }));
            EXPECT_EQ(AppActivity::current().value(), (AppActivityState{true, true}));
        } else {
            ASSERT_TRUE(spinUntil([&] { return d->window()->isMinimised(); })) << "not minimised";
            // Qt counts a minimised window as visible, which tells this case apart from the hidden
            // one.
            EXPECT_TRUE(d->window()->isVisible());
            EXPECT_FALSE(d->quitting());
        }
        // One more turn of the event loop, so a second exit or a late one would still be counted
        // below.
        QCoreApplication::processEvents();
        EXPECT_EQ(own.exits, expected == "quit" ? 1 : 0);
    }
}

TEST_F(DesktopOnXvfb, ASecondLaunchBringsTheWindowForwardAndQuitQuitsOnce) {
    // Declared before the integration that serves it, so it outlives it.
    InstanceServer server{[](LaunchRequest) {}};
    const QString path = QString::fromStdString((here / "harlix" / "instance").string());
    ASSERT_TRUE(server.listen(path, false).ok);
    std::unique_ptr<DesktopIntegration> d = desktop->integration();
    d->serveInstanceChannel(&server);
    start(*d);
    d->attach(&desktop->container);
    auto hand = [&](LaunchRequest r) {
        // The handover waits for an answer that the server gives from this thread's event loop. It
        // therefore runs on a thread of its own while this one keeps processing events; called
        // directly, the two would wait for each other.
        auto handed = std::async(std::launch::async, [&] { return handOverToInstance(path, r); });
        EXPECT_TRUE(test::pollUntil(
            [&] {
                QCoreApplication::processEvents();
                return handed.wait_for(0ms) == std::future_status::ready;
            },
            10s, 1ms));
        return handed.get().outcome;
    };

    struct Case {
        const char* name;
        std::function<void(DesktopWindow&)> away;
    };
    const std::vector<Case> cases = {
        {"minimised", [](DesktopWindow& w) { w.minimise(); }},
        {"hidden to the tray", [](DesktopWindow& w) { w.hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.away(*d->window());
        // With no window manager a minimised window stays mapped; a hidden one loses the focus.
        ASSERT_TRUE(spinUntil([&] { return d->window()->isMinimised() || !d->window()->isActive(); }));
        // An empty request is a plain second launch, which asks for nothing but the window.
        EXPECT_EQ(hand({}), HandOver::Outcome::taken);
        EXPECT_TRUE(spinUntil([&] {
            return d->window()->window()->isExposed() && !d->window()->isMinimised() && focused(*d);
        })) << "not brought forward";
        EXPECT_EQ(AppActivity::current().value(), (AppActivityState{true, true}));
    }

    // "quit" runs the quit once; a second one, or a close, does nothing more.
    EXPECT_EQ(hand({std::nullopt, false, true}), HandOver::Outcome::taken);
    ASSERT_TRUE(spinUntil([&] { return desktop->exits == 1; }));
    EXPECT_EQ(hand({std::nullopt, false, true}), HandOver::Outcome::taken);
    d->onWindowClose();
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop->exits, 1);
    std::vector<std::string> steps;
    for (const StepReport& r : d->quitSequence()->reports())
        steps.push_back(quitStepName(r.step).toStdString() + ":" + stepOutcomeName(r.outcome).toStdString());
    // The steps appear in the order they ran. The disconnect is "skipped" because no tunnel was
    // up. The flush comes last, so settings written up to then can still reach the disk.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"disconnect:skipped", "proxy:done", "ping:done", "preventClose:done",
                                        "tray:done", "window:done", "flush:done"}));
}

TEST_F(DesktopOnXvfb, TheTrayFollowsTheConnectionAndTheChoiceAndToggles) {
    std::unique_ptr<DesktopIntegration> d = desktop->integration();
    start(*d);
    d->attach(&desktop->container);
    // At once after attach, not at the first change of state.
    EXPECT_EQ(
        labels(d->tray()->menu()),
        "|status:Not connected(off)|-|toggle_vpn:Connect|-|show_hide:Show / Hide Harlix|-|quit:Quit Harlix");
    EXPECT_EQ(d->tray()->toolTip().toStdString(), "Harlix \u00B7 Not connected");

    const QString link = QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@192.0.2.7:443?encryption=none&type=tcp#Frankfurt");
    // The tooltip and menu below are compared without running the event loop, so the integration
    // has to take in the new choice during this call.
    desktop->container.set(selectedConnectProvider, SelectedConnect{link, QStringLiteral("Frankfurt"), false,
                                                                    false, QString(), std::nullopt});
    EXPECT_EQ(d->tray()->toolTip().toStdString(), "Harlix \u00B7 Not connected \u00B7 Frankfurt");
    EXPECT_EQ(
        labels(d->tray()->menu()),
        "|status:Not connected(off)|status_config:  Frankfurt(off)|-|toggle_vpn:Connect|-|show_hide:Show / "
        "Hide Harlix|-|quit:Quit Harlix");

    // The toggle connects the choice through the gate.
    ASSERT_TRUE(d->tray()->_click(QStringLiteral("toggle_vpn")));
    ASSERT_TRUE(spinUntil([&] { return desktop->vpn->state()->status == VpnState::connected; }));
    EXPECT_EQ(desktop->vpn->state()->activeUri, std::optional<QString>(link));
    // The tooltip may follow the controller's status a little later, so it gets a wait of its own.
    EXPECT_TRUE(spinUntil([&] {
        return d->tray()->toolTip() == QStringLiteral("Harlix \u00B7 Connected \u00B7 Frankfurt");
    })) << d->tray()->toolTip().toStdString();
    EXPECT_EQ(
        labels(d->tray()->menu()),
        "|status:Connected(off)|status_config:  Frankfurt(off)|-|toggle_vpn:Disconnect|-|show_hide:Show / "
        "Hide Harlix|-|quit:Quit Harlix");

    // Traffic that changes nothing shown rebuilds nothing.
    const int builds = d->menuBuilds();
    // The 200 statuses differ only in the downloaded total, from 1 to 200, which neither menu nor
    // tooltip shows.
    for (std::int64_t i = 1; i <= 200; ++i) desktop->core->say(VpnState::connected, i);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->menuBuilds(), builds);

    // Busy: the toggle is off.
    desktop->core->say(VpnState::disconnecting);
    ASSERT_TRUE(spinUntil([&] { return desktop->vpn->state()->status == VpnState::disconnecting; }));
    // A click on a disabled entry is refused and gives false, so no second disconnect can start
    // while one is running.
    EXPECT_FALSE(d->tray()->_click(QStringLiteral("toggle_vpn")));
    desktop->core->say(VpnState::connected);
    // The bar right after "Disconnect" matters: a disabled entry would read "Disconnect(off)|" and
    // not match, so this waits for a toggle that can be clicked.
    ASSERT_TRUE(spinUntil(
        [&] { return labels(d->tray()->menu()).find("toggle_vpn:Disconnect|") != std::string::npos; }));

    ASSERT_TRUE(d->tray()->_click(QStringLiteral("toggle_vpn")));
    EXPECT_TRUE(spinUntil([&] { return desktop->vpn->state()->status == VpnState::disconnected; }));
    // The earlier "disconnecting" was only announced by the core, so the one stop counted is that
    // of the last click.
    EXPECT_EQ(desktop->core->stops, 1);
}

TEST_F(DesktopOnXvfb, ATrayHandedInLaterIsBuiltAsAtInitAndFollowsTheConnection) {
    const std::string attachedMenu =
        "|status:Not connected(off)|-|toggle_vpn:Connect|-|show_hide:Show / Hide Harlix|-|quit:Quit Harlix";
    struct Case {
        const char* name;
        bool beforeInit;
        bool attached;
        std::string menu;
        std::string tooltip;
    };
    const Case cases[] = {
        {"before init", true, false,
         "|status:Harlix(off)|-|toggle_vpn:Connect(off)|-|show_hide:Show / Hide Harlix|-|quit:Quit Harlix",
         "Harlix"},
        {"after init", false, false,
         "|status:Harlix(off)|-|toggle_vpn:Connect(off)|-|show_hide:Show / Hide Harlix|-|quit:Quit Harlix",
         "Harlix"},
        {"after attach", false, true, attachedMenu, "Harlix \u00B7 Not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument leaves the tray out, as on a start where the icon comes later.
        std::unique_ptr<DesktopIntegration> d = desktop->integration(true, 3s, false);
        if (c.beforeInit) d->addTray(std::make_unique<TrayIcon>());
        start(*d);
        if (c.attached) d->attach(&desktop->container);
        // Without a handed-in icon the integration makes none of its own, neither at init nor at
        // attach.
        if (!c.beforeInit) {
            EXPECT_EQ(d->tray(), nullptr);
            d->addTray(std::make_unique<TrayIcon>());
        }
        ASSERT_NE(d->tray(), nullptr);
        EXPECT_EQ(labels(d->tray()->menu()), c.menu);
        EXPECT_EQ(d->tray()->toolTip().toStdString(), c.tooltip);
        EXPECT_TRUE(d->tray()->visible());

        // A second one is ignored.
        TrayIcon* first = d->tray();
        d->addTray(std::make_unique<TrayIcon>());
        EXPECT_EQ(d->tray(), first);

        // Its clicks arrive: the window hides to it.
        if (c.attached) {
            // The window is up and focused here, so the entry hides it. The effect is checked at
            // once, with no wait.
            ASSERT_TRUE(d->tray()->_click(QStringLiteral("show_hide")));
            EXPECT_FALSE(d->window()->isVisible());
        }
    }

    // Once the quit has begun, none is added.
    std::unique_ptr<DesktopIntegration> d = desktop->integration(true, 3s, false);
    start(*d);
    d->attach(&desktop->container);
    // The quit is marked as begun during this call, while its steps and the exit follow later. The
    // icon below therefore arrives in the middle of a running quit.
    d->onInstanceMethod(QStringLiteral("quit"));
    ASSERT_TRUE(d->quitting());
    d->addTray(std::make_unique<TrayIcon>());
    EXPECT_EQ(d->tray(), nullptr);
    // Lets the quit reach its end before the integration is destroyed.
    EXPECT_TRUE(spinUntil([&] { return desktop->exits == 1; }));
}

TEST_F(DesktopOnXvfb, AQuitWhileConnectedDisconnectsAndKeepsASettingWrittenJustBefore) {
    std::unique_ptr<DesktopIntegration> d = desktop->integration();
    start(*d);
    d->attach(&desktop->container);
    desktop->core->say(VpnState::connected);
    ASSERT_TRUE(spinUntil([&] { return desktop->vpn->state()->status == VpnState::connected; }));
    // What the disk holds when the process would end, kept where a store of its own can read it.
    const std::filesystem::path store = here / "roaming" / "com.harlix" / "Harlix" / "store.dat";
    test::TempDir after{"desktop-after"};
    const std::filesystem::path copy = after / "roaming" / "com.harlix" / "Harlix" / "store.dat";
    // Runs at the very moment of the exit. Desktop's destructor waits for the store afterwards,
    // and a copy taken then could not tell whether the quit itself had written the setting.
    desktop->onExit = [&] {
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(store, copy);
    };
    desktop->settings->setWindowForm(WindowForm::portrait);  // not awaited, as a view writes it
    ASSERT_TRUE(d->tray()->_click(QStringLiteral("quit")));
    ASSERT_TRUE(spinUntil([&] { return desktop->exits == 1; }));
    EXPECT_TRUE(desktop->vpn->quitting()) << "no reconnect after the quit began";
    EXPECT_EQ(desktop->core->stops, 1) << "the tunnel was stopped";

    // Points to the copied folder before the new store is made, so the setting is read from the
    // snapshot and not from the store still open.
    test::ScopedEnv appData{"APPDATA", (after / "roaming").string()};
    AppStorage fresh;
    const std::optional<Json> stored = await(fresh.readJson(QStringLiteral("tolmar_settings")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["windowForm"], "portrait") << dumpJson(*stored).toStdString();
}

// The window at start on displays of other sizes, each in a child of this program on its own
// X server: what `HARLIX_DESKTOP_CHILD` asks for is printed as "WxH+X+Y".
TEST(DesktopChild, PrintsWhereItsWindowOpens) {
    // In a normal run the variable is missing and the test skips itself; it does its work only in
    // the child processes started below.
    const char* form = std::getenv("HARLIX_DESKTOP_CHILD");
    if (!form) GTEST_SKIP() << "run by DesktopOnOtherScreens";
    xApp(std::getenv("DISPLAY"));
    test::TempDir here{"desktop-child"};
    Desktop desktop{here};
    // Stored before init, which reads the form to size the window. Any other word leaves the
    // landscape default.
    if (std::string(form) == "portrait") await(desktop.settings->setWindowForm(WindowForm::portrait));
    std::unique_ptr<DesktopIntegration> d = desktop.integration();
    await(d->init(&desktop.container));
    QWindow* w = d->window()->window();
    ASSERT_TRUE(spinUntil([&] { return w->isExposed(); }));
    // The parent looks for exactly this line in the child's output.
    std::printf("window %s\n", onScreen(std::getenv("DISPLAY"), w->winId()).c_str());
}

TEST(DesktopOnOtherScreens, TheWindowIsFittedToTheDisplayAndCentred) {
    struct Case {
        const char* name;
        const char* screen;
        const char* form;
        const char* expected;
    };
    // On 1920 x 1040 the forms have their full sizes, centred at (1920 - 1100) / 2 = 410 and (1040
    // - 700) / 2 = 170, or at 780 and 145 for portrait. On 800 x 600 the width is 90 % of 800,
    // 720, so left is 40; the height stays at 640, so top is (600 - 640) / 2 = -20.
    const std::vector<Case> cases = {
        {"landscape on 1920 x 1040", "1920x1040x24", "landscape", "1100x700+410+170"},
        {"portrait on 1920 x 1040", "1920x1040x24", "portrait", "360x750+780+145"},
        {"portrait on 1366 x 728", "1366x728x24", "portrait", "360x655+503+36"},
        // 90 % of 600 is below the minimum height: 640, and centring starts above the top.
        {"landscape on 800 x 600", "800x600x24", "landscape", "720x640+40+-20"},
    };
    // The child is this same program, found through Linux's link to the running executable, so it
    // works from any folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir{"desktop-screen"};
        test::XvfbDisplay x(dir, c.screen);
        ASSERT_TRUE(x.ok());
        // A new process is needed for each screen, because the one QApplication of a process stays
        // with its first display.
        const test::RunResult r =
            test::runProgram({"env", "DISPLAY=" + x.display(), std::string("HARLIX_DESKTOP_CHILD=") + c.form,
                              self, "--gtest_filter=DesktopChild.*"});
        EXPECT_EQ(r.code, 0) << r.output << r.errors;
        // A skipped child also ends with code 0, so the printed line is what proves that a window
        // opened. The newline keeps "+36" from matching a longer number such as "+361".
        EXPECT_NE(r.output.find(std::string("window ") + c.expected + "\n"), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace harlix
