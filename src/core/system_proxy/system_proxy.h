#pragma once

#include "data/models/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace harlix {

// The signed-in user's system proxy, as the desktop's programs follow it. Instances hold nothing
// between calls, so any number may exist.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;
    // The snapshot map, none when the settings cannot be read.
    virtual QCoro::Task<std::optional<Json>> capture() = 0;
    // True when the settings were written.
    virtual QCoro::Task<bool> apply(QString host, int port) = 0;
    // Writes a snapshot back; a snapshot that cannot be written is logged and left.
    virtual QCoro::Task<void> restore(Json snapshot) = 0;

    // A new WindowsSystemProxy.
    static std::unique_ptr<SystemProxy> forPlatform();
};

}  // namespace harlix
