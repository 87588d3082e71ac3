/*
 * Plain functions behind the wizard: which pages come, what the buttons on each one do, and how a
 * theme look maps to and from the settings. A caller takes the page list from steps, holds its
 * position inside it with clampIndex and asks buttonsOf about the page it lands on. lookOf reads a
 * look out of the settings and lookSetters gives the values that bring it about. No function here
 * keeps state or writes a setting.
 */
#include "features/onboarding/onboarding_steps.h"

#include <algorithm>

namespace harlix::onboarding {

QString memberName(Step step) {
    switch (step) {
        case Step::welcome:
            return QStringLiteral("welcome");
        case Step::language:
            return QStringLiteral("language");
        case Step::theme:
            return QStringLiteral("theme");
        case Step::notifications:
            return QStringLiteral("notifications");
        case Step::mode:
            return QStringLiteral("mode");
        case Step::ready:
            return QStringLiteral("ready");
    }
    return {};
}

QString memberName(Look look) {
    switch (look) {
        case Look::light:
            return QStringLiteral("light");
        case Look::dark:
            return QStringLiteral("dark");
        case Look::darkBlue:
            return QStringLiteral("darkBlue");
        case Look::darkSeller:
            return QStringLiteral("darkSeller");
    }
    return {};
}

std::optional<Look> lookFromName(const QString& name) {
    // The match is exact, case included, and it walks kLooks, so a look left out of that array is
    // never found by its name.
    for (Look look : kLooks)
        if (memberName(look) == name) return look;
    return std::nullopt;
}

std::vector<Step> steps(bool askNotifications) {
    std::vector<Step> list{Step::welcome, Step::language, Step::theme};
    if (askNotifications) list.push_back(Step::notifications);
    list.push_back(Step::mode);
    list.push_back(Step::ready);
    return list;
}

// The inner max matters for an empty list: count 0 would make the upper bound -1, and std::clamp
// is undefined when that lies below the lower one. With count 5, index 7 gives 4 and index -1
// gives 0.
int clampIndex(int index, int count) { return std::clamp(index, 0, std::max(0, count - 1)); }

StepButtons buttonsOf(Step step) {
    constexpr Button back{"onbBack", Action::back};
    constexpr Button next{"onbNext", Action::next};
    switch (step) {
        case Step::welcome:
            return {false, std::nullopt, {"onbStart", Action::next}};
        case Step::language:
        case Step::theme:
        case Step::mode:
            return {true, back, next};
        case Step::notifications:
            // Putting it off still moves on with next, without a permission request; on the ready
            // page the same label finishes instead.
            return {true, Button{"onbLater", Action::next}, {"onbNotifAllow", Action::requestNotifications}};
        case Step::ready:
            return {false, Button{"onbLater", Action::finish}, {"onbAdd", Action::finishAndAdd}};
    }
    return {};
}

Look lookOf(const AppSettings& settings) {
    // Light is decided before the palette is read, so a dark palette kept from earlier has no say
    // here.
    if (settings.themeMode == ThemeMode::light) return Look::light;
    switch (settings.darkPalette) {
        case DarkPalette::blue:
            return Look::darkBlue;
        case DarkPalette::seller:
            return Look::darkSeller;
        default:
            return Look::dark;
    }
}

std::vector<LookSetter> lookSetters(Look look) {
    switch (look) {
        case Look::light:
            // Palette and accent are not in the list, so both keep their stored values.
            return {ThemeMode::light};
        case Look::dark:
            return {ThemeMode::dark, DarkPalette::classic};
        case Look::darkBlue:
            return {ThemeMode::dark, DarkPalette::blue, AppAccent::blue};
        case Look::darkSeller:
            return {ThemeMode::dark, DarkPalette::seller, AppAccent::violet};
    }
    return {};
}

LookPreview lookPreview(Look look) {
    switch (look) {
        case Look::light:
            return {"themeLight", QColor(0xFFECEAF3), QColor(0xFFFFFFFF), QColor(0xFF1B1233)};
        case Look::dark:
            return {"themeDark", QColor(0xFF201A3A), QColor(0xFF2A2248), QColor(0xFFEDEAF7)};
        case Look::darkBlue:
            return {"themeDarkBlue", QColor(0xFF151E27), QColor(0xFF1D2733), QColor(0xFFF5F7FA)};
        case Look::darkSeller:
            return {"themeDarkSeller", QColor(0xFF111018), QColor(0xFF1B1925), QColor(0xFFEFEDF7)};
    }
    return {};
}

}  // namespace harlix::onboarding
