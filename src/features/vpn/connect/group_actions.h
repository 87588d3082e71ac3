#pragma once

#include "features/configs/config_group.h"
#include "features/configs/custom_config.h"
#include "features/configs/subscription.h"
#include "features/vpn/connect/action_context.h"
#include "features/vpn/connect/action_prompts.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class SortSheetModel;

// A subscription group's sheet: its name, its quota and subtitle line, its actions.
struct SubSheetView {
    QString title;
    QString meta;
    std::vector<RowAction> actions;
};

// The actions of a subscription group and of an import group.
class GroupActions : public std::enable_shared_from_this<GroupActions> {
public:
    GroupActions(ActionContextPtr context, std::shared_ptr<ActionPrompts> prompts)
        : context_(std::move(context)), prompts_(std::move(prompts)) {}

    bool alive() const { return context_->mounted(); }
    std::optional<Subscription> subscriptionOf(const ConfigGroup& group) const;
    std::vector<RowAction> subActions(const ConfigGroup& group);
    SubSheetView subSheet(const ConfigGroup& group);
    QCoro::Task<void> openSubSheet(ConfigGroup group);
    // The same actions as a pop-up menu at a point of the window; nothing when there are none.
    QCoro::Task<void> subActionsMenu(QPointF at, ConfigGroup group);
    // The pill at this index of the screen's subscription pages.
    void onSubPill(int index, const std::vector<ConfigGroup>& groups);

    std::optional<QString> subBrowserUrl(const ConfigGroup& group) const;
    // Only web pages with a host and tg: links; anything else is ignored like a failure.
    static bool openable(const QUrl& url);
    void openSubPage(const QString& url) const;
    QCoro::Task<void> _open(QString url);
    QCoro::Task<void> _copyLink(QString link);
    QCoro::Task<void> _sendToTv(QString link);

    QCoro::Task<void> renameSub(Subscription sub);
    QCoro::Task<void> editSubLinkSheet(Subscription sub);
    QCoro::Task<void> deleteSub(Subscription sub);

    // The subscription groups in list order, for the reorder sheet.
    std::shared_ptr<SortSheetModel> subsSortModel() const;
    std::shared_ptr<SortSheetModel> importGroupsSortModel() const;
    QCoro::Task<void> sortSubsSheet();

    // "rename", "remove" or "removeAll"; anything else does nothing.
    QCoro::Task<void> onImportedGroupAction(ImportGroup group, QString label, QString choice);

private:
    ActionContextPtr context_;
    std::shared_ptr<ActionPrompts> prompts_;
};

}  // namespace harlix
