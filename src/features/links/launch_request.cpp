/*
 * Scans the program's arguments once, in any order, into a launch request; the flags can be
 * combined with a link.
 */
#include "features/links/launch_request.h"

namespace harlix {

LaunchRequest parseLaunchArguments(const QStringList& arguments) {
    LaunchRequest request;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String(kQuickConnectArgument)) {
            request.quickConnect = true;
        } else if (a == QLatin1String(kQuitArgument)) {
            // The first match stays: "a b" gives the link "a". Blank and unknown dashed arguments
            // are skipped.
            request.quit = true;
        } else if (!request.link && !a.startsWith(u'-') && !a.trimmed().isEmpty()) {
            request.link = a;
        }
    }
    return request;
}

}  // namespace harlix
