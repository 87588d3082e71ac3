#pragma once

#include "features/configs/custom_config.h"
#include "features/vpn/connect/action_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace harlix {

// The small dialogs the actions share: the import-group picker, the name prompt, the
// confirmation, and the labels of import groups.
class ActionPrompts : public std::enable_shared_from_this<ActionPrompts> {
public:
    explicit ActionPrompts(ActionContextPtr context) : context_(std::move(context)) {}

    // Answered by the picker's "new group" line; no group id can equal it.
    static QString newGroupValue();

    QString importGroupLabel(const ImportGroup& group, int index) const;
    QString importGroupLabelById(const QString& id) const;

    // A group id, "" for no group, none when nothing was chosen.
    QCoro::Task<std::optional<QString>> pickImportGroup();
    // The trimmed, non-empty name; none when cancelled. A blank name is refused in place.
    QCoro::Task<std::optional<QString>> promptGroupName(QString title, QString initial, QString label = {});
    QCoro::Task<bool> confirm(QString body, QString confirmLabel, QString title);

private:
    ActionContextPtr context_;
};

}  // namespace harlix
