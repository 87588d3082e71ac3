#pragma once

#include "features/links/instance_client.h"
#include "features/links/instance_server.h"

#include <memory>

namespace harlix {

// What a start of the program does about other instances of the same user: hand its request to
// the running one, or become the running one. A quit request never becomes the instance.
struct InstanceClaim {
    std::unique_ptr<InstanceServer> server;  // set when this process is now the instance
    bool handedOver = false;                 // the running instance took the request: exit
    bool noneRuns = false;                   // a quit request found no instance to end
    QString error;                           // neither: why (the caller may run without a server)
};

InstanceClaim claimInstance(const QString& path, const LaunchRequest& request,
                            InstanceServer::OnRequest onRequest);

}  // namespace harlix
