#include "core/desktop/window_fit.h"

#include <gtest/gtest.h>

#include <optional>

namespace harlix {
namespace {

struct FitCase {
    const char* name;
    WindowForm form;
    std::optional<QSize> area;
    QSize expected;
};

TEST(WindowFit, EachSideIsNinetyPercentAtMostFlooredAndNeverBelowTheMinimum) {
    const FitCase cases[] = {
        {"landscape on 1366x728 floors 655.2", WindowForm::landscape, QSize(1366, 728), QSize(1100, 655)},
        {"portrait on 1366x728 floors 655.2", WindowForm::portrait, QSize(1366, 728), QSize(360, 655)},
        {"landscape on 1920x1040 keeps the request", WindowForm::landscape, QSize(1920, 1040),
         QSize(1100, 700)},
        {"portrait on 1920x1040 keeps the request", WindowForm::portrait, QSize(1920, 1040), QSize(360, 750)},
        {"90% of the height under 640 gives 640", WindowForm::landscape, QSize(1920, 600), QSize(1100, 640)},
        {"90% of the width under 360 gives 360", WindowForm::landscape, QSize(300, 1040), QSize(360, 700)},
        {"narrow display takes 90% of its width", WindowForm::landscape, QSize(1000, 1040), QSize(900, 700)},
        {"exactly 90% of 1000 wide is 900, not 899", WindowForm::landscape, QSize(1000, 800),
         QSize(900, 700)},
        {"a width of 1222 gives 1099 (1099.8 floored)", WindowForm::landscape, QSize(1222, 800),
         QSize(1099, 700)},
        {"no display information: the request", WindowForm::landscape, std::nullopt, QSize(1100, 700)},
        {"an empty area counts as none", WindowForm::portrait, QSize(0, 0), QSize(360, 750)},
    };
    for (const FitCase& c : cases) EXPECT_EQ(fittedSize(requestedSize(c.form), c.area), c.expected) << c.name;
}

TEST(WindowFit, FormsRequestTheirOwnSize) {
    EXPECT_EQ(requestedSize(WindowForm::landscape), QSize(1100, 700));
    EXPECT_EQ(requestedSize(WindowForm::portrait), QSize(360, 750));
}

}  // namespace
}  // namespace harlix
