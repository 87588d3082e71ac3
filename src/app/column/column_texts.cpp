/*
 * Maps the connection's runtime to the words, colours, message and clock the column shows. The
 * functions keep no state of their own, and several return text keys, which a caller can compare
 * and then look up in the current language. Word, colour and message are chosen separately from
 * the same runtime, so a new connection state has to be considered in each of them.
 */
#include "app/column/column_texts.h"

#include "core/l10n/error_text.h"
#include "design/tolmar_tokens.h"

namespace harlix {

// The table holds functions rather than colours, so each call reads the token's value at that
// moment. An unknown name comes back unchanged with an invalid QColor.
NamedColor tokenColor(const QString& token) {
    static const std::pair<const char*, QColor (*)()> kTokens[] = {
        {"warningTone", &TolmarTokens::warningTone}, {"pingGood", &TolmarTokens::pingGood},
        {"pingBad", &TolmarTokens::pingBad},         {"textSecondary", &TolmarTokens::textSecondary},
        {"textPrimary", &TolmarTokens::textPrimary}, {"textFaint", &TolmarTokens::textFaint},
        {"successTone", &TolmarTokens::successTone}, {"dangerTone", &TolmarTokens::dangerTone},
        {"hairline", &TolmarTokens::hairline},       {"accent2", &TolmarTokens::accent2},
        {"accentInk", &TolmarTokens::accentInk},     {"accent", &TolmarTokens::accent},
        {"elevated", &TolmarTokens::elevated},
    };
    for (const auto& [name, read] : kTokens) {
        if (token == QLatin1String(name)) return {token, read()};
    }
    return {token, QColor()};
}

// Zero-padded to eight hex digits, so 0x00FF00 is named 0000FF00; the alpha byte is part of both
// the name and the colour.
NamedColor fixedColor(QRgb argb) {
    return {QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper(), QColor::fromRgba(argb)};
}

QString columnStateWordKey(const VpnRuntime& runtime) {
    switch (runtime.status) {
        case VpnState::disconnected:
            return QStringLiteral("statusReady");
        case VpnState::connecting:
            return QStringLiteral("statusConnecting");
        case VpnState::connected:
            return runtime.dnsOnly ? QStringLiteral("dnsOnly") : QStringLiteral("statusConnected");
        case VpnState::disconnecting:
            return QStringLiteral("statusDisconnecting");
        case VpnState::error:
            return QStringLiteral("statusError");
    }
    // Needed for a value outside the enumerators, which then reads as disconnected.
    return QStringLiteral("statusReady");
}

NamedColor columnStateColor(const VpnRuntime& runtime) {
    switch (runtime.status) {
        case VpnState::connected:
            // Missing internet is tested before DNS-only, so when both hold the warning tone wins;
            // columnMessage keeps the same order.
            if (runtime.internetOk == false) return tokenColor(QStringLiteral("warningTone"));
            if (runtime.dnsOnly) return fixedColor(TolmarTokens::_dark() ? 0xFFFBBF24 : 0xFF854D0E);
            return tokenColor(QStringLiteral("pingGood"));
        case VpnState::connecting:
        case VpnState::disconnecting:
            return tokenColor(QStringLiteral("warningTone"));
        case VpnState::error:
            return tokenColor(QStringLiteral("pingBad"));
        case VpnState::disconnected:
            break;
    }
    return tokenColor(QStringLiteral("textSecondary"));
}

QString columnActionWordKey(VpnState state) {
    switch (state) {
        case VpnState::connected:
            return QStringLiteral("shellDisconnect");
        case VpnState::connecting:
            return QStringLiteral("shellCancel");
        case VpnState::disconnecting:
            return QStringLiteral("statusDisconnecting");
        // Takes both disconnected and error, so a failed connection offers to connect again.
        default:
            return QStringLiteral("shellConnect");
    }
}

std::optional<QString> columnHintKey(VpnState state, const ShellChrome& chrome) {
    if (state != VpnState::disconnected || chrome.input() == ShellInput::touch) return std::nullopt;
    return chrome.isRemote() ? QStringLiteral("shellOkHint") : QStringLiteral("shellDblHint");
}

std::optional<ColumnMessage> columnMessage(const Strings& strings, const VpnRuntime& runtime) {
    if (runtime.status == VpnState::error) {
        return ColumnMessage{QStringLiteral("error"), resolveVpnError(strings, runtime.error),
                             tokenColor(QStringLiteral("textSecondary"))};
    }
    if (runtime.status != VpnState::connected) return std::nullopt;
    if (runtime.internetOk == false) {
        const QString key = QStringLiteral("noInternetWarning");
        return ColumnMessage{key, strings.t(key), tokenColor(QStringLiteral("warningTone"))};
    }
    if (runtime.dnsOnly) {
        const QString key = QStringLiteral("dnsOnlyWarning");
        return ColumnMessage{key, strings.t(key), tokenColor(QStringLiteral("textSecondary"))};
    }
    return std::nullopt;
}

QString columnClock(std::chrono::milliseconds span) {
    if (span.count() < 0) return QStringLiteral("00:00");
    // Truncated, not rounded: 3,725,900 ms is 3725 s, hence h = 1, m = 62 - 60 = 2 and s = 3725 -
    // 3720 = 5, shown as 1:02:05.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    const auto h = seconds / 3600;
    const auto m = seconds / 60 - 60 * h;
    const auto s = seconds - 60 * (seconds / 60);
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Minutes are padded here too: 65 s reads 01:05.
    if (h == 0) return two(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QString columnText(const Strings& strings, const QString& key) {
    // Keys with these two prefixes are looked up in TvStrings for the same locale; other keys go
    // to the table passed in.
    if (key.startsWith(QLatin1String("shell")) || key.startsWith(QLatin1String("panel"))) {
        return TvStrings(strings.locale()).tvT(key);
    }
    return strings.t(key);
}

}  // namespace harlix
