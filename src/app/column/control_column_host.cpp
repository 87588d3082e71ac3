/*
 * Feeds a ControlColumnState from the app's providers and passes user actions back to them.
 * componentComplete builds the state, connects a reader to each source, runs the readers once by
 * hand and only then announces the column to QML. Chrome and height set before that wait in
 * members and are handed over when the state is built. The line note's inputs are kept apart from
 * the column and have a signal of their own.
 */
#include "app/column/control_column_host.h"

#include "core/providers/app_scope.h"
#include "core/state/app_activity.h"
#include "design/tolmar_tokens.h"
#include "features/configs/configs_controller_provider.h"
#include "features/connect/connect_or_toggle.h"
#include "features/connect/shell_requests.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/speed/speed_providers.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

ControlColumnHost::ControlColumnHost(QObject* parent) : QObject(parent) {}

ControlColumnHost::~ControlColumnHost() {
    // The lambdas hold a raw pointer to the column, and QObject's own disconnecting comes only
    // after column_ is destroyed, so the links are cut here first.
    for (const QMetaObject::Connection& c : links_) disconnect(c);
}

// QML calls this once the initial property values are set, so chrome_ and height_ already hold
// them. Without a container column() stays null and the actions do nothing.
void ControlColumnHost::componentComplete() {
    container_ = AppScope::container();
    if (!container_) return;
    ProviderContainer* c = container_;
    ControlColumnParts parts;
    parts.timers = std::make_shared<QtLineNoteTimers>();
    parts.now = [] { return shellNow(); };
    // The session start is kept in the container rather than in the column, so the clock can carry
    // on when a new column is built.
    parts.sessionStart = [c] { return c->get(shellSessionStartProvider); };
    parts.setSessionStart = [c](std::optional<QDateTime> at) { c->set(shellSessionStartProvider, at); };
    parts.strings = [c] { return *c->get(stringsProvider); };
    column_ = std::make_unique<ControlColumnState>(parts);
    column_->setChrome(chrome_);
    column_->setHeight(height_);

    const std::shared_ptr<VpnController> vpn = c->get(vpnControllerProvider);
    const std::shared_ptr<ConfigsController> lists = c->get(configsControllerProvider);
    const std::shared_ptr<SettingsController> settings = c->get(settingsProvider);
    ControlColumnState* column = column_.get();
    const auto readVpn = [vpn, column] { column->setRuntime(*vpn->state()); };
    const auto readLists = [lists, column] { column->setConfigs(*lists->state()); };
    const auto readChoice = [c, column] { column->setSelection(c->get(selectedConnectProvider)); };
    const auto readMode = [settings, column] {
        column->setConnectionMode(settings->state()->connectionMode);
    };
    const auto readShown = [column] { column->setVisible(AppActivity::current().value().visible); };
    const std::shared_ptr<SpeedController> speed = c->get(speedControllerProvider);
    // Only a change of what the note reads tells it.
    const auto readLine = [this, vpn, lists, speed] {
        const VpnRuntime& r = *vpn->state();
        const bool sweep = lists->state()->sweeping;
        const SpeedPhase phase = speed->state()->phase;
        if (r.status == lineRuntime_.status && r.reconnecting == lineRuntime_.reconnecting &&
            sweep == lineSweep_ && phase == lineSpeed_)
            return;
        // Stored before the signal, since the property getters read these members.
        lineRuntime_ = r;
        lineSweep_ = sweep;
        lineSpeed_ = phase;
        Q_EMIT lineInputsChanged();
    };
    links_.push_back(connect(vpn.get(), &NotifierBase::changed, this, readLine));
    links_.push_back(connect(lists.get(), &NotifierBase::changed, this, readLine));
    links_.push_back(connect(speed.get(), &NotifierBase::changed, this, readLine));
    links_.push_back(connect(vpn.get(), &NotifierBase::changed, this, readVpn));
    links_.push_back(connect(lists.get(), &NotifierBase::changed, this, readLists));
    links_.push_back(connect(&c->entry(selectedConnectProvider), &ProviderEntry::changed, this, readChoice));
    links_.push_back(connect(&c->entry(shellSessionStartProvider), &ProviderEntry::changed, this,
                             [column] { column->sessionStartChanged(); }));
    links_.push_back(connect(settings.get(), &NotifierBase::changed, this, readMode));
    links_.push_back(connect(&AppActivity::current(), &NotifierBase::changed, this, readShown));
    links_.push_back(connect(TolmarTokens::instance(), &TolmarTokens::tokensChanged, this,
                             [column] { column->lookChanged(); }));
    proxyListen_ = proxyModeInfo().listen(
        this, [column](const std::optional<ProxyModeInfo>& info) { column->setProxy(info); });
    // The links report only later changes, so the present values are read once here; readLine
    // stays silent if they equal the defaults.
    readVpn();
    readLists();
    readChoice();
    readMode();
    readShown();
    readLine();
    column->setProxy(proxyModeInfo().value());
    // Comes last, so QML first sees the column with its values filled in.
    Q_EMIT columnChanged();
}

void ControlColumnHost::setChrome(const ShellChrome& chrome) {
    // An unchanged value stops here, which spares the column a rebuild.
    if (chrome_ == chrome) return;
    chrome_ = chrome;
    if (column_) column_->setChrome(chrome);
    Q_EMIT chromeChanged();
}

void ControlColumnHost::setColumnHeight(qreal height) {
    if (qFuzzyCompare(height_, height)) return;
    height_ = height;
    if (column_) column_->setHeight(height);
    Q_EMIT columnHeightChanged();
}

QString ControlColumnHost::lineSpeedPhase() const {
    // The note reads the member name ("idle").
    return speedPhaseText(lineSpeed_).section(QLatin1Char('.'), 1);
}

void ControlColumnHost::tapOrb() {
    if (container_) connectOrToggleWith(container_);
}

void ControlColumnHost::pickMode(int mode) {
    // Mode 1 is proxy; any other number selects tun.
    if (container_)
        changeConnectionMode(*container_, mode == 1 ? ConnectionMode::proxy : ConnectionMode::tun);
}

// A call before componentComplete has no effect and is not remembered, as there is no column yet.
void ControlColumnHost::begin() {
    if (column_) column_->begin();
}

}  // namespace harlix
