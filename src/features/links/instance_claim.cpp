/*
 * Settles whether this start hands its request to a running instance or serves the socket itself.
 * It tries the hand-over first and listens only when nobody answered. A socket file that is in use
 * gets a second hand-over, since a live instance and a leftover file look the same to listen.
 */
#include "features/links/instance_claim.h"

namespace harlix {

InstanceClaim claimInstance(const QString& path, const LaunchRequest& request,
                            InstanceServer::OnRequest onRequest) {
    InstanceClaim claim;
    HandOver first = handOverToInstance(path, request);
    if (first.outcome == HandOver::Outcome::taken) {
        claim.handedOver = true;
        return claim;
    }
    // Quit ends here on either outcome, before a server is made. Finding no instance is reported
    // through noneRuns, not as an error.
    if (request.quit) {
        claim.noneRuns = first.outcome == HandOver::Outcome::noneRuns;
        if (!claim.noneRuns)
            claim.error = QStringLiteral("the running instance refused to quit: ") + first.why;
        return claim;
    }
    if (first.outcome == HandOver::Outcome::refused) {
        claim.error = QStringLiteral("the running instance refused the request: ") + first.why;
        return claim;
    }
    auto server = std::make_unique<InstanceServer>(std::move(onRequest));
    InstanceServer::Listened listened = server->listen(path, false);
    if (!listened.ok && listened.inUse) {
        // Another start may have just begun listening; else the file is left from a crash.
        HandOver again = handOverToInstance(path, request);
        if (again.outcome == HandOver::Outcome::taken) {
            claim.handedOver = true;
            return claim;
        }
        // Only a second noneRuns permits removal of the socket file. If that try was refused,
        // `listened` keeps its in-use failure and becomes the error below.
        if (again.outcome == HandOver::Outcome::noneRuns) listened = server->listen(path, true);
    }
    if (!listened.ok) {
        claim.error = listened.why;
        return claim;
    }
    claim.server = std::move(server);
    return claim;
}

}  // namespace harlix
