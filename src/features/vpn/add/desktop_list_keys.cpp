/*
 * Turns key presses into two list actions, pasting and stepping through the subscription groups,
 * and maps a remote control's keys to answers for a search field. The event filter asks the
 * context hook for a new snapshot at each key press, and the decisions rest on that snapshot and
 * the event alone, so nothing is remembered between keys. A true result swallows the key; false
 * lets it go on to the item it was sent to.
 */
#include "features/vpn/add/desktop_list_keys.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace harlix {

bool focusIsInTextField(QQuickWindow* window) {
    if (!window) return false;
    // Focus may sit on a part inside a field, so the walk climbs the visual parents, and the
    // nearest text item settles the answer.
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        // TextField and TextArea derive from these; a read-only one takes no paste.
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return !item->property("readOnly").toBool();
    }
    return false;
}

DesktopListKeys::DesktopListKeys(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

bool DesktopListKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window || !hooks_.context) return false;
    return _onKey(*static_cast<QKeyEvent*>(event), hooks_.context(window));
}

bool DesktopListKeys::_onKey(const QKeyEvent& event, const DesktopKeyContext& context) {
    // Auto-repeat is turned away, so holding Ctrl+V pastes once.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    // Shift+Tab arrives as Backtab.
    if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) {
        Qt::KeyboardModifiers m = mods;
        if (event.key() == Qt::Key_Backtab) m |= Qt::ShiftModifier;
        return _onCtrlTab(m, context);
    }
    if (event.key() != Qt::Key_V) return false;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    if (!ctrl || alt || !context.mounted || !context.pointer || !context.routeCurrent ||
        context.focusInTextField)
        return false;
    if (hooks_.smartPaste) hooks_.smartPaste();
    return true;
}

bool DesktopListKeys::_onCtrlTab(Qt::KeyboardModifiers modifiers, const DesktopKeyContext& context) {
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (!context.mounted || !context.subsTab || context.subGroupIds.size() < 2 || !context.routeCurrent)
        return false;
    const QString next = _cycleSub(context, (modifiers & Qt::ShiftModifier) ? -1 : 1);
    if (hooks_.setSubFilter) hooks_.setSubFilter(next);
    return true;
}

QString DesktopListKeys::_cycleSub(const DesktopKeyContext& context, int step) {
    QStringList stops{QString()};
    stops.append(context.subGroupIds);
    // A filter that names no listed group gives -1 and counts as the first stop, the empty one for
    // all.
    const qsizetype at = stops.indexOf(context.subFilter);
    const qsizetype current = at < 0 ? 0 : at;
    const qsizetype n = stops.size();
    // C++ keeps the sign of a negative remainder, hence the added n: with two groups n is 3, and
    // stepping back from stop 0 gives -1, then 2, the last group.
    return stops.at(((current + step) % n + n) % n);
}

RemoteKeyAnswer searchRemoteKey(int key, bool release, bool textEmpty) {
    RemoteKeyAnswer a;
    if (release) return a;
    switch (key) {
        case Qt::Key_Down:
            a.direction = QStringLiteral("down");
            break;
        case Qt::Key_Up:
            a.direction = QStringLiteral("up");
            break;
        case Qt::Key_Left:
            // With text in the field, left and right stay unhandled so that they can move the
            // caret.
            if (textEmpty) a.direction = QStringLiteral("left");
            break;
        case Qt::Key_Right:
            if (textEmpty) a.direction = QStringLiteral("right");
            break;
        case Qt::Key_Back:
        case Qt::Key_Escape:
            a.handled = true;
            a.giveUp = true;
            return a;
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            a.handled = true;
            a.showKeyboard = true;
            return a;
        default:
            break;
    }
    a.handled = a.direction.has_value();
    return a;
}

}  // namespace harlix
