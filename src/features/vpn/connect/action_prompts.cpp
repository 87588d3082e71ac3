/*
 * Runs the modal steps that other actions await, and names import groups. The coroutines keep this
 * object and its context alive in local shared pointers while a dialog is open. A cancelled step
 * gives an empty optional, which the picker passes on to its caller. ActionContext::softRefresh is
 * defined here, where the configs controller's full type is included.
 */
#include "features/vpn/connect/action_prompts.h"

#include "core/l10n/text_format.h"
#include "features/configs/configs_controller.h"
#include "features/configs/imported_configs_controller.h"

namespace harlix {

void ActionContext::softRefresh() const {
    // Not awaited: the caller goes on without waiting for the refresh to end.
    if (parts.configs) parts.configs->softRefresh();
}

QString ActionPrompts::newGroupValue() { return QString(QChar(u'\0')) + QStringLiteral("new"); }

QString ActionPrompts::importGroupLabel(const ImportGroup& group, int index) const {
    const QString name = group.name.trimmed();
    if (!name.isEmpty()) return name;
    // Positions count from 0 but are shown from 1, so an unnamed third group gets number 3.
    return fmt(context_->t("groupDefaultName"), index + 1);
}

QString ActionPrompts::importGroupLabelById(const QString& id) const {
    const std::vector<ImportGroup>& groups = context_->parts.imported->state()->groups;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].id == id) return importGroupLabel(groups[i], int(i));
    }
    // Reached for an id that no group has, such as that of a group deleted meanwhile.
    return context_->t("ungrouped");
}

QCoro::Task<std::optional<QString>> ActionPrompts::pickImportGroup() {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    // The sheet shows the groups as they are now.
    const std::vector<ImportGroup> groups = c->parts.imported->state()->groups;
    std::vector<PickerItem> items;
    items.push_back({QString(), c->t("ungrouped"), QStringLiteral("folderOff")});
    for (size_t i = 0; i < groups.size(); ++i)
        items.push_back({groups[i].id, importGroupLabel(groups[i], int(i)), QStringLiteral("folder")});
    items.push_back({newGroupValue(), c->t("newGroup"), QStringLiteral("newFolder")});
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    auto picking = dialogs->pick(c->t("moveToGroup"), std::move(items));
    const std::optional<QString> picked = co_await picking;
    if (!picked) co_return std::nullopt;
    // An empty string also leaves here: it means "no group" and differs from the empty optional of
    // a dismissed sheet.
    if (*picked != newGroupValue()) co_return picked;
    // The screen may have gone while the sheet was open; no second dialog is asked for then.
    if (!c->mounted()) co_return std::nullopt;
    auto naming = promptGroupName(c->t("newGroup"), QString());
    const std::optional<QString> name = co_await naming;
    if (!name || name->isEmpty()) co_return std::nullopt;
    std::shared_ptr<ImportedConfigsController> imported = c->parts.imported;
    auto creating = imported->createGroup(*name);
    const std::optional<ImportGroup> made = co_await creating;
    if (!made) co_return std::nullopt;
    co_return made->id;
}

QCoro::Task<std::optional<QString>> ActionPrompts::promptGroupName(QString title, QString initial,
                                                                   QString label) {
    auto self = shared_from_this();
    ActionContextPtr c = context_;
    std::shared_ptr<ActionDialogs> dialogs = c->parts.dialogs;
    const QString fieldLabel = label.isEmpty() ? c->t("groupName") : label;
    // The dialog holds the check below, and the context holds the dialogs; a strong pointer in the
    // lambda could close a cycle.
    std::weak_ptr<const ActionContext> weak = c;
    auto asking = dialogs->prompt(title, initial, fieldLabel, false, [weak](const QString& text) {
        if (!text.trimmed().isEmpty()) return true;
        if (auto ctx = weak.lock()) ctx->toastKey("groupNameEmpty");
        return false;
    });
    const std::optional<QString> text = co_await asking;
    if (!text) co_return std::nullopt;
    // The check accepts text by its trimmed form but the dialog hands back what was typed, so it
    // is trimmed again here. The empty test covers a dialog that answers without calling the
    // check.
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    co_return trimmed;
}

QCoro::Task<bool> ActionPrompts::confirm(QString body, QString confirmLabel, QString title) {
    auto self = shared_from_this();
    std::shared_ptr<ActionDialogs> dialogs = context_->parts.dialogs;
    auto asking = dialogs->confirm(title, body, confirmLabel);
    co_return co_await asking;
}

}  // namespace harlix
