/*
 * Turns the stored tab, the window's size and the app's activity into what the dashboard's QML
 * draws, and starts the work that goes with an open app. The selected tab lives in the container's
 * dashboardTabProvider: choices and back requests write it there, and the provider's signal leads
 * back to onTabChanged, which prepares the page slide. Most drawn values are computed on reading,
 * so `changed` only tells the view to read again. Parts have to be in place before start, which
 * connects the watches, and the screen before firstFrameShown, which hands it to the notices and
 * the link intake.
 */
#include "app/shells/dashboard_screen_state.h"

#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "features/logs/log_buffer.h"

#include <QTimer>

#include <exception>

namespace harlix {

namespace {

const char* labelKeyOf(NavTab tab) {
    switch (tab) {
        case NavTab::home:
            return "navHome";
        case NavTab::subs:
            return "navConnect";
        case NavTab::configs:
            return "navConfigs";
        case NavTab::logs:
            return "navLogs";
        case NavTab::settings:
            return "tabSettings";
        case NavTab::speed:
            return "navSpeed";
    }
    // Reached only by a value outside the enumerators; it gets the connect label, as NavTab::subs
    // does.
    return "navConnect";
}

const char* iconOf(NavTab tab) {
    switch (tab) {
        case NavTab::settings:
            return "settings";
        case NavTab::speed:
            return "speed";
        default:
            return "power";
    }
}

}  // namespace

DashboardScreenState::DashboardScreenState(QObject* parent) : QObject(parent) {}

// The notices end here: whatever they wait for is dropped with them.
DashboardScreenState::~DashboardScreenState() {
    // QObject would cut these connections too, but only after the members are destroyed. Cutting
    // them first keeps a signal raised during the teardown from running a handler on a
    // half-destroyed state.
    for (const auto& c : watches_) QObject::disconnect(c);
    notices_.reset();
}

void DashboardScreenState::useParts(DashboardParts parts) { parts_ = std::move(parts); }

// Unlike setPresenterObject, this leaves the `presenter` property as it was and signals nothing.
void DashboardScreenState::setPresenter(ShellPresenter* presenter) { presenter_ = presenter; }

void DashboardScreenState::setPresenterObject(QObject* presenter) {
    if (presenter == presenterObject_) return;
    presenterObject_ = presenter;
    // An object that is no ShellPresenter gives null here; the property still holds it, but
    // credentials are then not asked for.
    presenter_ = dynamic_cast<ShellPresenter*>(presenter);
    Q_EMIT changed();
}

// A screen set after the first frame reaches neither the notices nor the link intake, since
// firstFrameShown hands it over once.
void DashboardScreenState::setScreen(QQuickItem* screen) {
    if (screen == screen_) return;
    screen_ = screen;
    Q_EMIT changed();
}

void DashboardScreenState::componentComplete() {
    // A C++ owner that has already called start keeps its own parts; the container's would
    // otherwise replace them under live connections.
    if (!started_) {
        if (ProviderContainer* c = AppScope::container()) useParts(*c->get(dashboardPartsProvider));
        start();
    }
}

void DashboardScreenState::start() {
    // Without a container nothing is marked as started, so a later call with parts in place still
    // works.
    if (started_ || !parts_.shell.container) return;
    started_ = true;
    ProviderContainer& c = *parts_.shell.container;
    // Read before connecting, so that the first tab change already knows which page it leaves.
    lastTab_ = c.get(dashboardTabProvider);
    watches_.push_back(connect(&c.entry(dashboardTabProvider), &ProviderEntry::changed, this,
                               &DashboardScreenState::onTabChanged));
    if (parts_.shell.speedModeChanges) {
        // The speed mode decides which tabs the bar has, so a change can take the current one
        // away.
        watches_.push_back(connect(parts_.shell.speedModeChanges.get(), &NotifierBase::changed, this, [this] {
            Q_EMIT changed();
            fixMissingTab();
        }));
    }
    if (parts_.shell.localeChanges) {
        watches_.push_back(connect(parts_.shell.localeChanges.get(), &NotifierBase::changed, this,
                                   &DashboardScreenState::changed));
    }
    if (parts_.runtimeChanges) {
        // A link already waiting at start becomes the baseline and raises no prompt; only a later,
        // different one does.
        if (parts_.credentialsUri) lastCredentials_ = parts_.credentialsUri();
        watches_.push_back(connect(parts_.runtimeChanges.get(), &NotifierBase::changed, this,
                                   &DashboardScreenState::onRuntimeChanged));
    }
    if (parts_.activityChanges && parts_.activity) {
        lastActivity_ = parts_.activity();
        watches_.push_back(connect(parts_.activityChanges.get(), &NotifierBase::changed, this,
                                   &DashboardScreenState::onActivityChanged));
    }
    fixMissingTab();
    Q_EMIT changed();
}

void DashboardScreenState::setSize(QSizeF size) {
    if (size == size_) return;
    // Taken before size_ changes, to notice a switch of layout. The tab is checked then because
    // fixMissingTab does nothing outside portrait, so a tab the bar lacks may have been kept until
    // now.
    const LayoutMode before = layout();
    size_ = size;
    Q_EMIT changed();
    if (layout() != before) fixMissingTab();
}

LayoutMode DashboardScreenState::layout() const { return DeviceForm::modeFor(size_, parts_.tvDevice); }

std::vector<NavTab> DashboardScreenState::bar() const {
    return portraitBarTabs(parts_.shell.speedMode ? parts_.shell.speedMode() : SpeedTestMode::full);
}

NavTab DashboardScreenState::shownTab() const {
    const NavTab tab =
        parts_.shell.container ? parts_.shell.container->get(dashboardTabProvider) : NavTab::subs;
    return portraitShownTab(tab, bar());
}

// Items keep the order of bar(), which is what lets choose take a plain position.
QVariantList DashboardScreenState::barItems() const {
    const Strings strings(parts_.shell.locale ? parts_.shell.locale() : QLocale(QLocale::English));
    QVariantList items;
    for (NavTab tab : bar()) {
        items.append(QVariantMap{{QStringLiteral("tab"), navTabName(tab)},
                                 {QStringLiteral("label"), strings.t(labelKeyOf(tab))},
                                 {QStringLiteral("icon"), QString::fromLatin1(iconOf(tab))}});
    }
    return items;
}

void DashboardScreenState::choose(int position) {
    const std::vector<NavTab> tabs = bar();
    // The bar may have shrunk since the view drew it, so a position past its end is ignored.
    if (position < 0 || position >= static_cast<int>(tabs.size()) || !parts_.shell.container) return;
    parts_.shell.container->set(dashboardTabProvider, tabs[static_cast<size_t>(position)]);
}

// Decides from the tab in sight, not the stored one, which can differ until fixMissingTab has run.
// For a pop it only asks the view; settingsDepth_ stays the same until the view writes the new
// depth back.
QString DashboardScreenState::back() {
    const BackOutcome outcome = portraitBack(shownTab(), settingsDepth_);
    if (outcome.pop) {
        Q_EMIT settingsPopRequested();
        return QStringLiteral("popped");
    }
    if (outcome.setTab && parts_.shell.container)
        parts_.shell.container->set(dashboardTabProvider, *outcome.setTab);
    return outcome.allowed ? QStringLiteral("left") : QStringLiteral("refused");
}

void DashboardScreenState::setSettingsDepth(int depth) {
    if (depth == settingsDepth_) return;
    settingsDepth_ = depth;
    Q_EMIT settingsDepthChanged();
}

// The page in sight counts through page(), since onTabChanged marks a page as seen only on leaving
// it. After going from page 0 to page 1 the list is true, true, false.
QVariantList DashboardScreenState::pagesMade() const {
    QVariantList made;
    for (int i = 0; i < 3; ++i)
        made.push_back(screenMade(i == page(), seenPages_[static_cast<std::size_t>(i)]));
    return made;
}

QVariantMap DashboardScreenState::pageLook(int pageIndex, qreal v, bool rtl) const {
    const PageLook look = portraitPageLook(pageIndex, page(), fromPage_, v, slideDir_, rtl);
    return {{QStringLiteral("opacity"), look.opacity},
            {QStringLiteral("offsetX"), look.offsetX},
            {QStringLiteral("painted"), look.painted},
            {QStringLiteral("active"), look.active}};
}

void DashboardScreenState::firstFrameShown() {
    if (firstFrame_) return;
    // Set before the work begins, so a second call, even one made from inside it, starts nothing
    // twice.
    firstFrame_ = true;
    if (parts_.makeNoticeQueue) {
        notices_ = parts_.makeNoticeQueue(screen_);
        if (notices_) notices_->start();
    }
    // The intake starts only while the view is still there.
    if (parts_.makeLinks && screen_) {
        links_ = parts_.makeLinks(screen_);
        if (links_) links_->start();
    }
    if (parts_.heartbeat) parts_.heartbeat();
}

void DashboardScreenState::onTabChanged() {
    const NavTab next = parts_.shell.container->get(dashboardTabProvider);
    const std::optional<NavTab> previous = std::exchange(lastTab_, next);
    if (previous) seenPages_[static_cast<std::size_t>(portraitPageOf(*previous))] = true;
    // Two tabs can share a page; moving between them changes the tab but runs no slide.
    if (previous && portraitPageOf(*previous) != portraitPageOf(next)) {
        fromPage_ = portraitPageOf(*previous);
        slideDir_ = portraitSlideDir(*previous, next);
        // fromPage_ and slideDir_ are set by now, and `changed` goes out before `pageSwitched`, so
        // the bindings hold the new pages when the fade starts from 0.
        Q_EMIT changed();
        Q_EMIT pageSwitched();
    } else {
        Q_EMIT changed();
    }
    fixMissingTab();
}

// A tab the bar lacks shows the connect page now and is put right after the frame.
void DashboardScreenState::fixMissingTab() {
    if (!portrait() || !parts_.shell.container) return;
    const NavTab tab = parts_.shell.container->get(dashboardTabProvider);
    if (portraitBarIndex(tab, bar()) >= 0) return;
    // This can run inside the provider's own change signal, so the write waits for the event loop.
    // By then the layout, the tab or the bar may be different, hence the second look. With `this`
    // as context, the call is dropped if the state is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!portrait()) return;
        const NavTab now = parts_.shell.container->get(dashboardTabProvider);
        if (portraitBarIndex(now, bar()) < 0) parts_.shell.container->set(dashboardTabProvider, NavTab::subs);
    });
}

