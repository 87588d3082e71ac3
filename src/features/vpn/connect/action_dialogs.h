#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_entry.h"
#include "features/vpn/vpn_runtime.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class ConfigsController;
class ConnectGate;
class ImportedConfigsController;
class SortSheetModel;
class SubscriptionsController;

// One entry of an action list. `key` is its label's text key, which also names it.
struct RowAction {
    QString key;
    bool danger = false;
    QString icon;
    QString label;
    // Completes when the action has ended; the screen may leave it running.
    std::function<QCoro::Task<void>()> run;
};

// Runs `body` on the owner while it and its screen are still there.
template <typename Owner>
QCoro::Task<void> runIfAlive(std::weak_ptr<Owner> weak, std::function<QCoro::Task<void>(Owner&)> body) {
    std::shared_ptr<Owner> self = weak.lock();
    if (!self || !self->alive()) co_return;
    auto running = body(*self);
    co_await running;
}

// One line of the group picker: `value` is what choosing it answers.
struct PickerItem {
    QString value;
    QString label;
    QString icon;
};

// The modal steps of the actions. The screen shows them; a test or a tool answers from a script.
// Every call completes when its dialog closes; a dismissed one gives nothing.
class ActionDialogs {
public:
    virtual ~ActionDialogs() = default;

    virtual QCoro::Task<std::optional<QString>> pick(QString title, std::vector<PickerItem> items) = 0;
    // Asks until `accept` takes the entered text; none when cancelled. `multiline`: a link field.
    virtual QCoro::Task<std::optional<QString>> prompt(QString title, QString initial, QString label,
                                                       bool multiline,
                                                       std::function<bool(const QString&)> accept) = 0;
    virtual QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel) = 0;
    // `save` gets the editor's link and name and says whether the editor closes.
    using EditorSave = std::function<bool(QString link, QString name)>;
    virtual QCoro::Task<void> editor(QString title, QString link, QString name, EditorSave save) = 0;
    virtual void showQr(QString link, QString remark) = 0;
    // The index of the chosen action; none when dismissed. A tap closes the sheet first.
    virtual QCoro::Task<std::optional<int>> actionSheet(QString title, QString meta, QString hint,
                                                        std::vector<RowAction> actions) = 0;
    // Completes when the sheet closes; the model stores each move itself.
    virtual QCoro::Task<void> sortSheet(std::shared_ptr<SortSheetModel> model) = 0;
    // The same list as a pop-up menu at a point of the window (pointer input); the index of the
    // chosen entry, none when dismissed. Where no menu can be shown, the action sheet.
    virtual QCoro::Task<std::optional<int>> pointerMenu(QPointF at, std::vector<RowAction> actions) {
        Q_UNUSED(at);
        return actionSheet(QString(), QString(), QString(), std::move(actions));
    }
};

// What the connection controller does for an edit of the live link.
struct TunnelOps {
    std::function<void()> disconnect;  // not awaited
    std::function<void(QString remark, QString uri)> relabelActive;
    std::function<QCoro::Task<void>(ConfigEntry entry, std::optional<QString> sessionId)> switchTo;
};

// Everything the actions read and drive; `actionPartsOf` builds the app's.
struct ActionParts {
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subscriptions;
    std::shared_ptr<ConfigsController> configs;
    std::shared_ptr<ActionDialogs> dialogs;
    std::shared_ptr<ConnectGate> gate;
    std::function<VpnRuntime()> runtime;
    TunnelOps tunnel;
    std::function<Strings()> strings;
    // The shell and TV table first, then the main one.
    std::function<QString(const char*)> tvText;
    // False when the clipboard refused the text.
    std::function<bool(QString)> setClipboard;
    // False when nothing opened it.
    std::function<bool(QUrl)> openUrl;
    std::function<void(QString link)> sendToTv;
    std::function<bool()> onTv;
    // Subscription id to fetch state.
    std::function<QHash<QString, QString>()> fetchStates;
    std::chrono::milliseconds updateShownOk{2400};
    std::chrono::milliseconds updateShownFailed{6000};
};

}  // namespace harlix
