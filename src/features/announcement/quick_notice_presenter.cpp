/*
 * Shows the notices as QML views and turns their close codes into the answers the callers expect.
 * The show methods differ in the file and properties they pass; _present does the shared work of
 * loading the component, creating the view with a NoticeViewResult, opening it and waiting for its
 * code. A view that cannot be made, or whose screen goes, gives gone, which reads as no or as
 * dismissed. The toast has no result to wait for and goes through a QML singleton.
 */
#include "features/announcement/quick_notice_presenter.h"

#include <QCoro/QCoroSignal>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "design/surfaces_overlays.h"
#include "features/announcement/announcement_dialog.h"
#include "features/announcement/notice_view_result.h"
#include "features/announcement/startup_notice_queue.h"
#include "features/logs/log_buffer.h"

namespace harlix {

namespace {

QString moduleFile(const QString& file) { return QStringLiteral("qrc:/qt/qml/Harlix/Announcement/") + file; }

}  // namespace

// Static and with its arguments by value, so the wait does not depend on the presenter object
// staying alive.
QCoro::Task<int> QuickNoticePresenter::_present(QPointer<QQuickItem> screen, QString file,
                                                QVariantMap properties) {
    // The QPointer turns null when the item is destroyed, and an item outside a scene has no
    // window to show anything in.
    if (!screen || !screen->window()) co_return NoticeViewResult::gone;
    QQmlEngine* engine = qmlEngine(screen);
    if (!engine) co_return NoticeViewResult::gone;
    QQmlComponent component(engine, QUrl(moduleFile(file)));
    // Nothing below waits for loading, so anything but ready ends the call here.
    if (!component.isReady()) {
        appLog(LogLevel::error, QStringLiteral("notice view %1: %2").arg(file, component.errorString()));
        co_return NoticeViewResult::gone;
    }
    auto outcome = std::make_unique<NoticeViewResult>();
    properties.insert(QStringLiteral("outcome"), QVariant::fromValue(outcome.get()));
    // The visual parent is the window's content item, so the view can lie over the whole window;
    // the QObject parent set further down is the screen, which governs its lifetime.
    properties.insert(QStringLiteral("parent"),
                      QVariant::fromValue<QObject*>(screen->window()->contentItem()));
    QObject* view = component.createWithInitialProperties(properties, qmlContext(screen));
    if (!view) {
        appLog(LogLevel::error, QStringLiteral("notice view %1: ") + component.errorString());
        co_return NoticeViewResult::gone;
    }
    // Owned by the screen: when it goes, the view goes and the wait ends. The view destroys
    // itself once it has closed.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::JavaScriptOwnership);
    view->setParent(screen);
    NoticeViewResult* watched = outcome.get();
    // watched is also the context object, so the connection goes with the outcome: a view
    // destroyed after this coroutine has finished calls nothing.
    QObject::connect(view, &QObject::destroyed, watched,
                     [watched] { watched->finish(NoticeViewResult::gone); });
    QMetaObject::invokeMethod(view, "open");
    // The view may have finished during open(). The signal would then be past already, and waiting
    // for it would not end.
    if (!outcome->done()) {
        auto finishing = qCoro(watched, &NoticeViewResult::finished);
        co_await finishing;
    }
    co_return outcome->code();
}

QCoro::Task<void> QuickNoticePresenter::showAnnouncement(std::shared_ptr<AnnouncementDialog> dialog) {
    // Keeps the QML engine from deleting the dialog, whose lifetime is counted by shared pointers;
    // the parameter holds one of them until the view has closed.
    QQmlEngine::setObjectOwnership(dialog.get(), QQmlEngine::CppOwnership);
    auto presenting = _present(screen_, QStringLiteral("AnnouncementView.qml"),
                               {{QStringLiteral("dialog"), QVariant::fromValue(dialog.get())}});
    co_await presenting;
}

QCoro::Task<bool> QuickNoticePresenter::askOpen(OpenQuestion question) {
    auto presenting = _present(screen_, QStringLiteral("OpenAskView.qml"),
                               {{QStringLiteral("question"), question.text},
                                {QStringLiteral("openWord"), question.openWord},
                                {QStringLiteral("closeWord"), question.closeWord}});
    // Only code 1 is a yes; 0 and gone (-1) both give false.
    co_return co_await presenting == 1;
}

QCoro::Task<void> QuickNoticePresenter::showWhatsNew(WhatsNewView view) {
    auto presenting = _present(screen_, QStringLiteral("WhatsNewSheet.qml"),
                               {{QStringLiteral("title"), view.title},
                                {QStringLiteral("lines"), view.lines},
                                {QStringLiteral("okWord"), view.okWord}});
    co_await presenting;
}

QCoro::Task<UpdateChoice> QuickNoticePresenter::showUpdatePage(UpdatePageView view) {
    auto presenting = _present(screen_, QStringLiteral("UpdatePage.qml"),
                               {{QStringLiteral("title"), view.title},
                                {QStringLiteral("versionLine"), view.line},
                                {QStringLiteral("body"), view.body},
                                {QStringLiteral("updateWord"), view.updateWord},
                                {QStringLiteral("laterWord"), view.laterWord}});
    const int code = co_await presenting;
    // 1 is update and 0 is later; gone (-1) and other codes count as dismissed.
    co_return code == 1 ? UpdateChoice::update : code == 0 ? UpdateChoice::later : UpdateChoice::dismissed;
}

QCoro::Task<bool> QuickNoticePresenter::showUpdateSheet(UpdatePageView view) {
    auto presenting = _present(screen_, QStringLiteral("UpdateSheet.qml"),
                               {{QStringLiteral("title"), view.title},
                                {QStringLiteral("versionLine"), view.line},
                                {QStringLiteral("updateWord"), view.updateWord}});
    co_return co_await presenting == 1;
}

void QuickNoticePresenter::toastError(QString text) {
    // An error toast is dropped without a trace when the screen, its engine or the toast singleton
    // is not there.
    if (!screen_) return;
    QQmlEngine* engine = qmlEngine(screen_);
    if (!engine) return;
    auto* toast = engine->singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast"));
    if (!toast) return;
    QJSValue options = engine->newObject();
    options.setProperty(QStringLiteral("icon"), QStringLiteral("\u26A0"));
    toast->show(screen_, text, options);
}

std::unique_ptr<NoticeQueue> makeScreenNoticeQueue(ContainerLink container, QPointer<QQuickItem> screen,
                                                   std::function<bool()> sweeping) {
    // The parts left unset here take their defaults: the app's language, the system clock, the
    // app's log and the backend's notice.
    NoticeQueueParts parts;
    parts.container = std::move(container);
    parts.presenter = std::make_shared<QuickNoticePresenter>(screen);
    parts.opener = std::make_shared<DesktopNoticeLinkOpener>();
    parts.sweeping = std::move(sweeping);
    return makeNoticeQueue(std::move(parts));
}

}  // namespace harlix