void DashboardScreenState::onRuntimeChanged() {
    if (!parts_.credentialsUri) return;
    std::optional<QString> uri = parts_.credentialsUri();
    const std::optional<QString> previous = std::exchange(lastCredentials_, uri);
    // Asks once per appearance of a link: none to A asks, A to A does not, and A to none to A asks
    // again, because none is remembered too.
    if (uri && uri != previous) _askCredentials(QPointer<DashboardScreenState>(this), *uri);
}

// Static, with a guarded pointer and the link by value, because the state may be destroyed while
// the sheet is open. `self` is therefore checked again after the wait.
QCoro::Task<void> DashboardScreenState::_askCredentials(QPointer<DashboardScreenState> self, QString uri) {
    if (!self || !self->presenter_) co_return;
    bool saved = false;
    try {
        saved = co_await self->presenter_->askCredentials(uri);
    } catch (const std::exception& e) {
        appLog(LogLevel::warn,
               QStringLiteral("credentials sheet failed: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!saved || !self || !self->parts_.retryLast) co_return;
    // A lambda coroutine's captures live in the function object and not in its own frame, so this
    // copy has to last until the retry ends.
    auto retry = self->parts_.retryLast;  // kept in the frame past the state
    try {
        co_await retry();
    } catch (const std::exception& e) {
        appLog(LogLevel::warn,
               QStringLiteral("retry after credentials failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

void DashboardScreenState::onActivityChanged() {
    const AppActivityState now = parts_.activity();
    const AppActivityState before = lastActivity_.value_or(AppActivityState{});
    lastActivity_ = now;
    // Only hiding starts the pause clock; losing focus while visible does not.
    if (!now.visible && before.visible) {
        pausedAt_ = parts_.now();
        return;
    }
    // Back means visible and focused together. Hidden at 10 s, visible at 40 s and focused at 45 s
    // gives one return, at 45 s, with 35 s away.
    const bool cameBack = now.visible && now.focused && (!before.visible || !before.focused);
    if (!cameBack) return;
    if (parts_.heartbeat) parts_.heartbeat();
    std::optional<std::chrono::milliseconds> away;
    // Emptied on use, so a later return from a mere loss of focus reports no pause.
    if (auto at = std::exchange(pausedAt_, std::nullopt)) {
        away = std::chrono::duration_cast<std::chrono::milliseconds>(parts_.now() - *at);
    }
    if (parts_.resumed) parts_.resumed(away);
}

bool DashboardScreenState::rtl() const {
    return parts_.shell.locale && parts_.shell.locale().textDirection() == Qt::RightToLeft;
}

// The language is looked up at each call, English when the parts bring no locale.
QString DashboardScreenState::text(const QString& key, bool shell) const {
    const QLocale locale = parts_.shell.locale ? parts_.shell.locale() : QLocale(QLocale::English);
    return shell ? TvStrings(locale).tvT(key) : Strings(locale).t(key);
}

}  // namespace harlix
