#pragma once

// The system's service manager and elevation prompt cannot run in tests; these simply fail.
#include "platform/elevation.h"
#include "platform/service_control.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace harlix::test {

class NoServiceControl final : public ServiceControl {
public:
    QCoro::Task<std::optional<ServiceToolOutcome>> startService(std::chrono::milliseconds) override {
        co_return std::nullopt;
    }
};

class NoElevation final : public Elevation {
public:
    bool isElevated() const override { return false; }
    ElevationOutcome runElevated(const QString&, const QStringList&, const QString&) const override {
        return {};
    }
};

}  // namespace harlix::test
