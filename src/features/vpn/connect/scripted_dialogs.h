#pragma once

#include "data/models/json.h"
#include "features/vpn/connect/action_dialogs.h"

#include <deque>
#include <functional>

namespace harlix {

// Dialogs answered from a list, in order; with no answer left a dialog is dismissed. Each dialog
// tells what it showed first: {"dialog", "title", "body", "confirmLabel", "items"}.
//   picker: "" (no group) | a group id | {"new": NAME} (a new group, NAME answering its prompt)
//   prompt: the text; confirm: true or false; editor: {"link", "name"}; sheet and menu: an index
//   or a key
class ScriptedDialogs final : public ActionDialogs {
public:
    std::deque<Json> answers;
    std::function<void(const Json&)> onEvent;

    QCoro::Task<std::optional<QString>> pick(QString title, std::vector<PickerItem> items) override;
    QCoro::Task<std::optional<QString>> prompt(QString title, QString initial, QString label, bool multiline,
                                               std::function<bool(const QString&)> accept) override;
    QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel) override;
    QCoro::Task<void> editor(QString title, QString link, QString name, EditorSave save) override;
    void showQr(QString link, QString remark) override;
    QCoro::Task<std::optional<int>> actionSheet(QString title, QString meta, QString hint,
                                                std::vector<RowAction> actions) override;
    QCoro::Task<void> sortSheet(std::shared_ptr<SortSheetModel> model) override;
    // Tells {"dialog": "menu", "at": [x, y], "items"}; answered like a sheet.
    QCoro::Task<std::optional<int>> pointerMenu(QPointF at, std::vector<RowAction> actions) override;

    // The last sort sheet opened, kept for a look at its lines.
    std::shared_ptr<SortSheetModel> lastSortSheet;

private:
    std::optional<Json> _next();
    // The next answer as an index into `actions`: an index or an action's key.
    std::optional<int> _chosen(const std::vector<RowAction>& actions);
    void _tell(const char* kind, const QString& title, const QString& body, const QString& confirmLabel,
               Json items) const;
};

}  // namespace harlix
