#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace harlix {

// What a program that ran to its end wrote, and how it ended.
struct ProgramOutput {
    int exitCode = 0;  // 0 also when a signal ended it
    QString standardOutput;
    QString standardError;
};

// Runs a program with its arguments, without a shell, and collects its output.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;

    // None when it could not start or had not ended within `limit` (its process group is killed).
    virtual QCoro::Task<std::optional<ProgramOutput>> run(QString program, QStringList arguments,
                                                          std::chrono::milliseconds limit) const = 0;
};

// Children started through ChildLauncher, so a program that outlives its limit takes its own
// children with it.
class ChildProgramRunner final : public ProgramRunner {
public:
    QCoro::Task<std::optional<ProgramOutput>> run(QString program, QStringList arguments,
                                                  std::chrono::milliseconds limit) const override;
};

}  // namespace harlix
