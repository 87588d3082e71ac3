/*
 * Holds the dashboard's tab and add-sheet request as app-wide state, and converts tabs to names
 * and back.
 */
#include "features/connect/dashboard_requests.h"

#include <array>

namespace harlix {

namespace {

// Indexed by the value of NavTab, so both must keep the same order and length: configs is 2 and
// gives "configs".
constexpr std::array<const char*, 6> kNavNames = {"home", "subs", "configs", "logs", "settings", "speed"};

}  // namespace

QString navTabName(NavTab tab) { return QString::fromLatin1(kNavNames[static_cast<size_t>(tab)]); }

// The match is exact and case-sensitive; "Home" gives none.
std::optional<NavTab> navTabNamed(const QString& name) {
    for (size_t i = 0; i < kNavNames.size(); ++i) {
        if (name == QLatin1String(kNavNames[i])) return static_cast<NavTab>(i);
    }
    return std::nullopt;
}

StateProvider<NavTab> dashboardTabProvider("dashboardTabProvider", [](ProviderRef&) { return NavTab::home; });

StateProvider<bool> openAddSheetOnHomeProvider("openAddSheetOnHomeProvider",
                                               [](ProviderRef&) { return false; });

}  // namespace harlix
