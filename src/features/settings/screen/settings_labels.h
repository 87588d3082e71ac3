#pragma once

#include "core/l10n/app_language.h"
#include "core/l10n/strings.h"
#include "core/state/dark_palette.h"
#include "features/settings/app_settings.h"
#include "vpn_core/build/build_options.h"

#include <QString>

#include <array>
#include <optional>

namespace harlix {

// A theme look of the theme sheet: the mode and palette it sets, its label and swatch colours.
struct ThemeLook {
    ThemeMode mode;
    // None for the light look, which keeps the stored palette.
    std::optional<DarkPalette> palette;
    const char* labelKey;
    quint32 background;
    quint32 surface;
};
const std::array<ThemeLook, 4>& themeLooks();
// The look the stored mode and palette show as current.
bool isCurrentLook(const ThemeLook& look, ThemeMode mode, DarkPalette palette);
// The swatch dot: night violet's own, else the stored accent's main colour.
quint32 lookDotColor(const ThemeLook& look, AppAccent accent);

struct DnsPreset {
    const char* address;
    const char* labelKey;
};
// The tunnel DNS presets in sheet order; the first is tunnelDns's default.
const std::array<DnsPreset, 3>& dnsPresets();
bool isCustomDns(const QString& address);

struct StackChoice {
    const char* value;
    const char* labelKey;
};
const std::array<StackChoice, 3>& stackChoices();

QString themeLabel(const Strings& s, ThemeMode mode, DarkPalette palette);
// The language's own name: the system entry and English and Persian from the table, the others fixed.
QString routingLabel(const Strings& s, RoutingMode mode, bool pending);
QString dnsLabel(const Strings& s, const QString& tunnelDns);
QString stackLabel(const Strings& s, const QString& tunStack);
QString mtuLabel(const Strings& s, int mtu);
QString resolversLabel(const Strings& s, const QString& stored);
// The simple-theme switch only means something on the dark classic and dark blue looks.
bool simpleThemeShown(ThemeMode mode, DarkPalette palette);
// Persian letters make a value right-to-left whatever the UI's direction.
bool isRightToLeftValue(const QString& text);

}  // namespace harlix
