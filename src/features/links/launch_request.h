#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// What one start of the program asks for: a link to take in (the desktop file passes it as the
// one argument, "Exec=Harlix %u"), whether to connect at once ("Connect now"), or that the
// running instance end ("--quit", which never starts an instance of its own).
struct LaunchRequest {
    std::optional<QString> link;
    bool quickConnect = false;
    bool quit = false;

    bool operator==(const LaunchRequest&) const = default;
};

inline constexpr const char* kQuickConnectArgument = "--quick-connect";
inline constexpr const char* kQuitArgument = "--quit";

// From the program's arguments, the program's own name first (Qt has taken its own options out
// already): "--quick-connect" and "--quit" anywhere, the first other argument not starting with
// "-" as the link.
LaunchRequest parseLaunchArguments(const QStringList& arguments);

}  // namespace harlix
