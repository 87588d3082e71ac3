#pragma once

#include "features/links/launch_request.h"

#include <QString>

namespace harlix {

struct HandOver {
    enum class Outcome {
        taken,     // the running instance took the request
        noneRuns,  // nobody listens at the socket
        refused,   // something listens but did not take it (another user's socket, a dropped message)
    };
    Outcome outcome = Outcome::noneRuns;
    QString why;  // for refused
};

// Hands the request to the instance listening at the path. It blocks for at most `timeoutMs` per
// step: it runs before the second launch has an event loop or a window, and then exits.
HandOver handOverToInstance(const QString& path, const LaunchRequest& request, int timeoutMs = 3000);

}  // namespace harlix
