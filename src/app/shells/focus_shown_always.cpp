/*
 * Gives the control that holds a window's active focus a Tab focus reason, so that it draws its
 * focus. FocusShownAlways only finds the window: once the process-wide flag is set, apply() passes
 * its item's window to keepIn(), which puts one FocusShownKeeper there. From then on the keeper
 * works alone, driven by the window's focus changes and by the control's own reason changes.
 */
#include "app/shells/focus_shown_always.h"

#include <QMetaProperty>
#include <QQuickWindow>

namespace harlix {

namespace {

bool asked = false;
constexpr const char* kKept = "harlixFocusShownAlways";

bool keyboardReason(int reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// The nearest control at or above the focused item: what draws the focus is a control's
// `visualFocus`, which follows its `focusReason`.
QQuickItem* controlOf(QQuickItem* item) {
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        const QMetaObject* meta = at->metaObject();
        if (meta->indexOfProperty("visualFocus") >= 0 && meta->indexOfProperty("focusReason") >= 0) return at;
    }
    return nullptr;
}

void showFocusOf(QQuickItem* control) {
    if (!control || !control->hasActiveFocus()) return;
    // The write fires the notify signal that recheck() listens to; this test ends that second
    // pass, since the reason is a keyboard one by then.
    if (!keyboardReason(control->property("focusReason").toInt()))
        control->setProperty("focusReason", static_cast<int>(Qt::TabFocusReason));
}

}  // namespace

FocusShownKeeper::FocusShownKeeper(QQuickWindow* window) : QObject(window), window_(window) {
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusShownKeeper::follow);
    follow();
}

void FocusShownKeeper::follow() {
    // Dropped first, or a control that lost the focus would go on calling recheck().
    QObject::disconnect(reasonWatch_);
    control_ = controlOf(window_->activeFocusItem());
    if (!control_) return;
    showFocusOf(control_);
    // A click on the control that has the focus sets its reason anew without moving the focus.
    const QMetaProperty reason =
        control_->metaObject()->property(control_->metaObject()->indexOfProperty("focusReason"));
    if (reason.hasNotifySignal()) {
        reasonWatch_ = QObject::connect(control_, reason.notifySignal(), this,
                                        metaObject()->method(metaObject()->indexOfSlot("recheck()")));
    }
}

void FocusShownKeeper::recheck() { showFocusOf(control_); }

bool FocusShownAlways::on() { return asked; }

void FocusShownAlways::keepIn(QQuickWindow* window) {
    // The mark sits on the window itself, so two instances in one window still make a single
    // keeper.
    if (!window || window->property(kKept).toBool()) return;
    window->setProperty(kKept, true);
    // The window becomes the keeper's parent and deletes it.
    new FocusShownKeeper(window);
}

void FocusShownAlways::setItem(QQuickItem* item) {
    if (item == item_) return;
    QObject::disconnect(windowWatch_);
    item_ = item;
    if (item_) windowWatch_ = connect(item_, &QQuickItem::windowChanged, this, &FocusShownAlways::apply);
    Q_EMIT changed();
    apply();
}

void FocusShownAlways::setRemote(bool remote) {
    if (remote == remote_) return;
    remote_ = remote;
    if (remote_) asked = true;
    Q_EMIT changed();
    apply();
}

void FocusShownAlways::apply() {
    if (asked && item_) keepIn(item_->window());
}

}  // namespace harlix
