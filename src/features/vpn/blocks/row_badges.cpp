/*
 * Turns a server row's configuration text and latency reading into the texts, colours and slot the
 * row draws. RowBadges::of works on plain optionals and strings; RowBadgeRules::of is the QML way
 * in, which maps absent QVariants to empty optionals and supplies strings for the default locale.
 */
#include "features/vpn/blocks/row_badges.h"

#include <QLocale>

#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/config_type_label.h"
#include "features/vpn/blocks/masked_host.h"
#include "features/vpn/blocks/ping_color.h"

namespace harlix {

RowBadges RowBadges::of(const QString& uri, std::optional<int> pingMs, bool pinging,
                        const std::optional<QString>& stall, const Strings& strings) {
    RowBadges b;
    b.label = configTypeLabel(uri);
    b.color = typeColor(b.label);
    b.glyph = protoGlyphForLabel(b.label);
    b.host = maskedHost(uri);
    b.stalled = stall.has_value();
    // Measuring wins over a value already known: 42 with pinging true gives spin, and the ping
    // texts and colour below stay empty.
    b.slot = pinging ? PingSlot::spin : pingMs ? PingSlot::ms : PingSlot::none;
    if (pingMs && !pinging) {
        const QString value = QString::number(*pingMs) + QStringLiteral(" ms");
        b.pingText = value;
        b.pingColor = b.stalled ? TolmarTokens::warningTone() : harlix::pingColor(*pingMs);
        b.cellText = b.stalled ? QStringLiteral("\u26A0 ") + value : value;
    }
    // The stall text needs a value beside it; a stalled row without one keeps the tap hint.
    if (!pinging) b.tooltip = pingMs && stall ? *stall : strings.t("tapToPing");
    return b;
}

QString RowBadges::slotName() const {
    switch (slot) {
        case PingSlot::spin:
            return QStringLiteral("spin");
        case PingSlot::none:
            return QStringLiteral("none");
        case PingSlot::ms:
            break;
    }
    return QStringLiteral("ms");
}

RowBadges RowBadgeRules::of(const QString& uri, const QVariant& pingMs, bool pinging,
                            const QVariant& stall) const {
    std::optional<int> ms;
    // Unchecked, an absent value would turn into 0 through toInt() and show as a measured 0 ms.
    if (pingMs.isValid() && !pingMs.isNull()) ms = pingMs.toInt();
    std::optional<QString> stallText;
    if (stall.isValid() && !stall.isNull()) stallText = stall.toString();
    return RowBadges::of(uri, ms, pinging, stallText, Strings(QLocale()));
}

QColor RowBadgeRules::typeColorOf(const QString& label) const { return typeColor(label); }

QColor RowBadgeRules::pingColorOf(int ms) const { return pingColor(ms); }

RowBadgeRules* RowBadgeRules::create(QQmlEngine*, QJSEngine*) { return new RowBadgeRules; }

}  // namespace harlix
