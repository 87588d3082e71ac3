/*
 * Builds a connect screen that a test can drive step by step, with all its inputs in the test's
 * hands. Screen wires the published lists, the tunnel state, the recording gate and a replaceable
 * engine query into one set of parts, and open() makes the screen state from them. What comes back
 * out is counted or collected: toasts, requests for the add sheet, engine queries and publications
 * of the selected connect. Changes go in through setLists() and setTunnel(), which let the queued
 * work finish before they return. The free functions build the rows, groups and tunnel states to
 * feed in.
 */
#pragma once

// A connect screen's state over the real settings controller on a temporary data file, lists and
// a tunnel the test publishes, and a gate that records what it is asked.
#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "features/connect/dashboard_requests.h"
#include "features/connect/recording_gate.h"
#include "features/connect/selected_connect.h"
#include "features/links/link_intake_provider.h"
#include "features/settings/settings_controller.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the Qt types. The macros open that namespace when Qt is built with one and expand
// to nothing otherwise.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace harlix::test {

using namespace std::chrono_literals;

class ListsSource final : public Notifier<ConfigsState> {
public:
    ListsSource() : Notifier<ConfigsState>(ConfigsState{}) {}
    void set(ConfigsState s) { publish(std::move(s)); }
};

class TunnelSource final : public Notifier<VpnRuntime> {
public:
    TunnelSource() : Notifier<VpnRuntime>(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

inline QString vless(int octet, const QString& name) {
    return QStringLiteral(
               "vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none&type=tcp#%2")
        .arg(octet)
        .arg(name);
}

// A row without a ping keeps nullopt, which is distinct from a measured 0.
inline PingedConfig row(int octet, const QString& name, std::optional<int> ping = std::nullopt) {
    PingedConfig r;
    r.entry = ConfigEntry{name, vless(octet, name)};
    r.ping = ping;
    return r;
}

inline ConfigGroup group(const QString& id, const QString& name, std::vector<PingedConfig> rows) {
    ConfigGroup g;
    g.id = id;
    g.name = name;
    g.configs = std::move(rows);
    return g;
}

inline ConfigsState lists(std::vector<ConfigGroup> groups, std::vector<PingedConfig> imported = {}) {
    ConfigsState s;
    s.groups = std::move(groups);
    s.importedConfigs = std::move(imported);
    s.cacheLoaded = true;
    s.subsSettled = true;
    return s;
}

// The data folder outlives the screens made over it, so that a second screen is a restart.
struct DataHome {
    // The folder must stay the first member: the initializers below build their paths from it, and
    // it is destroyed after them.
    TempDir dir;
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

// Events are pumped before each check, because queued slots and timers only move when the loop
// runs.
inline bool settleUntil(const std::function<bool()>& condition) {
    return pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        5s, 1ms);
}

// Several callbacks capture this, so the object has to stay where it was built.
struct Screen {
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>();
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<ListsSource> lists = std::make_shared<ListsSource>();
    std::shared_ptr<TunnelSource> tunnel = std::make_shared<TunnelSource>();
    std::shared_ptr<RecordingGate> gate = std::make_shared<RecordingGate>();
    ProviderContainer container;
    std::vector<ConfigEntry> members;
    // Looked up at each query, so a test may replace it even after open(). The default answers
    // that no member is known.
    std::function<QCoro::Task<std::optional<QString>>()> urltest =
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    bool shown = true;
    int urltests = 0;
    QStringList toasts;
    int addSheets = 0;
    int publications = 0;
    std::unique_ptr<ConnectScreenState> state;

    explicit Screen(std::function<void(ConnectScreenParts&)> adjust = {}) {
        qtApp();
        settings = SettingsController::create([s = storage] { return s; });
        // Connected before any screen state exists, so publications made while one starts are
        // counted too.
        QObject::connect(&container.entry(selectedConnectProvider), &ProviderEntry::changed,
                         [this] { ++publications; });
        ConnectScreenParts p;
        p.container = &container;
        p.settings = settings;
        p.configs = [l = lists] { return *l->state(); };
        p.configsChanges = lists;
        p.runtime = [t = tunnel] { return *t->state(); };
        p.runtimeChanges = tunnel;
        p.gate = gate;
        p.liveMembers = [this] { return members; };
        p.urltestNow = [this] {
            ++urltests;
            return urltest();
        };
        p.appShown = [this] { return shown; };
        p.strings = [] { return Strings(QLocale(QLocale::English)); };
        // Short intervals keep the tests quick: 50 polls at 1 ms come to roughly 50 ms.
        p.quickPollEvery = 1ms;
        p.quickPolls = 50;
        p.quickFreeWaitPolls = 5;
        p.autoPickEvery = 20ms;
        // Runs after the defaults are filled in, so a test can override any of them; an empty
        // function is skipped.
        if (adjust) adjust(p);
        parts = std::move(p);
    }

    // The screen goes first so that it can add no more writes, then the store's outstanding work
    // is awaited. A later Screen over the same DataHome can then read what this one saved.
    ~Screen() {
        state.reset();
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }

    // May be called again: the new state is built from the same parts before the old one is
    // destroyed. Signals are connected ahead of start(), so a toast raised during the start is not
    // lost.
    void open(bool desktop = false) {
        state = std::make_unique<ConnectScreenState>(parts, desktop);
        QObject::connect(
            state.get(), &ConnectScreenState::toastRequested,
            [this](const QString& key, const QString&, int, const QString&) { toasts.append(key); });
        QObject::connect(state.get(), &ConnectScreenState::addSheetRequested, [this] { ++addSheets; });
        state->start();
        QCoro::waitFor(settings->loaded());
        settle();
    }

    // Until the queued rebuild and after-frame steps have run; by time as well as by turns, since
    // a rebuild asked for while a shown form's list moves waits for the window's next frame.
    void settle() {
        const auto until = std::chrono::steady_clock::now() + 5s;
        for (int i = 0;; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (!state || !state->pending()) {
                // One more pass over the queue, then a second look, since an event still waiting
                // there may ask for another rebuild.
                QCoreApplication::processEvents();
                if (!state || !state->pending()) return;
            }
            // Gives up only when both limits are passed: after 5 s with just 10 turns done it
            // carries on to turn 50. It returns without reporting, so the test's own checks must
            // notice unfinished work.
            if (i >= 50 && std::chrono::steady_clock::now() >= until) return;
        }
    }

    void setLists(ConfigsState s) {
        lists->set(std::move(s));
        settle();
    }
    void setTunnel(VpnRuntime r) {
        tunnel->set(std::move(r));
        settle();
    }
    std::optional<SelectedConnect> published() { return container.get(selectedConnectProvider); }
    QString storedKey() const { return settings->state()->lastSelectedUri; }
    QString storedGroup() const { return settings->state()->lastSelectedGroup; }

    // Kept after construction so that each open() can copy from it; changes made here reach only
    // screens opened later.
    ConnectScreenParts parts;
};

// Left-out arguments stay nullopt, so tunnelIn(VpnState::connected) describes a tunnel that is up
// but names no link.
inline VpnRuntime tunnelIn(VpnState status, std::optional<QString> activeUri = std::nullopt,
                           std::optional<QString> activeRemark = std::nullopt) {
    VpnRuntime r;
    r.status = status;
    r.activeUri = std::move(activeUri);
    r.activeRemark = std::move(activeRemark);
    return r;
}

}  // namespace harlix::test
