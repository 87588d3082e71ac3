#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace harlix {

// One entry of the tray's menu: a plain item found by its key, or a separator (disabled, no key).
struct TrayEntry {
    QString key;
    QString label;
    bool enabled = false;
    bool separator = false;

    bool operator==(const TrayEntry&) const = default;
};

// The notification-area icon with its tooltip and context menu (QSystemTrayIcon and a QMenu).
// Needs a QApplication: the menu is a widget. The right button pops the menu up by itself.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons at all (false on GNOME without an extension).
    static bool available();

    void setIcon(const QString& path);
    void setToolTip(const QString& text);
    // Replaces the whole menu.
    void setMenu(const std::vector<TrayEntry>& entries);
    void show();
    void hide();

    QString toolTip() const;
    bool visible() const;
    // The menu as its widget holds it now.
    std::vector<TrayEntry> menu() const;
    // Triggers the item as a click on it does; false when no enabled item has that key.
    bool _click(const QString& key);

Q_SIGNALS:
    void leftClicked();
    void itemClicked(const QString& key);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace harlix
