/*
 * Keeps the shell's shared view state and translates its destinations to and from text names. Both
 * directions use one table indexed by the enum's numeric value, so its order must match ShellDest.
 * The providers start at the connect destination and with no session start, and the replaceable
 * clock returns local time by default.
 */
#include "features/connect/shell_requests.h"

#include <array>

namespace harlix {

namespace {

constexpr std::array<const char*, 5> kDestNames = {"connect", "tv", "settings", "logs", "speed"};

}  // namespace

QString shellDestName(ShellDest dest) { return QString::fromLatin1(kDestNames[static_cast<size_t>(dest)]); }

// Matches exactly and by case: "logs" is found at index 3 and gives ShellDest::logs, while "Logs"
// gives none.
std::optional<ShellDest> shellDestNamed(const QString& name) {
    for (size_t i = 0; i < kDestNames.size(); ++i) {
        if (name == QLatin1String(kDestNames[i])) return static_cast<ShellDest>(i);
    }
    return std::nullopt;
}

StateProvider<ShellDest> shellDestProvider("shellDestProvider",
                                           [](ProviderRef&) { return ShellDest::connect; });

StateProvider<std::optional<QDateTime>> shellSessionStartProvider("shellSessionStartProvider",
                                                                  [](ProviderRef&) {
                                                                      return std::optional<QDateTime>();
                                                                  });

std::function<QDateTime()> shellNow = [] { return QDateTime::currentDateTime(); };

}  // namespace harlix
