/*
 * Settles the clock and the language of a notice step: a value set in the context wins over the
 * system clock and the app's language.
 */
#include "features/announcement/notice_context.h"

#include <QDateTime>

#include "features/settings/strings_provider.h"

namespace harlix {

qint64 NoticeContext::now() const { return nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch(); }

QLocale NoticeContext::screenLocale() const {
    if (locale) return *locale;
    ProviderContainer* c = container.get();
    // Once the container has gone, Qt's default locale stands in.
    return c ? *c->get(localeProvider) : QLocale();
}

}  // namespace harlix
