#pragma once

#include "app/shells/landscape_nav.h"
#include "app/shells/shell_rows_model.h"
#include "app/shells/shell_sources.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace harlix {

struct StoreCounts {
    int subscriptions = 0;
    int imported = 0;
};

// What the landscape shell reads; `landscapeShellPartsOf` builds the app's.
struct LandscapeShellParts {
    ShellSources shell;
    // Completes once the stores have loaded, with their sizes; none when the load failed.
    std::function<QCoro::Task<std::optional<StoreCounts>>()> restored;
};

LandscapeShellParts landscapeShellPartsOf(ProviderContainer& container);

extern ObjectProvider<const LandscapeShellParts> landscapeShellPartsProvider;

// The two-pane shell: the shown destination and every way to change it (header buttons, keys,
// back requests, pane back buttons, the TV's start rule, the hidden speed test), the column's
// width and which panes exist. `chrome` is decided here (the remote's on a TV, the pointer's
// elsewhere); the view hands it to every control it makes.
class LandscapeShellState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool rtl READ rtl NOTIFY changed)
    Q_PROPERTY(bool tv READ tv WRITE setTv NOTIFY changed)
    Q_PROPERTY(QString dest READ destName NOTIFY changed)
    Q_PROPERTY(int destIndex READ destIndex NOTIFY changed)
    Q_PROPERTY(harlix::ShellChrome chrome READ chrome NOTIFY changed)
    Q_PROPERTY(harlix::ShellShortcutsModel* shortcuts READ shortcutsModel CONSTANT)
    Q_PROPERTY(harlix::ShellHeaderButtonsModel* headerButtons READ headerButtonsModel CONSTANT)
    Q_PROPERTY(harlix::ShellPanesModel* panes READ panesModel CONSTANT)

public:
    explicit LandscapeShellState(QObject* parent = nullptr);
    ~LandscapeShellState() override;

    void useParts(LandscapeShellParts parts);
    // Begins watching and, on a TV, the start rule; QML calls it through componentComplete.
    void start();

    bool tv() const { return tv_; }
    void setTv(bool tv);
    ShellChrome chrome() const { return landscapeChrome(tv_); }
    // The destination drawn (the stored one unless the speed test is hidden).
    ShellDest shown() const;
    QString destName() const { return shellDestName(shown()); }
    int destIndex() const { return static_cast<int>(shown()); }
    // The keys in force.
    const std::vector<ShellShortcutRow>& shortcuts() const { return shortcuts_.rows(); }
    // The column header's buttons in their order.
    const std::vector<ShellHeaderButtonRow>& headerButtons() const { return headerButtons_.rows(); }
    // The five panes in stack order.
    const std::vector<ShellPaneRow>& panes() const { return panes_.rows(); }
    ShellShortcutsModel* shortcutsModel() { return &shortcuts_; }
    ShellHeaderButtonsModel* headerButtonsModel() { return &headerButtons_; }
    ShellPanesModel* panesModel() { return &panes_; }
    std::vector<HeaderButton> buttons() const;

    Q_INVOKABLE qreal columnWidth(qreal available) const { return landscapeColumnWidth(available, tv_); }
    Q_INVOKABLE void go(const QString& dest);
    Q_INVOKABLE void toggle(const QString& dest);
    // A key sequence (portable text): true when a shortcut in force took it.
    Q_INVOKABLE bool trigger(const QString& sequence);
    // "left" (allowed; leaving does nothing) or "refused" (back to the server list).
    Q_INVOKABLE QString back();

    void go(ShellDest dest);

    // Right-to-left text in the labels' language.
    bool rtl() const;
    // A text of the labels' language: the main table, or the shell's lookup for `shell`.
    Q_INVOKABLE QString text(const QString& key, bool shell = false) const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // The destination changed: the view fades the new pane in.
    void destSwitched();

private:
    void onDestChanged();
    // The three lists anew from the destination, the chrome, the speed test's mode and the language.
    void refreshRows();
    void fixHiddenSpeed();
    static QCoro::Task<void> _startRule(QPointer<LandscapeShellState> self);

    LandscapeShellParts parts_;
    bool started_ = false;
    bool tv_ = false;
    std::optional<ShellDest> lastDest_;
    std::array<bool, 5> seen_{};  // shown before, so kept made
    std::vector<QMetaObject::Connection> links_;
    ShellShortcutsModel shortcuts_;
    ShellHeaderButtonsModel headerButtons_;
    ShellPanesModel panes_;
};

}  // namespace harlix
