// An owner for the kill-on-close tests: it starts two children that each leave a grandchild in
// their group, says which processes it made, and then waits to be killed.
#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/child_launcher.h"
#include "platform/win_job.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    harlix::ChildLauncher launcher;
    std::vector<std::unique_ptr<harlix::ChildProcess>> children;
    for (int i = 0; i < 2; ++i) {
        harlix::ChildSpec spec;
        spec.program = QStringLiteral("sh");
        spec.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; exec sleep 300")};
        harlix::ChildStart started = launcher.start(spec);
        if (!started.process) {
            std::fprintf(stdout, "error %s\n", qPrintable(started.error));
            return 1;
        }
        QObject::connect(started.process.get(), &harlix::ChildProcess::output,
                         [](const harlix::ChildOutput& piece) {
                             std::fprintf(stdout, "grandchild %s", qPrintable(piece.text));
                             std::fflush(stdout);
                         });
        std::fprintf(stdout, "child %lld adopted %d\n", static_cast<long long>(started.process->pid()),
                     harlix::WinJob::adopt(started.process->pid()) ? 1 : 0);
        std::fflush(stdout);
        children.push_back(std::move(started.process));
    }
    return app.exec();
}
