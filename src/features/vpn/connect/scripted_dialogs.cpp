/*
 * Plays a person's part in the dialogs by feeding them values from a queue. Each coroutine here
 * waits one event loop turn, reports what it would show through `onEvent`, and only then looks at
 * `answers`, so a listener can still push an answer while it handles the report. Answers are used
 * up from the front across all dialogs, which makes their order the script. The prompt and the
 * editor may use several, the sort sheet and the QR code none.
 */
#include "features/vpn/connect/scripted_dialogs.h"

#include "features/vpn/connect/action_prompts.h"
#include "features/vpn/connect/sort_sheet_model.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace harlix {

namespace {

std::string text(const QString& s) { return s.toStdString(); }

// A dialog opens after the caller's turn, as a shown one does: answers set once the action has
// started are still in time.
QCoro::Task<void> opening() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

}  // namespace

// Removes the answer as it hands it over, so each one serves a single dialog even when that dialog
// cannot use it.
std::optional<Json> ScriptedDialogs::_next() {
    if (answers.empty()) return std::nullopt;
    Json a = std::move(answers.front());
    answers.pop_front();
    return a;
}

// Dialogs share these five fields, so some carry other things than their names say: the prompt
// puts its initial text in `body` and its field label in `confirmLabel`, the editor its link and
// its name, the QR code its link in `body`.
void ScriptedDialogs::_tell(const char* kind, const QString& title, const QString& body,
                            const QString& confirmLabel, Json items) const {
    // Without a listener only the report is left out; the dialog still takes its answer.
    if (!onEvent) return;
    onEvent({{"dialog", kind},
             {"title", text(title)},
             {"body", text(body)},
             {"confirmLabel", text(confirmLabel)},
             {"items", std::move(items)}});
}

QCoro::Task<std::optional<QString>> ScriptedDialogs::pick(QString title, std::vector<PickerItem> items) {
    co_await opening();
    Json labels = Json::array();
    for (const PickerItem& i : items) labels.push_back(text(i.label));
    _tell("picker", title, QString(), QString(), labels);
    const std::optional<Json> a = _next();
    if (!a) co_return std::nullopt;
    // The string goes back as it is, without a look at `items`, so the script may name a group
    // that was not listed.
    if (a->is_string()) co_return QString::fromStdString(a->get<std::string>());
    // Goes to the front, ahead of answers already waiting: with {"new": "Work"} and then true
    // queued, the queue becomes "Work", true, and the next dialog to ask gets "Work".
    if (a->is_object() && a->contains("new")) {
        // The name answers the prompt that follows.
        answers.push_front(a->at("new"));
        co_return ActionPrompts::newGroupValue();
    }
    // An answer of another shape, such as a number, is used up and counts as a dismissal.
    co_return std::nullopt;
}

// A refused text does not end the prompt: with "" and "Home" queued and an `accept` that turns
// down empty text, the first is dropped and "Home" is returned. The prompt is dismissed when the
// queue runs out first.
QCoro::Task<std::optional<QString>> ScriptedDialogs::prompt(QString title, QString initial, QString label,
                                                            bool,
                                                            std::function<bool(const QString&)> accept) {
    co_await opening();
    _tell("prompt", title, initial, label, Json::array());
    while (const std::optional<Json> a = _next()) {
        // Ends the prompt, leaving the answers after this one for later dialogs.
        if (!a->is_string()) co_return std::nullopt;
        const QString entered = QString::fromStdString(a->get<std::string>());
        if (accept(entered)) co_return entered;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ScriptedDialogs::confirm(QString title, QString body, QString confirmLabel) {
    co_await opening();
    _tell("confirm", title, body, confirmLabel, Json::array());
    const std::optional<Json> a = _next();
    // Only a Json true confirms; false, a number, a string or an empty queue all give false.
    co_return a && a->is_boolean() && a->get<bool>();
}

QCoro::Task<void> ScriptedDialogs::editor(QString title, QString link, QString name, EditorSave save) {
    co_await opening();
    _tell("editor", title, link, name, Json::array());
    while (const std::optional<Json> a = _next()) {
        if (!a->is_object()) co_return;
        // A key left out takes the value the editor opened with, not one from an earlier refused
        // answer: {"name": "B"} saves the original link under the name B.
        const QString l = QString::fromStdString(a->value("link", text(link)));
        const QString n = QString::fromStdString(a->value("name", text(name)));
        // A false from `save` keeps the editor open, and the next answer is tried.
        if (save(l, n)) co_return;
    }
}

void ScriptedDialogs::showQr(QString link, QString remark) {
    _tell("qr", remark, link, QString(), Json::array());
}

// With actions keyed "ping" and "copy", the answers 1 and "copy" both give 1. A key that no action
// has gives none, as a dismissal does.
std::optional<int> ScriptedDialogs::_chosen(const std::vector<RowAction>& actions) {
    const std::optional<Json> a = _next();
    if (!a) return std::nullopt;
    if (a->is_number_integer()) return a->get<int>();
    if (a->is_string()) {
        const QString key = QString::fromStdString(a->get<std::string>());
        for (size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].key == key) return int(i);
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<int>> ScriptedDialogs::actionSheet(QString title, QString meta, QString hint,
                                                             std::vector<RowAction> actions) {
    co_await opening();
    Json keys = Json::array();
    for (const RowAction& a : actions) keys.push_back(text(a.key));
    // The sheet has one body field to report, so the hint is seen only when there is no meta text.
    _tell("sheet", title, meta.isEmpty() ? hint : meta, QString(), keys);
    co_return _chosen(actions);
}

QCoro::Task<std::optional<int>> ScriptedDialogs::pointerMenu(QPointF at, std::vector<RowAction> actions) {
    co_await opening();
    if (onEvent) {
        Json keys = Json::array();
        for (const RowAction& a : actions) keys.push_back(text(a.key));
        // Built here rather than by _tell, since a menu has a position and no title, body or
        // confirm label.
        onEvent({{"dialog", "menu"}, {"at", {at.x(), at.y()}}, {"items", std::move(keys)}});
    }
    co_return _chosen(actions);
}

QCoro::Task<void> ScriptedDialogs::sortSheet(std::shared_ptr<SortSheetModel> model) {
    co_await opening();
    Json ids = Json::array();
    for (const SortItem& i : model->items()) ids.push_back(text(i.label));
    _tell("sort", model->title(), QString(), QString(), ids);
    // Sharing ownership keeps the model usable after the caller lets go of it, so its lines can
    // still be moved once this dialog has returned. The title and labels are read before the
    // pointer is moved away.
    lastSortSheet = std::move(model);
    co_return;
}

}  // namespace harlix
