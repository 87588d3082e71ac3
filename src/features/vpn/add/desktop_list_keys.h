#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QKeyEvent;
class QQuickWindow;

namespace harlix {

// Whether the window's focused item is, or sits inside, an editable text.
bool focusIsInTextField(QQuickWindow* window);

// What the desktop list's keys need to know at the moment of a key.
struct DesktopKeyContext {
    bool mounted = true;
    bool pointer = true;       // the shell is driven by a pointer
    bool routeCurrent = true;  // nothing is stacked over the list
    bool subsTab = false;      // the Subscriptions tab is the current one
    QStringList subGroupIds;   // the Subscriptions tab's groups, in order
    QString subFilter;         // the group shown alone; empty for all
    bool focusInTextField = false;
};

// The desktop list's app-wide keys: Ctrl+V outside a text field pastes into the add flow, Ctrl+Tab
// and Ctrl+Shift+Tab step through the subscriptions. Installed on the application, it acts only on
// key events sent to a QQuickWindow, so each key is seen once whatever item receives it.
class DesktopListKeys final : public QObject {
public:
    struct Hooks {
        std::function<DesktopKeyContext(QQuickWindow*)> context;
        std::function<void()> smartPaste;  // started, not waited for
        std::function<void(QString filter)> setSubFilter;
    };
    explicit DesktopListKeys(Hooks hooks, QObject* parent = nullptr);

    // Whether the key is consumed; modifiers come from the event itself.
    bool _onKey(const QKeyEvent& event, const DesktopKeyContext& context);
    bool _onCtrlTab(Qt::KeyboardModifiers modifiers, const DesktopKeyContext& context);
    // The stop `step` places away from the current one among all, then each group; wraps.
    static QString _cycleSub(const DesktopKeyContext& context, int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Hooks hooks_;
};

// The search field's keys under a remote control.
struct RemoteKeyAnswer {
    bool handled = false;
    std::optional<QString> direction;  // "up", "down", "left", "right": move the focus that way
    bool giveUp = false;               // give the focus up (also when a move finds nothing)
    bool showKeyboard = false;         // ask for the on-screen keyboard
};
RemoteKeyAnswer searchRemoteKey(int key, bool release, bool textEmpty);

}  // namespace harlix
