/*
 * Supplies the settings screen with its fixed choices and the text shown for each stored value.
 * The tables for looks, DNS presets and stacks are built once and handed out by reference, and the
 * label functions translate through the given Strings. Values outside the tables still get a
 * label: a custom DNS address is shown as it is, and an unknown stack takes the gvisor label.
 */
#include "features/settings/screen/settings_labels.h"

#include "core/l10n/text_format.h"
#include "design/tolmar_tokens.h"
#include "vpn_core/model/proxy_profile.h"

namespace harlix {

const std::array<ThemeLook, 4>& themeLooks() {
    // The background and card colours equal those in the wizard's lookPreview, so a change to one
    // has to be made in both.
    static const std::array<ThemeLook, 4> looks = {{
        {ThemeMode::light, std::nullopt, "themeLight", 0xFFECEAF3, 0xFFFFFFFF},
        {ThemeMode::dark, DarkPalette::classic, "themeDark", 0xFF201A3A, 0xFF2A2248},
        {ThemeMode::dark, DarkPalette::blue, "themeDarkBlue", 0xFF151E27, 0xFF1D2733},
        {ThemeMode::dark, DarkPalette::seller, "themeDarkSeller", 0xFF111018, 0xFF1B1925},
    }};
    return looks;
}

bool isCurrentLook(const ThemeLook& look, ThemeMode mode, DarkPalette palette) {
    const bool dark = mode != ThemeMode::light;
    // A look without a palette is the light one. In light mode it alone matches, whatever dark
    // palette is stored.
    if (!look.palette) return !dark;
    return dark && *look.palette == palette;
}

quint32 lookDotColor(const ThemeLook& look, AppAccent accent) {
    // This look has a fixed dot colour; the others follow the chosen accent. A look without a
    // palette compares unequal here, so light follows it too.
    if (look.palette == DarkPalette::seller) return 0xFF8B6CF6;
    return TolmarTokens::accentColors(accent).first.rgba();
}

const std::array<DnsPreset, 3>& dnsPresets() {
    static const std::array<DnsPreset, 3> presets = {{
        {"1.1.1.1", "dnsDefault"},
        {"8.8.8.8", "dnsFastGlobal"},
        {"9.9.9.9", "dnsStable"},
    }};
    return presets;
}

bool isCustomDns(const QString& address) {
    for (const DnsPreset& p : dnsPresets())
        if (address == QLatin1String(p.address)) return false;
    return true;
}

const std::array<StackChoice, 3>& stackChoices() {
    static const std::array<StackChoice, 3> stacks = {{
        {"gvisor", "stackGvisor"},
        {"system", "stackSystem"},
        {"mixed", "stackMixed"},
    }};
    return stacks;
}

QString themeLabel(const Strings& s, ThemeMode mode, DarkPalette palette) {
    if (mode == ThemeMode::light) return s.t("themeLight");
    switch (palette) {
        case DarkPalette::blue:
            return s.t("themeDarkBlue");
        case DarkPalette::seller:
            return s.t("themeDarkSeller");
        case DarkPalette::classic:
            break;
    }
    return s.t("themeDark");
}

QString routingLabel(const Strings& s, RoutingMode mode, bool pending) {
    const QString text = s.t(mode == RoutingMode::global ? "routingGlobal" : "routingSmart");
    // The suffix is added for either mode, so the caller decides when pending applies.
    if (!pending) return text;
    return text + QStringLiteral(" · ") + s.t("routingSmartPending");
}

QString dnsLabel(const Strings& s, const QString& tunnelDns) {
    for (const DnsPreset& p : dnsPresets())
        if (tunnelDns == QLatin1String(p.address)) return s.t(p.labelKey);
    return tunnelDns;
}

QString stackLabel(const Strings& s, const QString& tunStack) {
    if (tunStack == QLatin1String("system")) return s.t("stackSystem");
    if (tunStack == QLatin1String("mixed")) return s.t("stackMixed");
    return s.t("stackGvisor");
}

// Zero and negative values show as automatic; fromJson stores 0 for an MTU it turns down.
QString mtuLabel(const Strings& s, int mtu) { return mtu < 1 ? s.t("mtuAuto") : QString::number(mtu); }

QString resolversLabel(const Strings& s, const QString& stored) {
    // Blank text, spaces included, shows the default label instead of a count.
    if (stored.trimmed().isEmpty()) return s.t("dnsTunnelResolversDefault");
    return fmt(s.t("dnsTunnelResolversCount"), QString::number(DnsTunnelResolvers::parse(stored).size()));
}

bool simpleThemeShown(ThemeMode mode, DarkPalette palette) {
    return mode != ThemeMode::light && palette != DarkPalette::seller;
}

bool isRightToLeftValue(const QString& text) {
    // One character from the Arabic block, U+0600 to U+06FF, is enough, wherever it stands in the
    // text. Hebrew lies outside that range and doesn't count.
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
    return false;
}

}  // namespace harlix
