#pragma once

// The shells offscreen over the connect screen's fixture: the dashboard's and the landscape
// shell's parts set by hand, and what a screen reader sees and presses.
#include "support/line_note_parts.h"
#include "support/quick_loader.h"

#include "features/vpn/connect/connect_screen_state_fixture.h"
#include "shell_fixture.h"

#include "app/shells/dashboard_screen_state.h"
#include "app/shells/landscape_shell_state.h"
#include "core/providers/app_scope.h"
#include "features/settings/screen/settings_screen_parts.h"
#include "features/tv/stop_wait.h"
#include "features/tv/tv_pair_parts.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <chrono>
#include <set>
#include <utility>

namespace harlix::test {

// A TV's pairing pane offline: every session create fails as a lookup does with no network, and
// the pane's pauses end with it. The app's own parts would reach the backend over the network,
// whose answer may come after the test has gone.
inline TvPairParts offlineTvPairParts() {
    TvPairParts p;
    p.create = []() -> QCoro::Task<ApiResult<TvPairSession>> {
        co_return ApiException{QStringLiteral("offline"), std::nullopt,
                               HttpError{HttpError::Kind::Resolve, {}, {}}};
    };
    p.wait = [](TvPairSession, HttpCancel) -> QCoro::Task<ApiResult<TvPairResult>> {
        co_return ApiException{QStringLiteral("offline"), std::nullopt,
                               HttpError{HttpError::Kind::Resolve, {}, {}}};
    };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.sleep = [](std::chrono::milliseconds ms, HttpCancel stop) -> QCoro::Task<void> {
        auto pausing = pauseUnlessStopped(ms, std::move(stop));
        co_await pausing;
    };
    p.subsReady = []() -> QCoro::Task<void> { co_return; };
    p.subs = [] { return SubscriptionList{}; };
    p.add = [](QString, QString) -> QCoro::Task<SubResult<Subscription>> {
        co_return SubResult<Subscription>::failed(SubFetchError::ofState("offline"));
    };
    p.remove = [](QString) -> QCoro::Task<bool> { co_return false; };
    p.pingNew = [](QSet<QString>) {};
    p.locale = QLocale(QLocale::English);
    return p;
}

struct GuiFirst {
    GuiFirst() { guiApp(); }
};

// The connect screen's fixture under both shells, with the shells' own values set by hand.
struct ViewsHere {
    GuiFirst gui;
    DataHome home;
    Screen screen;
    std::shared_ptr<HandValue<SpeedTestMode>> speed =
        std::make_shared<HandValue<SpeedTestMode>>(SpeedTestMode::full);
    std::shared_ptr<HandValue<QLocale>> locale =
        std::make_shared<HandValue<QLocale>>(QLocale(QLocale::English));

    explicit ViewsHere(bool tvDevice = false, StoreCounts stores = {1, 0}) {
        const ConnectScreenParts parts = screen.parts;
        screen.container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        ShellSources s;
        s.container = &screen.container;
        auto mode = speed;
        s.speedMode = [mode] { return mode->value(); };
        s.speedModeChanges = speed;
        auto loc = locale;
        s.locale = [loc] { return loc->value(); };
        s.localeChanges = locale;
        screen.container.override(dashboardPartsProvider, [s, tvDevice](ProviderRef&) {
            DashboardParts d;
            d.shell = s;
            d.tvDevice = tvDevice;
            return std::make_shared<const DashboardParts>(d);
        });
        screen.container.override(landscapeShellPartsProvider, [s, stores](ProviderRef&) {
            LandscapeShellParts l;
            l.shell = s;
            l.restored = [stores]() -> QCoro::Task<std::optional<StoreCounts>> {
                std::optional<StoreCounts> counts = stores;
                co_return counts;
            };
            return std::make_shared<const LandscapeShellParts>(l);
        });
        screen.container.override(tvPairPartsProvider, [](ProviderRef&) {
            return std::make_shared<const TvPairParts>(offlineTvPairParts());
        });
        answeringLineNotes(screen.container, std::make_shared<QtLineNoteTimers>());
        // The rule sets count as fetched: the settings page would refresh them from the network.
        screen.container.override(settingsScreenPartsProvider, [](ProviderRef& ref) {
            SettingsScreenParts p = settingsScreenPartsOf(ref.container());
            p.cachedRuleSets = [] { return 2; };
            p.refreshRuleSets = nullptr;
            return std::make_shared<const SettingsScreenParts>(std::move(p));
        });
        screen.container.set(dashboardTabProvider, NavTab::subs);
        AppScope::set(&screen.container);
    }
    ~ViewsHere() { AppScope::set(nullptr); }
};

inline const QByteArray kDashboard = "import QtQuick\nimport Harlix.App.Shells\nDashboardView {}\n";

// Role and name of every accessible object under the item, as the reader walks the tree.
inline void exposed(QAccessibleInterface* at, std::set<std::pair<int, QString>>& out, int depth = 0) {
    // An invisible object and all below it are skipped by the reader.
    if (!at || depth > 40 || at->state().invisible) return;
    out.insert({int(at->role()), at->text(QAccessible::Name)});
    for (int i = 0; i < at->childCount(); ++i) exposed(at->child(i), out, depth + 1);
}

// From the window down, as the reader starts.
inline std::set<std::pair<int, QString>> exposedUnder(QQuickItem* item) {
    std::set<std::pair<int, QString>> out;
    exposed(QAccessible::queryAccessibleInterface(item->window()), out);
    return out;
}

inline bool hasPane(const std::set<std::pair<int, QString>>& tree, const char* name) {
    return tree.count({int(QAccessible::Pane), QString::fromUtf8(name)}) > 0;
}

// The shown one of the items of that name, by the item tree.
inline QQuickItem* shownNamed(QQuickItem* at, const QString& name) {
    if (!at || !at->isVisible()) return nullptr;
    if (at->objectName() == name) return at;
    for (QQuickItem* c : at->childItems()) {
        if (QQuickItem* found = shownNamed(c, name)) return found;
    }
    return nullptr;
}

inline bool checked(QQuickItem* item) {
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return a && a->state().checked;
}

inline bool press(QQuickItem* item) {
    QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!a || !a->actionInterface()) return false;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Until a switch's fade has ended (a page waits at zero opacity for its first fifth).
inline void frames(QuickLoader& view) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        view.waitFrame();
        QCoreApplication::processEvents();
    }
}

}  // namespace harlix::test
