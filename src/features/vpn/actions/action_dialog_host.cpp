/*
 * Turns each dialog into a coroutine that waits for the QML. A method such as pick registers an
 * entry under a fresh id, emits a request signal with that id and suspends on the entry's
 * completion signal; the matching answer method stores the reply and completes the signal, which
 * lets the coroutine go on. The map and the waiting coroutine share ownership of the entry, so the
 * reply can still be read after the entry has left the map. An answer to an id that is no longer
 * in the map has no effect.
 */
#include "features/vpn/actions/action_dialog_host.h"

#include <QVariantMap>

namespace harlix {

ActionDialogHost::ActionDialogHost(QObject* parent) : QObject(parent) {}

// No answer is stored here, so the waiters read an invalid variant: confirm returns false, and the
// dialogs with an optional result return nullopt.
ActionDialogHost::~ActionDialogHost() {
    // Waiters resume later from posted events and find their screen gone.
    for (auto& [id, open] : open_) open->done.complete();
    open_.clear();
}

// Ids rise from 1, so the map's key order is also the order of opening, which openIds relies on.
std::shared_ptr<ActionDialogHost::Open> ActionDialogHost::_open(int& id) {
    id = nextId_++;
    auto open = std::make_shared<Open>();
    open_[id] = open;
    return open;
}

// The entry is erased before its waiter is completed and before closed goes out, so a handler that
// answers the same id again stops at the lookup. The local pointer keeps the entry alive past the
// erase.
void ActionDialogHost::_finish(int id, QVariant answer) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    std::shared_ptr<Open> open = it->second;
    open_.erase(it);
    open->answer = std::move(answer);
    open->done.complete();
    Q_EMIT closed(id);
}

QList<int> ActionDialogHost::openIds() const {
    QList<int> ids;
    for (const auto& [id, open] : open_) ids.append(id);
    return ids;
}

QCoro::Task<std::optional<QString>> ActionDialogHost::pick(QString title, std::vector<PickerItem> items) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    QVariantList list;
    for (const PickerItem& i : items) {
        list.append(QVariantMap{{QStringLiteral("value"), i.value},
                                {QStringLiteral("label"), i.label},
                                {QStringLiteral("icon"), i.icon}});
    }
    // The entry is registered before the signal goes out, so a handler that answers at once finds
    // its id.
    Q_EMIT pickRequested(id, title, list);
    auto waiting = open->done.wait();
    co_await waiting;
    // Dismissal shows as an invalid or null variant; an empty but non-null string still counts as
    // an answer.
    if (!open->answer.isValid() || open->answer.isNull()) co_return std::nullopt;
    co_return open->answer.toString();
}

QCoro::Task<std::optional<QString>> ActionDialogHost::prompt(QString title, QString initial, QString label,
                                                             bool multiline,
                                                             std::function<bool(const QString&)> accept) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    // Kept in the entry because answerPrompt needs it while this coroutine is suspended.
    open->accept = std::move(accept);
    Q_EMIT promptRequested(id, title, initial, label, multiline);
    auto waiting = open->done.wait();
    co_await waiting;
    if (!open->answer.isValid() || open->answer.isNull()) co_return std::nullopt;
    co_return open->answer.toString();
}

QCoro::Task<bool> ActionDialogHost::confirm(QString title, QString body, QString confirmLabel) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    Q_EMIT confirmRequested(id, title, body, confirmLabel);
    auto waiting = open->done.wait();
    co_await waiting;
    co_return open->answer.toBool();
}

QCoro::Task<void> ActionDialogHost::editor(QString title, QString link, QString name, EditorSave save) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    open->save = std::move(save);
    Q_EMIT editorRequested(id, title, link, name);
    auto waiting = open->done.wait();
    co_await waiting;
}

// There is no id and no entry here: nothing waits for the QR view, and closed is not emitted for
// it.
void ActionDialogHost::showQr(QString link, QString remark) { Q_EMIT qrRequested(link, remark); }

namespace {

// Keeps the order of `actions`, since the QML answers with an index into this list.
QVariantList entriesOf(const std::vector<RowAction>& actions) {
    QVariantList list;
    for (const RowAction& a : actions) {
        list.append(QVariantMap{{QStringLiteral("key"), a.key},
                                {QStringLiteral("label"), a.label},
                                {QStringLiteral("icon"), a.icon},
                                {QStringLiteral("danger"), a.danger}});
    }
    return list;
}

}  // namespace

QCoro::Task<std::optional<int>> ActionDialogHost::actionSheet(QString title, QString meta, QString hint,
                                                              std::vector<RowAction> actions) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    Q_EMIT sheetRequested(id, title, meta, hint, entriesOf(actions));
    auto waiting = open->done.wait();
    co_await waiting;
    if (!open->answer.isValid() || open->answer.isNull()) co_return std::nullopt;
    co_return open->answer.toInt();
}

QCoro::Task<std::optional<int>> ActionDialogHost::pointerMenu(QPointF at, std::vector<RowAction> actions) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    Q_EMIT menuRequested(id, at, entriesOf(actions));
    auto waiting = open->done.wait();
    co_await waiting;
    if (!open->answer.isValid() || open->answer.isNull()) co_return std::nullopt;
    co_return open->answer.toInt();
}

QCoro::Task<void> ActionDialogHost::sortSheet(std::shared_ptr<SortSheetModel> model) {
    int id = 0;
    std::shared_ptr<Open> open = _open(id);
    // The QML gets a raw pointer, so the entry and this coroutine keep the model alive while the
    // sheet is open.
    open->model = model;
    Q_EMIT sortRequested(id, model.get());
    auto waiting = open->done.wait();
    co_await waiting;
}

void ActionDialogHost::answerPick(int id, const QVariant& value) { _finish(id, value); }

// A null or undefined text skips the accept check, so the prompt can be dismissed whatever that
// check would say.
void ActionDialogHost::answerPrompt(int id, const QVariant& text) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    if (text.isValid() && !text.isNull() && it->second->accept && !it->second->accept(text.toString()))
        return;  // refused in place: the prompt stays open
    _finish(id, text);
}

void ActionDialogHost::answerConfirm(int id, bool yes) { _finish(id, yes); }

void ActionDialogHost::saveEditor(int id, const QString& link, const QString& name) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    // The copy keeps the callable alive should the entry be erased while it runs; _finish looks
    // the id up afresh.
    EditorSave save = it->second->save;
    if (save && !save(link, name)) return;  // the editor stays open
    _finish(id, QVariant());
}

void ActionDialogHost::dismissEditor(int id) { _finish(id, QVariant()); }

void ActionDialogHost::answerSheet(int id, int index) {
    // Index 0 is a real choice, so dismissal needs a negative one: 2 comes back as 2, while -1
    // becomes an invalid variant and so nullopt.
    _finish(id, index < 0 ? QVariant() : QVariant(index));
}

void ActionDialogHost::answerMenu(int id, int index) {
    _finish(id, index < 0 ? QVariant() : QVariant(index));
}

void ActionDialogHost::closeSort(int id) { _finish(id, QVariant()); }

}  // namespace harlix
