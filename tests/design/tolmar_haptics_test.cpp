// The haptic cues exist on a desktop and complete without hardware behind them.
#include <gtest/gtest.h>

#include "design/tolmar_haptics.h"
#include "support/qt_app.h"

namespace harlix {
namespace {

TEST(TolmarHaptics, BothCuesCompleteWithoutHardware) {
    bool done = false;
    test::await([&]() -> QCoro::Task<> {
        co_await TolmarHaptics::medium();
        co_await TolmarHaptics::selection();
        co_await TolmarHaptics::medium();
        done = true;
    }());
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace harlix
