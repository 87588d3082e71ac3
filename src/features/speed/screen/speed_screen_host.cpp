/*
 * Gathers the container's controllers and callbacks into SpeedScreenParts and builds the speed
 * screen's state from them once QML has finished creating the host. Until then, or when there is
 * no container, screen() stays null.
 */
#include "features/speed/screen/speed_screen_host.h"

#include "core/providers/app_scope.h"
#include "core/state/selection.h"
#include "features/settings/strings_provider.h"
#include "features/speed/speed_controller.h"
#include "features/speed/speed_providers.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

SpeedScreenHost::SpeedScreenHost(QObject* parent) : QObject(parent) {}

SpeedScreenHost::~SpeedScreenHost() = default;

SpeedScreenParts speedScreenParts(ProviderContainer& container) {
    ProviderContainer* c = &container;
    const std::shared_ptr<SpeedController> speed = c->get(speedControllerProvider);
    const std::shared_ptr<Selection<SpeedTestMode>> mode = c->get(speedTestModeProvider);
    SpeedScreenParts parts;
    parts.speed = speed;
    parts.vpn = c->get(vpnControllerProvider);
    parts.mode = [mode] { return mode->value(); };
    parts.sweepBusy = [speed] { return speed->sweepBusy(); };
    parts.start = [speed] { return speed->start(); };
    parts.cancel = [speed] { speed->cancel(); };
    parts.acceptNote = [speed] { return speed->acceptNote(); };
    parts.timers = std::make_shared<QtLineNoteTimers>();
    // This captures the container as a raw pointer, so the container must outlive the parts. The
    // controller and the mode are held by shared_ptr instead.
    parts.strings = [c] { return *c->get(stringsProvider); };
    parts.now = [] { return QDateTime::currentDateTime(); };
    return parts;
}

void SpeedScreenHost::componentComplete() {
    ProviderContainer* c = AppScope::container();
    if (!c) return;
    screen_ = std::make_unique<SpeedScreenState>(speedScreenParts(*c));
    // The state subscribes to the speed and VPN notifiers itself but reads the mode through a
    // plain function, so a mode change has to be passed on to it. The connection ends with
    // screen_, its receiver.
    connect(c->get(speedTestModeProvider).get(), &NotifierBase::changed, screen_.get(),
            &SpeedScreenState::refresh);
    Q_EMIT screenChanged();
}

}  // namespace harlix
