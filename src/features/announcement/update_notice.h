#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "core/telemetry/update_check.h"
#include "data/models/json.h"
#include "features/announcement/notice_context.h"

namespace harlix {

// The update notice: a full-screen page once per offered version and day.
class UpdateNotice {
public:
    static constexpr const char* kSeenKey = "tolmar_update_seen";
    static constexpr qint64 kQuietMs = 24LL * 60 * 60 * 1000;

    // True when the page was shown. Never fails: every failure ends the step without a word.
    static QCoro::Task<bool> maybeShowUpdateBanner(NoticeContext context);

    // The offer on demand (after a manual check) as a small sheet; its button opens the release's
    // page. Completes when the sheet has closed.
    static QCoro::Task<void> showUpdateSheet(NoticeContext context, UpdateInfo info);

    // Whether `version` is to be offered at `nowMs`, given the stored record. A record from a
    // clock that was set ahead ("at" later than now) does not hide the release.
    static bool updatePageDue(const std::optional<Json>& seen, const QString& version, qint64 nowMs);

    // The release's page for its checked installer link: "https://<download host>/harlix/<version>/";
    // none for any other link.
    static std::optional<QString> releasePage(const QString& installerLink, const QString& downloadHost);

    // Gives the release page to the browser; a link that is not on the download host, or that
    // the desktop does not take, gives the "updOpenFailed" toast. The link handed over, or none.
    static QCoro::Task<std::optional<QString>> _open(NoticeContext context, QString installerLink);

    static UpdatePageView pageView(const UpdateInfo& info, const Strings& strings);
};

}  // namespace harlix
