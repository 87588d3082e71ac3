/*
 * Decides whether a newer release is offered, shows the offer and opens the release's folder in
 * the browser. The start-up path asks the update check, compares its answer with the stored record
 * of the last offer, writes the new record and only then shows the page. The sheet makes the same
 * offer on demand without consulting that record. Both lead to _open, and the alive checks after
 * the waits stop a step whose screen has gone.
 */
#include "features/announcement/update_notice.h"

#include <QUrl>

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/l10n/text_format.h"
#include "core/providers/providers.h"
#include "data/api/tolmar_api.h"

namespace harlix {

// The page is held back only when the same version was offered less than kQuietMs ago. A missing
// or malformed record counts as no earlier offer.
bool UpdateNotice::updatePageDue(const std::optional<Json>& seen, const QString& version, qint64 nowMs) {
    if (!seen || !seen->is_object()) return true;
    const std::optional<QString> v = stringAt(*seen, "v");
    if (!v || *v != version) return true;
    const auto at = seen->find("at");
    if (at == seen->end() || !at->is_number_integer()) return true;
    const qint64 since = nowMs - at->get<qint64>();
    // A negative span means the clock was set back since the record was written: with 1000 stored
    // and 400 now it is -600. Counting that as due keeps a time in the future from silencing the
    // offer.
    return since < 0 || since >= kQuietMs;
}

std::optional<QString> UpdateNotice::releasePage(const QString& installerLink, const QString& downloadHost) {
    if (!TolmarApi::_isDownloadUrl(installerLink, downloadHost)) return std::nullopt;
    const QUrl url(installerLink, QUrl::StrictMode);
    // Drops the file name and keeps the folder: "/a/b/app.bin" gives "/a/b/" and "/app.bin" gives
    // "/". The fully encoded path keeps its percent escapes, so the joined address can be parsed
    // strictly again.
    const QString folder = url.path(QUrl::FullyEncoded).section(u'/', 0, -2) + u'/';
    // Only host and folder are carried over; a port, query or fragment of the installer link is
    // left out.
    return QStringLiteral("https://") + url.host() + folder;
}

UpdatePageView UpdateNotice::pageView(const UpdateInfo& info, const Strings& strings) {
    UpdatePageView view;
    view.title = strings.t("updateAvailable").replace(QStringLiteral("{v}"), info.latest);
    view.line = info.current + QStringLiteral(" → ") + info.latest;
    view.body = strings.t("updatePageBody");
    view.updateWord = strings.t("refreshAction");
    view.laterWord = strings.t("updateLater");
    return view;
}

QCoro::Task<void> UpdateNotice::showUpdateSheet(NoticeContext context, UpdateInfo info) {
    UpdatePageView view = pageView(info, context.strings());
    // The sheet shares the page's texts except for the word on its button.
    view.updateWord = context.strings().t("updateGet");
    auto showing = context.presenter->showUpdateSheet(std::move(view));
    if (co_await showing && context.alive()) {
        auto opening = _open(context, info.url);
        co_await opening;
    }
}

QCoro::Task<std::optional<QString>> UpdateNotice::_open(NoticeContext context, QString installerLink) {
    const QString failure = context.strings().t("updOpenFailed");
    ProviderContainer* c = context.container.get();
    const QString host = c ? c->get(builtinValuesProvider)->downloadHost().value_or(QString()) : QString();
    const std::optional<QString> page = releasePage(installerLink, host);
    // A link that yields no page and a desktop that refuses it end the same way, with the error
    // toast if the screen is still there.
    if (page && context.opener->open(QUrl(*page, QUrl::StrictMode))) co_return page;
    if (context.alive()) context.presenter->toastError(failure);
    co_return std::nullopt;
}

QCoro::Task<bool> UpdateNotice::maybeShowUpdateBanner(NoticeContext context) {
    if (!context.alive()) co_return false;
    ProviderContainer& c = *context.container.get();
    auto checking = c.get(updateCheckProvider);
    const Computed<std::optional<UpdateInfo>> checked = co_await checking;
    // The order matters: the check must have succeeded and hold an answer before newer() is asked
    // and before the next line unwraps both layers.
    if (!checked.ok() || !*checked.value || !(*checked.value)->newer() || !context.alive()) co_return false;
    const UpdateInfo info = **checked.value;

    // c is a plain reference into the container, which may go during a wait; it is used again here
    // only because the alive check above has passed.
    auto storage = c.get(appStorageProvider);
    auto reading = storage->readJson(QString::fromLatin1(kSeenKey));
    const std::optional<Json> seen = co_await reading;
    // One reading of the clock serves both the test and the record, so the quiet time counts from
    // the moment the offer was judged due.
    const qint64 now = context.now();
    if (!updatePageDue(seen, info.latest, now) || !context.alive()) co_return false;

    // Written before the page shows, so an app that ends with the page open offers it no sooner.
    auto writing = storage->writeJson(QString::fromLatin1(kSeenKey),
                                      Json{{"v", info.latest.toStdString()}, {"at", now}});
    co_await writing;
    if (!context.alive()) co_return false;

    auto showing = context.presenter->showUpdatePage(pageView(info, context.strings()));
    const UpdateChoice choice = co_await showing;
    if (choice == UpdateChoice::update && context.alive()) {
        auto opening = _open(context, info.url);
        co_await opening;
    }
    // True once the page was shown, whatever the user chose and whether or not the browser opened.
    co_return true;
}

}  // namespace harlix
