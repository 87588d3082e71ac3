#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// What one start of the program asks for: a link to take in (the desktop file passes it as the
// one argument, "Exec=Harlix %u") and whether to connect at once ("Connect now").
struct LaunchRequest {
    std::optional<QString> link;
    bool quickConnect = false;

    bool operator==(const LaunchRequest&) const = default;
};

inline constexpr const char* kQuickConnectArgument = "--quick-connect";

// From the program's arguments, the program's own name first (Qt has taken its own options out
// already): "--quick-connect" anywhere, the first other argument not starting with "-" as the link.
LaunchRequest parseLaunchArguments(const QStringList& arguments);

}  // namespace harlix
