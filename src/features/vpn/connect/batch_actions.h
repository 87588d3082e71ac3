#pragma once

#include "features/configs/configs_state.h"
#include "features/configs/custom_config.h"
#include "features/vpn/connect/action_context.h"
#include "features/vpn/connect/action_prompts.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

// A selected row: its group id and the row as the list holds it.
struct SelectedListRow {
    QString groupId;
    PingedConfig row;
};

struct SelectionBarButton {
    QString key;  // the tooltip's text key
    QString label;
    QString icon;
    bool danger = false;
};

// The selection bar, laid out left to right in every language: close, count, buttons.
struct SelectionBarView {
    int count = 0;
    QString text;
    std::vector<SelectionBarButton> buttons;
    bool pingBusy = false;
};

// What the selection bar does to the selected rows, all at once.
class BatchActions : public std::enable_shared_from_this<BatchActions> {
public:
    using Tab = ConnectScreenState::Tab;

    BatchActions(ActionContextPtr context, std::shared_ptr<ActionPrompts> prompts)
        : context_(std::move(context)), prompts_(std::move(prompts)) {}

    // The selected rows that still exist, in list order.
    std::vector<SelectedListRow> selectedRows(const ConfigsState& state) const;
    SelectionBarView bar(Tab tab, const ConfigsState& state) const;

    // The first imported configuration with exactly this link.
    std::optional<CustomConfig> importedByUri(const QString& uri) const;
    QStringList selectedImportedIds() const;

    QCoro::Task<void> saveToConfigs();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> ungroup();
    QCoro::Task<void> moveToGroup();
    void ping();
    // Picks a group and moves these there; a toast only for two or more.
    QCoro::Task<void> moveToGroupSheet(QStringList ids);
    // Stops a tunnel that is up or coming up on one of these links, without waiting.
    void stopIfDeleted(const QStringList& links) const;
    // Runs a bar button by its key.
    QCoro::Task<void> runButton(QString key);

private:
    std::shared_ptr<const ConfigsState> lists() const;
    // Calls visit(groupId, row) for each selected row that still exists, in list order.
    template <typename Visit>
    void _forEachSelected(const ConfigsState& state, Visit visit) const;

    ActionContextPtr context_;
    std::shared_ptr<ActionPrompts> prompts_;
};

}  // namespace harlix
