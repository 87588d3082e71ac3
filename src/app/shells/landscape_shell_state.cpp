/*
 * Joins the landscape rules to the app's state and publishes the results as three row models for
 * the view. The current destination is not kept here: it lives in the container's
 * shellDestProvider, go() writes it there, and the entry's change signal comes back through
 * onDestChanged(). Changes of destination, speed mode, locale or chrome are announced by
 * changed(), which also rebuilds the rows. Parts have to be supplied through useParts() before
 * start() can begin watching.
 */
#include "app/shells/landscape_shell_state.h"

#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"

#include <QTimer>

namespace harlix {

namespace {

struct PaneFacts {
    const char* titleKey;  // none for the server list
    bool shellTable;       // looked up in the shell's table
    int maxWidth;          // 0: no limit
};

// Indexed by ShellDest's numeric value in refreshRows(), so the order here has to match the
// enum's, and the length has to match seen_ and the loop there.
constexpr PaneFacts kPanes[] = {
    {nullptr, false, 0},     {"navTv", true, 900},       {"navSettings", true, 760},
    {"navLogs", false, 900}, {"speedTitle", false, 620},
};

QString textOf(const QLocale& locale, const char* key, bool shellTable) {
    if (shellTable) return TvStrings(locale).tvT(key);
    return Strings(locale).t(key);
}

const char* actionName(ShellAction action) {
    switch (action) {
        case ShellAction::toggleSettings:
            return "toggleSettings";
        case ShellAction::toggleLogs:
            return "toggleLogs";
        case ShellAction::goConnect:
            break;
    }
    return "goConnect";
}

}  // namespace

// refreshRows() is connected before any outside listener can be, and Qt calls slots in the order
// they were connected, so later direct listeners of changed() find the rows already rebuilt.
LandscapeShellState::LandscapeShellState(QObject* parent) : QObject(parent) {
    // Every change of what the lists show is announced through `changed`.
    connect(this, &LandscapeShellState::changed, this, &LandscapeShellState::refreshRows);
    // No parts are set yet: the rows are built for the server list with English texts, so the
    // models are filled from the beginning.
    refreshRows();
}

LandscapeShellState::~LandscapeShellState() {
    // Cut here because the QObject base would drop these connections only after the members they
    // use are destroyed.
    for (const auto& c : links_) QObject::disconnect(c);
}

void LandscapeShellState::useParts(LandscapeShellParts parts) {
    parts_ = std::move(parts);
    refreshRows();
}

void LandscapeShellState::componentComplete() {
    // A state that was given its parts and started by hand keeps them; the app's parts are not
    // fetched over them.
    if (!started_) {
        if (ProviderContainer* c = AppScope::container()) useParts(*c->get(landscapeShellPartsProvider));
        start();
    }
}

void LandscapeShellState::start() {
    // Without a container this returns with started_ still false, so a later call can succeed;
    // after a successful one, further calls do nothing and no connection is made twice.
    if (started_ || !parts_.shell.container) return;
    started_ = true;
    ProviderContainer& c = *parts_.shell.container;
    lastDest_ = c.get(shellDestProvider);
    links_.push_back(connect(&c.entry(shellDestProvider), &ProviderEntry::changed, this,
                             &LandscapeShellState::onDestChanged));
    if (parts_.shell.speedModeChanges) {
        links_.push_back(connect(parts_.shell.speedModeChanges.get(), &NotifierBase::changed, this, [this] {
            Q_EMIT changed();
            fixHiddenSpeed();
        }));
    }
    if (parts_.shell.localeChanges) {
        links_.push_back(connect(parts_.shell.localeChanges.get(), &NotifierBase::changed, this,
                                 &LandscapeShellState::changed));
    }
    fixHiddenSpeed();
    // The task is not kept: a QCoro task starts at once and runs on when its handle is dropped.
    // The chrome is tested at this moment, so a later setTv() does not start the rule.
    if (tv_ && parts_.restored) _startRule(QPointer<LandscapeShellState>(this));
    Q_EMIT changed();
}

void LandscapeShellState::setTv(bool tv) {
    if (tv == tv_) return;
    tv_ = tv;
    Q_EMIT changed();
}

ShellDest LandscapeShellState::shown() const {
    if (!parts_.shell.container) return ShellDest::connect;
    // With no speed mode source the test counts as full, which leaves its pane reachable.
    const SpeedTestMode speed = parts_.shell.speedMode ? parts_.shell.speedMode() : SpeedTestMode::full;
    return landscapeShownDest(parts_.shell.container->get(shellDestProvider), speed);
}

std::vector<HeaderButton> LandscapeShellState::buttons() const {
    const SpeedTestMode speed = parts_.shell.speedMode ? parts_.shell.speedMode() : SpeedTestMode::full;
    return landscapeHeaderButtons(tv_, speed, shown());
}

void LandscapeShellState::refreshRows() {
    const QLocale locale = parts_.shell.locale ? parts_.shell.locale() : QLocale(QLocale::English);
    const ShellDest current = shown();
    std::vector<ShellShortcutRow> keys;
    for (const ShellShortcut& s : landscapeShortcuts(tv_, current))
        keys.push_back({s.sequence, QString::fromLatin1(actionName(s.action))});
    shortcuts_.setRows(std::move(keys));

    std::vector<ShellHeaderButtonRow> header;
    for (const HeaderButton& b : buttons())
        header.push_back({shellDestName(b.dest), TvStrings(locale).tvT(b.tooltipKey),
                          QString::fromLatin1(b.icon), b.active});
    headerButtons_.setRows(std::move(header));

    // Marked before the panes are built, as landscapePaneMade() reads it below. After settings and
    // then logs were shown, both entries are true.
    seen_[static_cast<std::size_t>(current)] = true;
    std::vector<ShellPaneRow> panes;
    for (int i = 0; i < 5; ++i) {
        const PaneFacts& f = kPanes[i];
        const auto dest = static_cast<ShellDest>(i);
        panes.push_back({shellDestName(dest),
                         f.titleKey ? textOf(locale, f.titleKey, f.shellTable) : QString(),
                         static_cast<qreal>(f.maxWidth),
                         landscapePaneMade(dest, current, seen_[static_cast<std::size_t>(i)])});
    }
    panes_.setRows(std::move(panes));
}

void LandscapeShellState::go(ShellDest dest) {
    if (parts_.shell.container) parts_.shell.container->set(shellDestProvider, dest);
}

void LandscapeShellState::go(const QString& dest) {
    if (auto named = shellDestNamed(dest)) go(*named);
}

void LandscapeShellState::toggle(const QString& dest) {
    if (auto named = shellDestNamed(dest)) go(landscapeToggle(shown(), *named));
}

bool LandscapeShellState::trigger(const QString& sequence) {
    // Only keys in force for the present destination are searched: Esc on the server list matches
    // nothing and gives false.
    for (const ShellShortcut& s : landscapeShortcuts(tv_, shown())) {
        if (s.sequence != sequence) continue;
        go(landscapeActionTarget(s.action, shown()));
        return true;
    }
    return false;
}

QString LandscapeShellState::back() {
    const ShellBackOutcome outcome = landscapeBack(shown());
    if (outcome.go) go(*outcome.go);
    return outcome.allowed ? QStringLiteral("left") : QStringLiteral("refused");
}

void LandscapeShellState::onDestChanged() {
    const ShellDest next = parts_.shell.container->get(shellDestProvider);
    // lastDest_ is updated before any signal goes out, so a listener that calls go() from its
    // handler is compared with the right previous value.
    const std::optional<ShellDest> previous = std::exchange(lastDest_, next);
    Q_EMIT changed();
    if (previous && *previous != next) Q_EMIT destSwitched();
    fixHiddenSpeed();
}

// The speed pane while the test is hidden: the server list shows now, the stored destination
// follows after the frame unless it changed meanwhile.
void LandscapeShellState::fixHiddenSpeed() {
    if (!parts_.shell.container || parts_.shell.container->get(shellDestProvider) != ShellDest::speed) return;
    // The pane is asked for and really drawn, so there is nothing to correct.
    if (shown() != ShellDest::connect) return;
    // Runs from the event loop, after the current change has been handled. Both conditions are
    // tested again because the destination or the speed mode may have changed by then, and `this`
    // as context cancels the call if the state is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (parts_.shell.container->get(shellDestProvider) == ShellDest::speed &&
            shown() == ShellDest::connect)
            go(ShellDest::connect);
    });
}

QCoro::Task<void> LandscapeShellState::_startRule(QPointer<LandscapeShellState> self) {
    // The function lives in the frame: the state may go while its load runs.
    auto restored = self->parts_.restored;
    std::optional<StoreCounts> counts;
    try {
        counts = co_await restored();
    } catch (...) {
        co_return;  // a failed load leaves the shell where it is
    }
    // The pointer is null when the state was destroyed during the load; from the await on, `self`
    // may not be used before this test.
    if (!self || !counts) co_return;
    if (auto dest = landscapeStartDest(self->tv_, counts->subscriptions, counts->imported)) self->go(*dest);
}

bool LandscapeShellState::rtl() const {
    return parts_.shell.locale && parts_.shell.locale().textDirection() == Qt::RightToLeft;
}

QString LandscapeShellState::text(const QString& key, bool shell) const {
    const QLocale locale = parts_.shell.locale ? parts_.shell.locale() : QLocale(QLocale::English);
    return shell ? TvStrings(locale).tvT(key) : Strings(locale).t(key);
}

}  // namespace harlix
