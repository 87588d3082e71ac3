#include "service/service_program.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "service/engine_supervisor.h"
#include "service/pipe_server.h"
#include "service/process_launcher.h"
#include "service/service_installer.h"
#include "service/service_log.h"
#include "service/service_paths.h"
#include "service/state_folder.h"
#include "service/trust_check.h"
#include "service/version.h"

namespace harlix::service {

namespace {

int exitWith(const Error& err) {
    if (!err) return 0;
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
}

}  // namespace

int runService(bool asService, bool debug) {
    // Every thread inherits the blocked set; the signals are taken by sigwait below.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    ServicePaths paths = ServicePaths::fromEnvironment();
    ServiceLog log;
    if (Error err = ensureStateDirs(paths)) log.line("state dirs: " + *err);
    if (asService) log.openFile((paths.logsDir() / "service.log").string());
    log.line(std::string("harlix-service ") + kServiceVersion + " starting (install dir " +
             paths.installDir.string() + ")");

    PosixProcessLauncher launcher;
    EngineSupervisor engine(paths, launcher, log);
    SocketPeerCheck peers;
    TrustCheck trust(paths.installDir, debug);
    std::string path = pipePath();
    PipeServer server(path, peers, trust, engine, paths, log);
    QuitSignal quit;
    std::thread serving([&] { server.servePipe(quit); });

    int sig = 0;
    while (sigwait(&stops, &sig) != 0) {
    }
    log.line(std::string("stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
    quit.close();
    PipeServer::wakePipe(path);
    engine.StopForShutdown();
    serving.join();
    return 0;
}

int runCommandLine(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "install" || command == "uninstall") {
        ServiceLog log;
        SystemctlManager manager;
        std::string exe = ownExecutable();
        ServiceInstaller installer(manager, log, exe);
        Error err = command == "install" ? installer.install() : installer.uninstall();
        return exitWith(logged(ServicePaths::fromEnvironment(), command, exe, err));
    }
    if (command == "debug") return runService(false, true);
    const char* invocation = std::getenv("INVOCATION_ID");
    if (invocation != nullptr && *invocation != '\0') return runService(true, false);
    std::fprintf(stderr, "%s", usageText().c_str());
    return 2;
}

}  // namespace harlix::service
