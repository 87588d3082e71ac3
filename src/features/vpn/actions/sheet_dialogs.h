#pragma once

#include "core/l10n/strings.h"
#include "features/vpn/connect/action_dialogs.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace harlix {

class ActionDialogHost;
class OpenVpnCredentialStore;

// The actions' dialogs as the screen shows them: the host's QML dialogs, and the editor and QR
// sheets over the screen's item. Without an item the editor and the QR code go to the host too.
class SheetDialogs final : public ActionDialogs {
public:
    SheetDialogs(QPointer<ActionDialogHost> host, std::function<Strings()> strings,
                 std::shared_ptr<OpenVpnCredentialStore> credentials)
        : host_(std::move(host)), strings_(std::move(strings)), credentials_(std::move(credentials)) {}

    void setContext(QQuickItem* item) { context_ = item; }

    QCoro::Task<std::optional<QString>> pick(QString title, std::vector<PickerItem> items) override;
    QCoro::Task<std::optional<QString>> prompt(QString title, QString initial, QString label, bool multiline,
                                               std::function<bool(const QString&)> accept) override;
    QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel) override;
    // A refused save opens the editor again on what was typed.
    QCoro::Task<void> editor(QString title, QString link, QString name, EditorSave save) override;
    void showQr(QString link, QString remark) override;
    QCoro::Task<std::optional<int>> actionSheet(QString title, QString meta, QString hint,
                                                std::vector<RowAction> actions) override;
    QCoro::Task<void> sortSheet(std::shared_ptr<SortSheetModel> model) override;
    QCoro::Task<std::optional<int>> pointerMenu(QPointF at, std::vector<RowAction> actions) override;

private:
    QPointer<ActionDialogHost> host_;
    std::function<Strings()> strings_;
    std::shared_ptr<OpenVpnCredentialStore> credentials_;
    QPointer<QQuickItem> context_;
};

}  // namespace harlix
