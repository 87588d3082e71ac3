#pragma once

#include "features/settings/app_settings.h"

#include <QColor>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace harlix::onboarding {

// The wizard's kinds of page, in the order they come.
enum class Step { welcome, language, theme, notifications, mode, ready };
// The theme page's four looks.
enum class Look { light, dark, darkBlue, darkSeller };

QString memberName(Step step);
QString memberName(Look look);
std::optional<Look> lookFromName(const QString& name);

// The pages in order: the notifications page only when asked for.
std::vector<Step> steps(bool askNotifications);
// An index held within the list's range (an empty list gives 0).
int clampIndex(int index, int count);

// What a button of the wizard does.
enum class Action { next, back, finish, finishAndAdd, requestNotifications };

struct Button {
    const char* key;  // its text key
    Action action;
};

// The button row of a step and whether the skip button shows on it.
struct StepButtons {
    bool skip = false;
    std::optional<Button> secondary;
    Button primary;
};
StepButtons buttonsOf(Step step);
// The skip button's own: finishing without the add request.
inline constexpr Button kSkip{"onbSkip", Action::finish};

// The look the settings show: light, else the dark palette's own.
Look lookOf(const AppSettings& settings);

// One setter of the settings controller with its value; a look applies several, in order.
using LookSetter = std::variant<ThemeMode, DarkPalette, AppAccent>;
std::vector<LookSetter> lookSetters(Look look);

// A look card's miniature: its label key and its colours.
struct LookPreview {
    const char* labelKey;
    QColor background;
    QColor card;
    QColor text;
};
LookPreview lookPreview(Look look);

inline constexpr Look kLooks[] = {Look::light, Look::dark, Look::darkBlue, Look::darkSeller};

}  // namespace harlix::onboarding
