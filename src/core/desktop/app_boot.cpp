#include "core/desktop/app_boot.h"

#include <exception>
#include <memory>

#include "core/device_form.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/providers/providers.h"
#include "features/links/link_intake.h"
#include "features/links/link_intake_provider.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_providers.h"

namespace harlix {

QCoro::Task<bool> runAppBoot(AppBootParts parts) {
    auto loading = parts.loadSettings();
    if (const std::optional<QString> failed = co_await loading)
        parts.report(QStringLiteral("settings did not load before boot: %1").arg(*failed));
    const bool tv = parts.isTv();
    const bool needs = parts.needsOnboarding();
    // A TV has no wizard: it skips onboarding and remembers that.
    if (needs && tv) {
        auto remembering = parts.setOnboardingDone();
        if (!co_await remembering) parts.report(QStringLiteral("a TV's skipped onboarding was not stored"));
    }
    auto starting = parts.initializeEndpoints();
    if (const std::optional<QString> failed = co_await starting)
        parts.report(QStringLiteral("endpoint manager did not start: %1").arg(*failed));
    const bool showWizard = needs && !tv;
    if (showWizard) parts.stashEarly();
    co_return showWizard;
}

AppBootParts appBootParts(ProviderContainer& container) {
    const ContainerLink link = container.link();
    std::shared_ptr<SettingsController> settings = container.get(settingsProvider);
    AppBootParts parts;
    parts.loadSettings = [settings]() -> QCoro::Task<std::optional<QString>> {
        // The controller keeps its built-in record when the store does not read.
        co_await settings->loaded();
        co_return std::nullopt;
    };
    parts.isTv = [link] {
        ProviderContainer* c = link.get();
        return c && c->get(deviceIsTvProvider);
    };
    parts.needsOnboarding = [settings] { return settings->needsOnboarding(); };
    parts.setOnboardingDone = [settings] { return settings->setOnboardingDone(); };
    parts.initializeEndpoints = [link]() -> QCoro::Task<std::optional<QString>> {
        ProviderContainer* c = link.get();
        if (!c) co_return QStringLiteral("the app is gone");
        std::shared_ptr<EndpointManager> manager = c->get(endpointManagerProvider);
        co_await manager->initialize();
        co_return std::nullopt;
    };
    parts.stashEarly = [link] {
        if (ProviderContainer* c = link.get()) LinkIntake::stashEarly(*c->get(linksChannelProvider));
    };
    parts.report = [](const QString& text) { appLog(LogLevel::warn, text); };
    return parts;
}

AsyncProvider<bool> appBootProvider("appBootProvider", [](ProviderRef ref) -> QCoro::Task<Computed<bool>> {
    ProviderContainer* container = &ref.container();
    // A step that throws ends the boot step as failed; the gate then shows the dashboard.
    try {
        auto booting = runAppBoot(appBootParts(*container));
        const bool showWizard = co_await booting;
        co_return Computed<bool>{showWizard, {}};
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        appLog(LogLevel::error, QStringLiteral("boot step failed: %1").arg(why));
        co_return Computed<bool>::failed(why);
    }
});

StateProvider<bool> onboardingClosedProvider("onboardingClosedProvider", [](ProviderRef&) { return false; });

StateProvider<bool> deviceIsTvProvider("deviceIsTvProvider", [](ProviderRef&) { return DeviceForm::isTv(); });

}  // namespace harlix
