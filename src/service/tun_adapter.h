#pragma once

#include <string>

#include "service/errors.h"

namespace harlix::service {

// OpenVPN opens its own tun device; the adapter is ready when the clone device can be opened.
class TunAdapter {
public:
    static constexpr const char* kName = "Harlix";

    explicit TunAdapter(std::string device = "/dev/net/tun") : device_(std::move(device)) {}

    // The adapter's name, or the reason it cannot be used.
    Error ensure() const;

private:
    std::string device_;
};

}  // namespace harlix::service
