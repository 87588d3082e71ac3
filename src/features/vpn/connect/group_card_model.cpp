/*
 * Works out what a group card shows from the inputs alone, with the clock and texts handed in, so
 * equal inputs give equal cards. card picks the header line by state and falls back to metaLine
 * for quota and expiry, then adds the links, the renewal target and the note for a group without
 * rows.
 */
#include "features/vpn/connect/group_card_model.h"

#include "core/l10n/text_format.h"
#include "features/configs/configs_controller.h"
#include "features/vpn/connect/group_actions.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace harlix {

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

// The renewal opens outside input through the system's opener, which takes any scheme: a link
// that the open step would refuse is no link at all here.
std::optional<QString> usable(const std::optional<QString>& link) {
    if (!link || link->trimmed().isEmpty()) return std::nullopt;
    // Parsed just as openSubPage parses it, so a link kept here is not refused there.
    if (!GroupActions::openable(QUrl(link->trimmed(), QUrl::StrictMode))) return std::nullopt;
    return link->trimmed();
}

}  // namespace

QString GroupCardModel::remainingText(qint64 remaining, const Strings& texts) {
    if (remaining < kGiB) return formatBytes(remaining);
    // Rounded to tenths, and a bare ".0" is dropped: 1.5 GiB gives "1.5" and 2.04 GiB gives "2".
    QString n = QString::number(std::round(double(remaining) / double(kGiB) * 10) / 10, 'f', 1);
    if (n.endsWith(QLatin1String(".0"))) n.chop(2);
    return fmt(texts.t("gbAmount"), n);
}

// An ended group returns early with a full bar, whatever numbers its subscription still carries.
GroupMeta GroupCardModel::metaLine(const ConfigGroup& group, const std::optional<Subscription>& sub,
                                   const QDateTime& now, const Strings& texts) {
    GroupMeta out;
    out.key = QStringLiteral("meta");
    if (group.endedReason) {
        out.text =
            texts.t(*group.endedReason == QLatin1String("quota") ? "subEndedQuota" : "subEndedExpired");
        out.tone = QStringLiteral("dangerTone");
        out.bar = MetaBar{1.0, QStringLiteral("dangerTone")};
        return out;
    }
    QStringList parts;
    std::optional<double> fraction;
    bool soon = false;
    // A total of at least 1 keeps the division below defined. Use beyond the total clamps to 0
    // remaining.
    if (sub && sub->totalBytes && *sub->totalBytes >= 1 && sub->usedBytes) {
        const qint64 total = *sub->totalBytes;
        const qint64 remaining = std::clamp(total - *sub->usedBytes, qint64(0), total);
        parts.append(remainingText(remaining, texts));
        fraction = double(remaining) / double(total);
    }
    if (sub && sub->expireEpoch && *sub->expireEpoch >= 1) {
        const qint64 left = *sub->expireEpoch - now.toSecsSinceEpoch();
        if (left >= 0) {
            const qint64 hours = left / 3600;
            // Days are rounded up from whole hours: 24 gives 1, 25 gives 2, and 23 reads as ending
            // today. A past expiry adds no text.
            parts.append(hours >= 24 ? fmt(texts.t("daysLeft"), (hours + 23) / 24) : texts.t("endsToday"));
            soon = hours < 72;
        }
    }
    if (parts.isEmpty()) {
        const auto servers = std::count_if(group.configs.begin(), group.configs.end(),
                                           [](const PingedConfig& r) { return !r.isInfo(); });
        parts.append(fmt(texts.t("configCount"), qint64(servers)));
    }
    out.text = parts.join(QStringLiteral(" · "));
    // The text's tone follows the time left and the bar's the traffic left, so they can differ.
    // Exactly 20% left is already a warning, and exactly 5% is danger.
    out.tone = soon ? QStringLiteral("warningTone") : QStringLiteral("textSecondary");
    if (fraction) {
        const QString tone = *fraction > 0.2    ? QStringLiteral("successTone")
                             : *fraction > 0.05 ? QStringLiteral("warningTone")
                                                : QStringLiteral("dangerTone");
        out.bar = MetaBar{std::clamp(*fraction, 0.0, 1.0), tone};
    }
    return out;
}

// A running update hides the last result, and a result hides the quota line. The links and notes
// below are filled in whichever line is shown.
GroupCard GroupCardModel::card(const GroupCardInputs& in, const Strings& texts) {
    GroupCard out;
    out.busy = in.busy;
    if (in.busy) {
        out.meta = {QStringLiteral("busy"), texts.t("updatingNow"), QStringLiteral("textSecondary"), {}, {}};
    } else if (in.result && in.result->ok) {
        out.meta = {QStringLiteral("ok"),
                    fmt(texts.t("updatedCount"), in.result->servers),
                    QStringLiteral("successTone"),
                    {},
                    {}};
    } else if (in.result) {
        out.meta = {QStringLiteral("fail"),
                    texts.t("updateFailedShort"),
                    in.lightTheme ? QStringLiteral("#ffb91c1c") : QStringLiteral("dangerTone"),
                    {},
                    texts.t("againShort")};
    } else {
        out.meta = metaLine(in.group, in.subscription, in.now, texts);
    }
    out.browser = usable(in.browserUrl);
    out.announce = in.group.announce.value_or(QString());
    if (in.group.endedReason) {
        out.renew = true;
        const std::optional<QString> support =
            in.subscription && !in.onTv ? usable(in.subscription->supportUrl) : std::nullopt;
        const bool hasPage =
            in.subscription && in.subscription->webPageUrl && !in.subscription->webPageUrl->isEmpty();
        // Without a web page the support link comes first and the browser link second; with one
        // the order is reversed. If neither is usable the target stays empty while `renew` is
        // still set.
        std::optional<QString> target = hasPage ? std::nullopt : support;
        if (!target) target = out.browser;
        if (!target) target = support;
        out.renewTarget = target;
    }
    if (in.group.configs.empty()) {
        out.rowsShown = false;
        // An absent fetch state compares unequal, so it takes the empty note without a spinner.
        const bool fetching = in.fetchState == std::optional<QString>(QStringLiteral("fetching"));
        const QString key = fetching ? QStringLiteral("subFetching") : emptySubNoteKey(in.fetchState);
        out.note = CardNote{key, texts.t(key), fetching};
    }
    return out;
}

}  // namespace harlix
