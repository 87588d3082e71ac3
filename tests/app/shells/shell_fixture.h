#pragma once

// A container and hand-set values for the shells' states: the speed test's mode, the connection's
// credentials request and the window's activity.
#include "app/shells/shell_sources.h"
#include "core/state/notifier.h"

#include <QLocale>

#include <memory>

namespace harlix::test {

template <typename T>
class HandValue final : public Notifier<T> {
public:
    explicit HandValue(T initial) : Notifier<T>(std::move(initial)) {}
    const T& value() const { return *this->state(); }
    void set(T next) { this->publish(std::move(next)); }
};

struct ShellFixture {
    ProviderContainer container;
    std::shared_ptr<HandValue<SpeedTestMode>> speed =
        std::make_shared<HandValue<SpeedTestMode>>(SpeedTestMode::full);
    std::shared_ptr<HandValue<QLocale>> locale =
        std::make_shared<HandValue<QLocale>>(QLocale(QLocale::English));

    ShellSources sources() {
        ShellSources s;
        s.container = &container;
        auto mode = speed;
        s.speedMode = [mode] { return mode->value(); };
        s.speedModeChanges = speed;
        auto loc = locale;
        s.locale = [loc] { return loc->value(); };
        s.localeChanges = locale;
        return s;
    }
};

}  // namespace harlix::test
