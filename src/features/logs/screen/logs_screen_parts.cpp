// The app's parts of the logs screen: the process's log, the settings, the connection
// controller, the tunnel core's log stream, the clipboard and the platform's save dialog.
#include "features/logs/log_buffer.h"
#include "features/logs/screen/dialog_save_picker.h"
#include "features/logs/screen/logs_screen_state.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_controller_provider.h"

#include <QClipboard>
#include <QGuiApplication>

namespace harlix {

// The clock in `now` is not set here, so the struct's default, the current time, stays in force.
LogsScreenParts logsScreenPartsOf(ProviderContainer& container) {
    LogsScreenParts parts;
    parts.buffer = container.get(logBufferProvider);
    parts.settings = container.get(settingsProvider);
    std::shared_ptr<VpnController> vpn = container.get(vpnControllerProvider);
    // The connected reader holds the controller weakly and answers false once it is gone, so
    // asking for the status never extends its life.
    std::weak_ptr<VpnController> weak = vpn;
    parts.connected = [weak] {
        auto v = weak.lock();
        return v && v->state()->status == VpnState::connected;
    };
    parts.connectionChanges = container.get(vpnShapeProvider);
    // This one holds the controller strongly: a copy of the function, such as the one a running
    // reconnect keeps, is enough to keep the controller there until the reconnect has ended.
    parts.reconnectNow = [vpn]() { return vpn->reconnectNow(); };
    parts.coreLogs = [](QObject* context, std::function<void(const QString&)> onLine) {
        return VpnCore::instance().coreLogs(context, std::move(onLine));
    };
    parts.copyText = [](const QString& text) {
        // The clipboard belongs to QGuiApplication; under a plain QCoreApplication, or with none
        // at all, the cast gives null and the copy does nothing.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            app->clipboard()->setText(text);
    };
    parts.picker = std::make_shared<DialogSavePicker>();
    return parts;
}

ObjectProvider<const LogsScreenParts> logsScreenPartsProvider(
    "logsScreenPartsProvider", [](ProviderRef& ref) {
        return std::make_shared<const LogsScreenParts>(logsScreenPartsOf(ref.container()));
    });

}  // namespace harlix
