/*
 * Feeds standard input into the process's log buffer, through `appLog` or `addCore` by the
 * argument, then prints what the log's export makes of it.
 */
#include "features/logs/log_buffer.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace harlix::inspect {

// Each stdin line goes into the log as the app's (info) or as the engine's; then the log's export.
int logCommand(int argc, char** argv) {
    const bool app = argc == 1 && std::strcmp(argv[0], "app") == 0;
    const bool core = argc == 1 && std::strcmp(argv[0], "core") == 0;
    if (!app && !core) {
        std::fprintf(stderr, "usage: harlix-inspect log app|core < lines\n");
        return 2;
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication qapp(qargc, qargv);
    auto log = LogBuffer::current();
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromStdString(line);
        if (app)
            appLog(LogLevel::info, text);
        else
            log->addCore(text);
    }
    // No event loop runs here to do it later, so the buffer is flushed by hand before its state is
    // read.
    log->flushNow();
    const QString text = LogBuffer::exportText(*log->state());
    // An empty export prints nothing at all, not a blank line.
    std::printf("%s%s", text.toUtf8().constData(), text.isEmpty() ? "" : "\n");
    return 0;
}

}  // namespace harlix::inspect
