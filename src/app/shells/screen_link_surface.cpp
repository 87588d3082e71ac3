/*
 * Shows link toasts and yes-or-no questions through the QML engine and window of a view that may
 * disappear, so a toast with nowhere to appear is dropped silently.
 */
#include "app/shells/screen_link_surface.h"

#include "core/l10n/strings.h"
#include "design/surfaces_overlays.h"
#include "features/announcement/quick_notice_presenter.h"

#include <QJSValue>
#include <QQmlEngine>

namespace harlix {

QLocale ScreenLinkSurface::locale() const { return locale_ ? locale_() : QLocale(QLocale::English); }

void ScreenLinkSurface::toast(LinkToast toast) {
    if (!mounted()) return;
    QQmlEngine* engine = qmlEngine(screen_);
    if (!engine) return;
    auto* shown = engine->singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast"));
    if (!shown) return;
    QJSValue options = engine->newObject();
    // The icon is set only for errors; other toasts pass an options object with no properties.
    if (toast.error) options.setProperty(QStringLiteral("icon"), QStringLiteral("\u26A0"));
    shown->show(screen_, toast.text, options);
}

QCoro::Task<bool> ScreenLinkSurface::ask(QString question, QString addLabel) {
    // Looked up before the card opens, so the button keeps the language in force at the time of
    // asking.
    const QString cancel = Strings(locale()).t("cancel");
    // The same yes-or-no card as a notice's link question.
    auto presenting = QuickNoticePresenter::_present(screen_, QStringLiteral("OpenAskView.qml"),
                                                     {{QStringLiteral("question"), question},
                                                      {QStringLiteral("openWord"), addLabel},
                                                      {QStringLiteral("closeWord"), cancel}});
    // Only the result 1 means yes; every other result gives false.
    co_return co_await presenting == 1;
}

}  // namespace harlix
