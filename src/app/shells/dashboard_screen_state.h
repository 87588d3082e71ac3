#pragma once

#include "app/shells/portrait_nav.h"
#include "app/shells/screen_making.h"
#include "app/shells/shell_presenter.h"
#include "app/shells/shell_sources.h"
#include "core/device_form.h"
#include "core/state/app_activity.h"
#include "features/announcement/notice_queue.h"
#include "features/links/link_intake.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSizeF>
#include <QVariant>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace harlix {

// What the dashboard drives besides its pages; `dashboardPartsOf` builds the app's, a test hands
// in its own (any callback may be none).
struct DashboardParts {
    ShellSources shell;
    // The device is a TV: its layout is the TV's whatever the size.
    bool tvDevice = false;
    // The connection's OpenVPN link that waits for credentials, and the signal of its changes.
    std::function<std::optional<QString>()> credentialsUri;
    std::shared_ptr<NotifierBase> runtimeChanges;
    // After saved credentials; may fail.
    std::function<QCoro::Task<void>()> retryLast;
    // The start-up notices and the link intake, over the dashboard's view.
    std::function<std::unique_ptr<NoticeQueue>(QPointer<QQuickItem> screen)> makeNoticeQueue;
    std::function<std::shared_ptr<LinkIntake>(QPointer<QQuickItem> screen)> makeLinks;
    std::function<void()> heartbeat;
    // The app is back; `away` is how long it was paused, none when it was not.
    std::function<void(std::optional<std::chrono::milliseconds> away)> resumed;
    // Visibility and focus of the window.
    std::function<AppActivityState()> activity;
    std::shared_ptr<NotifierBase> activityChanges;
    std::function<std::chrono::steady_clock::time_point()> now = &std::chrono::steady_clock::now;
};

DashboardParts dashboardPartsOf(ProviderContainer& container);

// What a DashboardScreenState made by QML runs on, unless overridden.
extern ObjectProvider<const DashboardParts> dashboardPartsProvider;

// The dashboard: which layout the window gets, the portrait tabs and pages, the back request, and
// the work of the open app (notices, link intake, heartbeat, resume, credentials prompt).
class DashboardScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QString layout READ layoutName NOTIFY changed)
    Q_PROPERTY(bool portrait READ portrait NOTIFY changed)
    // The shell to make: none until the view has a size (at 0 × 0 the form reads portrait, and
    // the portrait pages would be made only to be thrown away once the real size arrives).
    Q_PROPERTY(bool portraitShell READ portraitShell NOTIFY changed)
    Q_PROPERTY(bool landscapeShell READ landscapeShell NOTIFY changed)
    Q_PROPERTY(bool rtl READ rtl NOTIFY changed)
    Q_PROPERTY(bool tv READ tv NOTIFY changed)
    Q_PROPERTY(QVariantList barItems READ barItems NOTIFY changed)
    Q_PROPERTY(int barIndex READ barIndex NOTIFY changed)
    Q_PROPERTY(QString tab READ tabName NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int fromPage READ fromPageValue NOTIFY changed)
    Q_PROPERTY(int slideDir READ slideDir NOTIFY changed)
    Q_PROPERTY(QVariantList pagesMade READ pagesMade NOTIFY changed)
    Q_PROPERTY(int settingsDepth READ settingsDepth WRITE setSettingsDepth NOTIFY settingsDepthChanged)
    Q_PROPERTY(QObject* presenter READ presenterObject WRITE setPresenterObject NOTIFY changed)
    Q_PROPERTY(QQuickItem* screen READ screen WRITE setScreen NOTIFY changed)

public:
    explicit DashboardScreenState(QObject* parent = nullptr);
    ~DashboardScreenState() override;

    // For C++ owners: the parts to run on (before `start`) and the presenter (not owned).
    void useParts(DashboardParts parts);
    void setPresenter(ShellPresenter* presenter);
    // Begins watching; QML calls it through componentComplete.
    void start();

    QSizeF size() const { return size_; }
    void setSize(QSizeF size);
    LayoutMode layout() const;
    QString layoutName() const { return layoutModeName(layout()); }
    bool portrait() const { return layout() == LayoutMode::portrait; }
    bool tv() const { return layout() == LayoutMode::tv; }
    bool sized() const { return !size_.isEmpty(); }
    bool portraitShell() const { return sized() && portrait(); }
    bool landscapeShell() const { return sized() && !portrait(); }
    std::vector<NavTab> bar() const;
    QVariantList barItems() const;
    NavTab shownTab() const;
    QString tabName() const { return navTabName(shownTab()); }
    int barIndex() const { return portraitBarIndex(shownTab(), bar()); }
    int page() const { return portraitPageOf(shownTab()); }
    std::optional<int> fromPage() const { return fromPage_; }
    int fromPageValue() const { return fromPage_.value_or(-1); }
    int slideDir() const { return slideDir_; }
    QObject* presenterObject() const { return presenterObject_; }
    void setPresenterObject(QObject* presenter);
    // The view the notices and the link questions open over; the link intake starts only while
    // it is there.
    QQuickItem* screen() const { return screen_; }
    void setScreen(QQuickItem* screen);

    // The bar's choice of the tab at this position.
    Q_INVOKABLE void choose(int position);
    // The back request in the portrait layout: "popped" (the page pushed over the settings page
    // goes), "left" (allowed; leaving does nothing) or "refused" (back to the connect page).
    Q_INVOKABLE QString back();
    // The pages on the settings page's stack, the settings page itself included.
    int settingsDepth() const { return settingsDepth_; }
    void setSettingsDepth(int depth);
    // Per page, in page order: made (the page in sight, and every page shown before).
    QVariantList pagesMade() const;
    // How page i is drawn at fade progress v: {opacity, offsetX, painted, active}.
    Q_INVOKABLE QVariantMap pageLook(int page, qreal v, bool rtl) const;
    // The view drew its first frame: the notices, the link intake and the heartbeat begin.
    Q_INVOKABLE void firstFrameShown();

    bool noticesRunning() const { return notices_ != nullptr; }
    const std::shared_ptr<LinkIntake>& links() const { return links_; }

    // Right-to-left text in the labels' language.
    bool rtl() const;
    // A text of the labels' language: the main table, or the shell's lookup for `shell`.
    Q_INVOKABLE QString text(const QString& key, bool shell = false) const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // A page switch began: the view runs its fade from 0.
    void pageSwitched();
    void settingsDepthChanged();
    // The settings page's stack pops its top page.
    void settingsPopRequested();

private:
    void onTabChanged();
    void onRuntimeChanged();
    void onActivityChanged();
    void fixMissingTab();
    static QCoro::Task<void> _askCredentials(QPointer<DashboardScreenState> self, QString uri);

    DashboardParts parts_;
    bool started_ = false;
    QSizeF size_{360, 750};
    ShellPresenter* presenter_ = nullptr;
    QObject* presenterObject_ = nullptr;
    std::optional<NavTab> lastTab_;
    std::optional<int> fromPage_;
    int slideDir_ = 1;
    std::optional<QString> lastCredentials_;
    std::optional<AppActivityState> lastActivity_;
    std::optional<std::chrono::steady_clock::time_point> pausedAt_;
    bool firstFrame_ = false;
    std::array<bool, 3> seenPages_{};
    int settingsDepth_ = 1;
    QPointer<QQuickItem> screen_;
    std::unique_ptr<NoticeQueue> notices_;
    std::shared_ptr<LinkIntake> links_;
    std::vector<QMetaObject::Connection> watches_;
};

}  // namespace harlix
