#include "features/vpn/blocks/config_type_label.h"

#include <QLatin1StringView>
#include <QStringView>

#include <algorithm>
#include <array>
#include <string_view>

#include "design/tolmar_tokens.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {

namespace {

struct PrefixLabel {
    std::string_view prefix;
    const char* label;
};

// Hysteria ("hysteria://") is decided apart: its label depends on the link's form.
constexpr PrefixLabel kPrefixes[] = {
    {"dnst://", "DNSTT"},    {"dns://", "DNS"},      {"vless://", "VLESS"},   {"vmess://", "VMESS"},
    {"trojan://", "TROJAN"}, {"ss://", "SS"},        {"ssr://", "SSR"},       {"anytls://", "ANYTLS"},
    {"hysteria2://", "HY2"}, {"hy2://", "HY2"},      {"tuic://", "TUIC"},     {"socks://", "SOCKS"},
    {"socks5://", "SOCKS"},  {"socks4://", "SOCKS"}, {"socks4a://", "SOCKS"}, {"http://", "HTTP"},
    {"https://", "HTTP"},    {"ssh://", "SSH"},
};

struct JsonLabel {
    const char* type;
    bool asProtocolToo;  // Xray writes "protocol" where sing-box writes "type"
    const char* label;
};

// Compact JSON only: the test is on the text, so a blank after a colon does not match.
constexpr JsonLabel kJsonTypes[] = {
    {"vless", true, "VLESS"},    {"vmess", true, "VMESS"},   {"trojan", true, "TROJAN"},
    {"shadowsocks", true, "SS"}, {"hysteria2", true, "HY2"}, {"hysteria", true, "HY"},
    {"wireguard", false, "WG"},  {"tuic", false, "TUIC"},    {"anytls", false, "ANYTLS"},
    {"socks", true, "SOCKS"},    {"http", true, "HTTP"},     {"ssh", false, "SSH"},
};

QString jsonLabel(const QString& t) {
    for (const JsonLabel& row : kJsonTypes) {
        const QString type = QLatin1StringView(row.type);
        if (t.contains(QStringLiteral("\"type\":\"") + type + QLatin1Char('"')))
            return QLatin1StringView(row.label);
        if (row.asProtocolToo && t.contains(QStringLiteral("\"protocol\":\"") + type + QLatin1Char('"')))
            return QLatin1StringView(row.label);
    }
    return QStringLiteral("JSON");
}

// The schemes are plain ASCII and no longer than this: a head of that many characters in lower
// case tells them, without lower-casing a copy of the whole text for every link.
constexpr qsizetype kHead = 16;

constexpr bool schemesFitTheHead() {
    for (const PrefixLabel& row : kPrefixes) {
        if (row.prefix.size() > size_t(kHead)) return false;
    }
    return std::string_view("wireguard://").size() <= size_t(kHead);
}
static_assert(schemesFitTheHead());

// The labels as shared texts: a copy is a count, not a new text for every link.
const QString& prefixLabel(size_t row) {
    static const auto labels = [] {
        std::array<QString, std::size(kPrefixes)> out;
        for (size_t i = 0; i < out.size(); ++i) out[i] = QString::fromLatin1(kPrefixes[i].label);
        return out;
    }();
    return labels[row];
}

}  // namespace

