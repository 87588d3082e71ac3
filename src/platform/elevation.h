#pragma once

#include <QString>
#include <QStringList>

namespace harlix {

struct ElevationOutcome {
    bool started = false;  // the program runs (or ran) with administrator rights
    QString error;         // why not, when it is known
};

// Administrator rights of this process, and starting a program with them.
class Elevation {
public:
    virtual ~Elevation() = default;

    // Whether this process already has administrator rights; false when it cannot tell.
    virtual bool isElevated() const = 0;

    // Blocking (it waits for the user's answer to the prompt): starts `program` with `arguments`
    // elevated and does not wait for it to end.
    virtual ElevationOutcome runElevated(const QString& program, const QStringList& arguments,
                                         const QString& folder) const = 0;
};

// Elevated means effective uid 0; elevation goes through pkexec, which asks the user through
// polkit and then runs the program in its place.
class PkexecElevation final : public Elevation {
public:
    explicit PkexecElevation(QString launcher = QStringLiteral("pkexec"));

    bool isElevated() const override;
    ElevationOutcome runElevated(const QString& program, const QStringList& arguments,
                                 const QString& folder) const override;

private:
    QString launcher_;
};

}  // namespace harlix
