#include "platform/program_runner.h"

#include "platform/child_launcher.h"

#include <QCoro/QCoroSignal>

#include <memory>

namespace harlix {

QCoro::Task<std::optional<ProgramOutput>> ChildProgramRunner::run(QString program, QStringList arguments,
                                                                  std::chrono::milliseconds limit) const {
    ChildSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    ChildStart started = ChildLauncher().start(spec);
    if (!started.process) co_return std::nullopt;
    std::unique_ptr<ChildProcess> child = std::move(started.process);

    // Signals come only from the event loop, so nothing is missed before the connections below.
    auto collected = std::make_shared<ProgramOutput>();
    QObject::connect(child.get(), &ChildProcess::output, child.get(), [collected](const ChildOutput& piece) {
        (piece.stream == ChildOutput::Stream::Out ? collected->standardOutput : collected->standardError) +=
            piece.text;
    });
    std::optional<ChildExit> exit = child->exitStatus();
    if (!exit) {
        auto ending = qCoro(child.get(), &ChildProcess::finished, limit);
        exit = co_await ending;
    }
    if (!exit) {
        child->kill();  // the destructor reaps it
        co_return std::nullopt;
    }
    collected->exitCode = exit->code;
    co_return *collected;
}

}  // namespace harlix