QString configTypeLabel(const QString& text) {
    if (OpenVpnProfile::looksLikeShareUri(text)) return QStringLiteral("OVPN");
    const QStringView trimmed = QStringView(text).trimmed();
    const qsizetype n = std::min(trimmed.size(), kHead);
    // The whole text in lower case, made only where it is read: past the schemes, or for a head
    // that is not plain ASCII (a few other letters lower-case into ASCII ones).
    QString t;
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i) ascii = trimmed[i].unicode() < 0x80;
    if (!ascii) t = trimmed.toString().toLower();
    const QStringView from = ascii ? trimmed : QStringView(t);
    std::array<char, kHead> low{};
    const qsizetype m = std::min(from.size(), kHead);
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t c = from[i].unicode();
        // Anything else matches no scheme.
        low[size_t(i)] = c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : c < 0x80 ? char(c) : '\0';
    }
    const std::string_view head(low.data(), size_t(m));
    // No scheme holds a colon, so a head starts with one and "://" exactly when the part before
    // its first "://" is that scheme; most rows then differ in length alone.
    const size_t end = head.find("://");
    const std::string_view scheme =
        end == std::string_view::npos ? std::string_view() : head.substr(0, end + 3);
    for (size_t i = 0; i < std::size(kPrefixes); ++i) {
        if (scheme == kPrefixes[i].prefix) return prefixLabel(i);
    }
    if (head.starts_with("hysteria://"))
        return ConfigParser::isHysteria1Link(text) ? QStringLiteral("HY") : QStringLiteral("HY2");
    if (ConfigParser::isAmneziaWgUri(text)) return QStringLiteral("AWG");
    if (head.starts_with("wireguard://") || head.starts_with("wg://")) return QStringLiteral("WG");
    if (ascii) t = trimmed.toString().toLower();
    if (t.contains(QLatin1StringView("[interface]")) && t.contains(QLatin1StringView("[peer]")))
        return QStringLiteral("WG");
    if (!t.startsWith(QLatin1Char('{')) && !t.startsWith(QLatin1Char('['))) return QStringLiteral("?");
    return jsonLabel(t);
}

namespace {

enum class Tone { accentInk, successTone, warningTone, textFaint, fixed };

struct TypeColors {
    const char* labels[3];
    Tone lightTone;
    QRgb light;
    Tone darkTone;
    QRgb dark;
};

constexpr TypeColors kTypeColors[] = {
    {{"VLESS"}, Tone::fixed, 0xFF6D28D9, Tone::accentInk, 0},
    {{"VMESS"}, Tone::successTone, 0, Tone::successTone, 0},
    {{"TROJAN"}, Tone::warningTone, 0, Tone::warningTone, 0},
    {{"SS", "SSR"}, Tone::fixed, 0xFF1D4ED8, Tone::fixed, 0xFF60A5FA},
    {{"ANYTLS"}, Tone::fixed, 0xFF4338CA, Tone::fixed, 0xFF818CF8},
    {{"WG", "AWG"}, Tone::fixed, 0xFF3F6212, Tone::fixed, 0xFFA3E635},
    {{"HY2", "HY", "TUIC"}, Tone::fixed, 0xFF9A3412, Tone::fixed, 0xFFFB923C},
    {{"SOCKS", "HTTP", "SSH"}, Tone::fixed, 0xFF475569, Tone::fixed, 0xFF94A3B8},
    {{"OVPN"}, Tone::fixed, 0xFF92400E, Tone::fixed, 0xFFF59E0B},
    {{"JSON"}, Tone::fixed, 0xFF9D174D, Tone::fixed, 0xFFEC4899},
    {{"DNS"}, Tone::fixed, 0xFF854D0E, Tone::fixed, 0xFFFBBF24},
    {{"DNSTT"}, Tone::fixed, 0xFF115E59, Tone::fixed, 0xFF2DD4BF},
};

QColor toneColor(Tone tone, QRgb fixed) {
    switch (tone) {
        case Tone::accentInk:
            return TolmarTokens::accentInk();
        case Tone::successTone:
            return TolmarTokens::successTone();
        case Tone::warningTone:
            return TolmarTokens::warningTone();
        case Tone::textFaint:
            return TolmarTokens::textFaint();
        case Tone::fixed:
            break;
    }
    return QColor::fromRgba(fixed);
}

const TypeColors* rowOf(const QString& label) {
    for (const TypeColors& row : kTypeColors) {
        for (const char* l : row.labels) {
            if (l && label == QLatin1StringView(l)) return &row;
        }
    }
    return nullptr;
}

}  // namespace

QColor typeColorLight(const QString& label) {
    const TypeColors* row = rowOf(label);
    return row ? toneColor(row->lightTone, row->light) : TolmarTokens::textFaint();
}

QColor typeColorDark(const QString& label) {
    const TypeColors* row = rowOf(label);
    return row ? toneColor(row->darkTone, row->dark) : TolmarTokens::textFaint();
}

QColor typeColor(const QString& label) {
    return TolmarTokens::_dark() ? typeColorDark(label) : typeColorLight(label);
}

}  // namespace harlix
