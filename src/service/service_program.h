#pragma once

namespace harlix::service {

// The command line: install, uninstall, debug, or (started by systemd) the service itself.
int runCommandLine(int argc, char** argv);

// Serves the socket and supervises the engine until SIGTERM or SIGINT.
int runService(bool asService, bool debug);

}  // namespace harlix::service
