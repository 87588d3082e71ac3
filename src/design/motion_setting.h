#pragma once

#include <memory>
#include <optional>

#include "design/motion.h"

namespace harlix {

// The desktop's "enable animations" switch (GNOME's org.gnome.desktop.interface), read at start
// and followed while the object lives; each reading is handed to Motion as the app's media.
// Where the schema is not installed there is no media information, and animations run.
class MotionSetting {
public:
    MotionSetting();
    ~MotionSetting();
    MotionSetting(const MotionSetting&) = delete;
    MotionSetting& operator=(const MotionSetting&) = delete;

    // The reading now; none without the schema.
    std::optional<MotionMedia> read() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace harlix
