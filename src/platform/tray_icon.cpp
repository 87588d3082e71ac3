/*
 * Keeps a Qt tray icon and its context menu together in one private struct. setMenu turns entries
 * into menu actions that carry their key as a property, and menu and _click read those same
 * actions back, so no second list can drift from the widget. User clicks leave as the leftClicked
 * and itemClicked signals.
 */
#include "platform/tray_icon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace harlix {

namespace {
// Where an action keeps its entry's key.
constexpr const char* kKeyProperty = "harlixTrayKey";
}  // namespace

struct TrayIcon::Parts {
    QMenu menu;
    QSystemTrayIcon icon;  // goes first, while the menu it shows is still there
};

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), parts_(std::make_unique<Parts>()) {
    parts_->icon.setContextMenu(&parts_->menu);
    connect(&parts_->icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as a double click or the request for the context menu, emit
                // nothing.
                if (reason == QSystemTrayIcon::Trigger) Q_EMIT leftClicked();
            });
}

TrayIcon::~TrayIcon() { parts_->icon.hide(); }

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::setIcon(const QString& path) { parts_->icon.setIcon(QIcon(path)); }

void TrayIcon::setToolTip(const QString& text) { parts_->icon.setToolTip(text); }

void TrayIcon::setMenu(const std::vector<TrayEntry>& entries) {
    QMenu& menu = parts_->menu;
    // Deletes the actions the menu owns and their connections with them, so an old key cannot be
    // emitted later.
    menu.clear();
    for (const TrayEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator()->setEnabled(false);
            continue;
        }
        QAction* action = menu.addAction(entry.label);
        action->setEnabled(entry.enabled);
        action->setProperty(kKeyProperty, entry.key);
        // The lambda keeps its own copy, since the entries belong to the caller and may be gone by
        // the click.
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT itemClicked(key); });
    }
}

void TrayIcon::show() { parts_->icon.show(); }
void TrayIcon::hide() { parts_->icon.hide(); }

QString TrayIcon::toolTip() const { return parts_->icon.toolTip(); }
bool TrayIcon::visible() const { return parts_->icon.isVisible(); }

std::vector<TrayEntry> TrayIcon::menu() const {
    std::vector<TrayEntry> out;
    for (const QAction* action : parts_->menu.actions()) {
        if (action->isSeparator()) {
            // setMenu stores no key or label for a separator, so both come back empty.
            out.push_back(TrayEntry{{}, {}, false, true});
            continue;
        }
        out.push_back(
            TrayEntry{action->property(kKeyProperty).toString(), action->text(), action->isEnabled(), false});
    }
    return out;
}

bool TrayIcon::_click(const QString& key) {
    for (QAction* action : parts_->menu.actions()) {
        // trigger() on a disabled action emits nothing, so skipping it keeps the answer true to
        // what happened.
        if (action->isSeparator() || !action->isEnabled()) continue;
        if (action->property(kKeyProperty).toString() != key) continue;
        action->trigger();
        return true;
    }
    return false;
}

}  // namespace harlix
