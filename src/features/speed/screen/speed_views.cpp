/*
 * Turns a speed test's numbers into display values: rate texts, verdicts per use, the stability
 * line and the step cells. The functions keep no state and return label keys, tone names or
 * translated text, which the screen's state packs for QML.
 */
#include "features/speed/screen/speed_views.h"

#include "core/l10n/text_format.h"

#include <algorithm>

namespace harlix {

QString speedMbps(std::optional<double> value) {
    if (!value) return QStringLiteral("-");
    // The limit is tested before rounding, so 99.96 gives "100.0" while 100.4 gives "100".
    return QString::number(*value, 'f', *value >= 100 ? 0 : 1);
}

std::vector<SpeedVerdict::Row> SpeedVerdict::rows(const SpeedState& s) {
    // Missing values are filled in before judging. A missing upload takes the download's rate, and
    // missing jitter counts as 0, so neither lowers a verdict by itself. A missing ping becomes
    // 999, which is beyond even the ok limits for calls and games, so both come out as no.
    const double down = s.downMbps.value_or(0);
    const double up = s.upMbps.value_or(down);
    const int ping = s.pingMs.value_or(999);
    const int jitter = s.jitterMs.value_or(0);
    const auto judge = [](bool good, bool ok) { return good ? Fit::good : ok ? Fit::ok : Fit::no; };
    // For example, 20 down, 1 up, ping 100 and jitter 10 give good for browsing and HD, and ok for
    // 4K, calls and games. The call misses good only through its upload, as 1 is below 1.5.
    return {
        {QStringLiteral("speedUseBrowse"), judge(down >= 1, down >= 0.3)},
        {QStringLiteral("speedUseHd"), judge(down >= 5, down >= 2.5)},
        {QStringLiteral("speedUse4k"), judge(down >= 25, down >= 15)},
        {QStringLiteral("speedUseCall"),
         judge(down >= 3 && up >= 1.5 && ping < 150, down >= 1 && up >= 0.5 && ping < 300)},
        {QStringLiteral("speedUseGame"), judge(ping < 80 && jitter < 20, ping < 150 && jitter < 40)},
    };
}

QString SpeedVerdict::fitName(Fit fit) {
    // There is no default case: Fit::no leaves the switch for the final return, as would a value
    // added later without its own case. The two functions below work the same way.
    switch (fit) {
        case Fit::good:
            return QStringLiteral("good");
        case Fit::ok:
            return QStringLiteral("ok");
        case Fit::no:
            break;
    }
    return QStringLiteral("no");
}

QString SpeedVerdict::fitKey(Fit fit) {
    switch (fit) {
        case Fit::good:
            return QStringLiteral("speedFitGood");
        case Fit::ok:
            return QStringLiteral("speedFitOk");
        case Fit::no:
            break;
    }
    return QStringLiteral("speedFitNo");
}

QString SpeedVerdict::fitTone(Fit fit) {
    switch (fit) {
        case Fit::good:
            return QStringLiteral("successTone");
        case Fit::ok:
            return QStringLiteral("warningTone");
        case Fit::no:
            break;
    }
    return QStringLiteral("dangerTone");
}

SpeedStabilityLine speedStabilityLine(const Strings& strings, const SpeedStability& stability) {
    if (stability.stalls >= 1) {
        const QString key = QStringLiteral("speedDrops");
        return {key, fmt(strings.t(key), stability.stalls), QStringLiteral("dangerTone")};
    }
    // A single dip still counts as steady; the wavy line needs two.
    if (stability.dips >= 2) {
        const QString key = QStringLiteral("speedWavy");
        return {key, strings.t(key), QStringLiteral("warningTone")};
    }
    const QString key = QStringLiteral("speedSteady");
    return {key, strings.t(key), QStringLiteral("successTone")};
}

std::vector<SpeedStep> speedSteps(const Strings& strings, const SpeedState& s) {
    const bool latency = s.phase == SpeedPhase::preparing || s.phase == SpeedPhase::latency;
    const bool down = s.phase == SpeedPhase::download;
    const bool up = s.phase == SpeedPhase::upload;
    // Keeps the bar within its range even if the reported progress overshoots, so 1.07 becomes 1.
    const double progress = std::clamp(s.progress, 0.0, 1.0);
    SpeedStep ping{QStringLiteral("speedPing"), s.pingMs ? QString::number(*s.pingMs) : QStringLiteral("-"),
                   QStringLiteral("ms"),        latency,
                   latency ? progress : 0,      std::nullopt};
    if (s.jitterMs)
        ping.jitter = strings.t("speedJitter") + QLatin1Char(' ') + QString::number(*s.jitterMs) +
                      QStringLiteral(" ms");
    return {
        ping,
        {QStringLiteral("speedDownload"), speedMbps(down ? std::optional<double>(s.mbps) : s.downMbps),
         QStringLiteral("Mbps"), down, down ? progress : 0, std::nullopt},
        {QStringLiteral("speedUpload"), speedMbps(up ? std::optional<double>(s.mbps) : s.upMbps),
         QStringLiteral("Mbps"), up, up ? progress : 0, std::nullopt},
    };
}

}  // namespace harlix
