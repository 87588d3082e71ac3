#pragma once

#include "features/configs/config_entry.h"
#include "features/configs/custom_config.h"
#include "features/vpn/connect/action_context.h"
#include "features/vpn/connect/batch_actions.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace harlix {

// Where a row sits: its group id, and whether it is a free or an imported row.
struct RowPlace {
    QString groupId;
    bool free = false;
    bool imported = false;
};

// Every row's actions, the sheet that lists them, and the two edits with what follows them.
class RowActions : public std::enable_shared_from_this<RowActions> {
public:
    RowActions(ActionContextPtr context, std::shared_ptr<ActionPrompts> prompts,
               std::shared_ptr<BatchActions> batch)
        : context_(std::move(context)), prompts_(std::move(prompts)), batch_(std::move(batch)) {}

    // Up and running on this row's server (a tunnel still coming up does not count).
    bool isLive(const QString& link) const;
    bool alive() const { return context_->mounted(); }
    std::vector<RowAction> list(const PingedConfig& row, const RowPlace& place);
    // The sheet's hint: for an information row only.
    QString hint(const PingedConfig& row) const;
    QCoro::Task<void> openSheet(PingedConfig row, RowPlace place);
    // The same list as a pop-up menu at a point of the window.
    QCoro::Task<void> openMenu(QPointF at, PingedConfig row, RowPlace place);

    QCoro::Task<void> pingWithToast(QString groupId, QString link);
    QCoro::Task<void> editImported(CustomConfig config);
    QCoro::Task<void> editSubLink(QString groupId, PingedConfig row);
    // The selection and a live tunnel follow an edited link; `remark` labels the tunnel.
    QCoro::Task<void> retargetAfterEdit(QString newLink, QString oldLink, QString remark);

private:
    QCoro::Task<void> _saveImported(CustomConfig config, QString link, QString name);
    QCoro::Task<void> _saveSubLink(QString subId, int index, QString oldLink, QString link, QString name);
    QCoro::Task<void> _deleteOne(QString link);
    bool _duplicates(const CustomConfig& config, const QString& link) const;
    QCoro::Task<void> _copy(QString text);
    QCoro::Task<void> _connectOrDisconnect(PingedConfig row, bool free);
    QCoro::Task<void> _selectSeveral(RowPlace place, QString link);
    QCoro::Task<void> _showQr(QString link, QString remark);
    QCoro::Task<void> _editByLink(QString link);
    QCoro::Task<void> _moveByLink(QString link);

    ActionContextPtr context_;
    std::shared_ptr<ActionPrompts> prompts_;
    std::shared_ptr<BatchActions> batch_;
};

}  // namespace harlix
