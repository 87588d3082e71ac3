#pragma once

#include <QLocale>

#include <functional>
#include <memory>
#include <optional>

#include "core/l10n/strings.h"
#include "core/providers/provider_container.h"
#include "core/telemetry/announcement_service.h"
#include "features/announcement/notice_life.h"
#include "features/announcement/notice_link_opener.h"
#include "features/announcement/notice_presenter.h"

namespace harlix {

// The notice to show; the default asks the backend (announcementServiceProvider).
using AnnouncementFetch = std::function<QCoro::Task<std::optional<Announcement>>()>;

// What every notice step is given: the app's providers, the screen's views and links, its
// language and clock, and whether the screen is still there.
struct NoticeContext {
    ContainerLink container;  // dark once the app's container has gone, which ends every step
    std::shared_ptr<NoticePresenter> presenter;
    std::shared_ptr<NoticeLinkOpener> opener;
    std::optional<QLocale> locale;     // none: the app's language (localeProvider)
    std::function<qint64()> nowMs;     // none: the system clock
    std::shared_ptr<NoticeLife> life;  // none: always there
    AnnouncementFetch announcement;    // none: the backend's

    bool alive() const { return (!life || life->alive()) && container.get(); }
    qint64 now() const;
    QLocale screenLocale() const;
    Strings strings() const { return Strings(screenLocale()); }
};

}  // namespace harlix
