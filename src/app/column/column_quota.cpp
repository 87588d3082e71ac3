/*
 * Turns a group's usage into the quota bar's fill, colour and texts, with a reason for ending
 * taking precedence over the used fraction in the choice of colour.
 */
#include "app/column/column_quota.h"

#include <algorithm>

#include "core/l10n/text_format.h"
#include "design/shell/shell_text.h"

namespace harlix {

std::optional<ColumnQuota> columnQuota(const Strings& strings, const std::optional<ConfigGroup>& group) {
    if (!group || !group->usedFraction) return std::nullopt;
    // A fraction above 1 counts as fully used, so 1.2 gives a fill of 0 rather than a negative
    // one.
    const double used = std::clamp(*group->usedFraction, 0.0, 1.0);
    ColumnQuota q;
    q.name = group->name;
    q.fill = 1 - used;
    if (group->endedReason) {
        q.color = tokenColor(QStringLiteral("pingBad"));
        const QString why = *group->endedReason == QLatin1String("quota") ? strings.t("subEndedQuota")
                                                                          : strings.t("subEndedExpired");
        q.ended = strings.t("subEnded") + QStringLiteral(" · ") + why;
    } else if (used < 0.8) {
        q.color = tokenColor(QStringLiteral("successTone"));
    } else if (used < 0.95) {
        // Reached from 0.8 up to but not including 0.95: used = 0.85 leaves a fill of 0.15.
        q.color = tokenColor(QStringLiteral("warningTone"));
    } else {
        q.color = tokenColor(QStringLiteral("pingBad"));
    }
    if (group->remainingLabel && !group->remainingLabel->isEmpty()) {
        q.left = fmt(columnText(strings, QStringLiteral("shellLeft")),
                     ltrRun(latinDigits(*group->remainingLabel)));
    }
    if (group->subtitle && !group->subtitle->isEmpty()) q.subtitle = latinDigits(*group->subtitle);
    return q;
}

}  // namespace harlix
