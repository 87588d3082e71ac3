/*
 * Puts each dialog request to the ActionDialogHost and returns its answer through a coroutine, so
 * a caller just awaits the result. The editor and the QR code prefer sheets over the context item
 * and go to the host when that item is unset or destroyed. Host and item are held in QPointers,
 * which turn null once their object is deleted, so both are tested before use.
 */
#include "features/vpn/actions/sheet_dialogs.h"

#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/editor/advanced_config_editor_sheet.h"
#include "features/vpn/editor/config_qr_sheet.h"

namespace harlix {

// A host gone with its screen answers nothing: every dialog reads as dismissed.

QCoro::Task<std::optional<QString>> SheetDialogs::pick(QString title, std::vector<PickerItem> items) {
    QPointer<ActionDialogHost> host = host_;
    // Here nullopt stands for no choice; confirm() gives false in the same case, so a missing host
    // never counts as consent.
    if (!host) co_return std::nullopt;
    auto asking = host->pick(std::move(title), std::move(items));
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> SheetDialogs::prompt(QString title, QString initial, QString label,
                                                         bool multiline,
                                                         std::function<bool(const QString&)> accept) {
    QPointer<ActionDialogHost> host = host_;
    if (!host) co_return std::nullopt;
    auto asking =
        host->prompt(std::move(title), std::move(initial), std::move(label), multiline, std::move(accept));
    co_return co_await asking;
}

QCoro::Task<bool> SheetDialogs::confirm(QString title, QString body, QString confirmLabel) {
    QPointer<ActionDialogHost> host = host_;
    if (!host) co_return false;
    auto asking = host->confirm(std::move(title), std::move(body), std::move(confirmLabel));
    co_return co_await asking;
}

QCoro::Task<void> SheetDialogs::editor(QString title, QString link, QString name, EditorSave save) {
    QPointer<QQuickItem> context = context_;
    if (!context) {
        QPointer<ActionDialogHost> host = host_;
        if (!host) co_return;
        auto editing = host->editor(std::move(title), std::move(link), std::move(name), std::move(save));
        co_await editing;
        co_return;
    }
    // This copy shares ownership of the store for as long as the editor may be reopened, whatever
    // happens to the member meanwhile.
    std::shared_ptr<OpenVpnCredentialStore> credentials = credentials_;
    // Read once before the loop, so a reopened editor keeps the language it started with.
    const Strings strings = strings_();
    for (;;) {
        auto showing = showAdvancedConfigEditor(context, link, name, credentials, strings);
        const std::optional<AdvancedConfigEditorState::Saved> saved = co_await showing;
        // The order matters: `saved` is tested before it is dereferenced, and `save` before it is
        // called, as calling an empty std::function throws. Only a callback that returns false
        // goes on to the next turn, which starts from the refused link and name.
        if (!saved || !save || save(saved->link, saved->remark)) co_return;
        link = saved->link;
        name = saved->remark;
    }
}

void SheetDialogs::showQr(QString link, QString remark) {
    // The arguments are moved in one branch only, which is why this branch returns before the host
    // is tried.
    if (context_) {
        showConfigQr(context_, std::move(link), std::move(remark), strings_());
        return;
    }
    if (host_) host_->showQr(std::move(link), std::move(remark));
}

QCoro::Task<std::optional<int>> SheetDialogs::actionSheet(QString title, QString meta, QString hint,
                                                          std::vector<RowAction> actions) {
    QPointer<ActionDialogHost> host = host_;
    if (!host) co_return std::nullopt;
    auto asking = host->actionSheet(std::move(title), std::move(meta), std::move(hint), std::move(actions));
    co_return co_await asking;
}

QCoro::Task<void> SheetDialogs::sortSheet(std::shared_ptr<SortSheetModel> model) {
    QPointer<ActionDialogHost> host = host_;
    if (!host) co_return;
    auto sorting = host->sortSheet(std::move(model));
    co_await sorting;
}

QCoro::Task<std::optional<int>> SheetDialogs::pointerMenu(QPointF at, std::vector<RowAction> actions) {
    QPointer<ActionDialogHost> host = host_;
    if (!host) co_return std::nullopt;
    auto asking = host->pointerMenu(at, std::move(actions));
    co_return co_await asking;
}

}  // namespace harlix
