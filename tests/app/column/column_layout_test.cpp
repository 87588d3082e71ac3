// The column's sizes per chrome and height, and its sections top to bottom.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/column/column_layout.h"

namespace harlix {
namespace {

// One input of columnLayout with the orb and chart sizes expected from it.
struct SizeCase {
    const char* name;
    ShellChrome chrome;
    double height;
    bool traffic;
    double orb;
    double chart;  // 0: no chart
};

// The expected orbs follow (height - 658) * 0.3 + 92 with traffic and (height - 560) * 0.3 + 110
// without, held between 84 and a cap of 132 or 155.76. Pointer 700 with traffic gives 42 * 0.3 +
// 92 = 104.6. For remote the height is first divided by 1.2 and the orb then multiplied by 1.1, so
// 840 counts as 700. The chart needs a height of 560, which is 672 on remote, and grows from 56 to
// 72 at 760, or 912 on remote.
TEST(ColumnLayout, OrbAndChartPerChromeAndHeight) {
    const SizeCase cases[] = {
        {"pointer 700, disconnected", ShellChrome::pointer, 700, false, 152, 0},
        {"pointer 700, traffic", ShellChrome::pointer, 700, true, 104.6, 56},
        {"pointer 759, traffic: still the low chart", ShellChrome::pointer, 759, true, 122.3, 56},
        {"pointer 760, traffic: the tall chart", ShellChrome::pointer, 760, true, 122.6, 72},
        {"pointer tall, traffic: orb at most 132", ShellChrome::pointer, 1200, true, 132, 72},
        {"pointer tall, disconnected: orb at most 155.76", ShellChrome::pointer, 1200, false, 155.76, 0},
        {"pointer short: orb at least 84", ShellChrome::pointer, 400, false, 84, 0},
        {"touch 700 as pointer", ShellChrome::touch, 700, true, 104.6, 56},
        {"remote 840, traffic: scaled and 1.1 larger", ShellChrome::remote, 840, true, (42 * 0.3 + 92) * 1.1,
         56 * 1.2},
        {"remote 912, traffic: tall chart at 760 scaled", ShellChrome::remote, 912, true,
         (102 * 0.3 + 92) * 1.1, 72 * 1.2},
        {"remote below 672: no chart", ShellChrome::remote, 671, true, 84 * 1.1, 0},
        {"remote 672: the chart", ShellChrome::remote, 672, true, 84 * 1.1, 56 * 1.2},
        {"remote 700, disconnected", ShellChrome::remote, 700, false, ((700 / 1.2 - 560) * 0.3 + 110) * 1.1,
         0},
    };
    for (const SizeCase& c : cases) {
        const ColumnLayout l = columnLayout({c.chrome, c.height, c.traffic, false});
        // The expected values are themselves floating-point sums, so an exact comparison could
        // fail on rounding alone.
        EXPECT_NEAR(l.orbSize, c.orb, 1e-9) << c.name;
        // A missing chart is read as 0 to match the table.
        EXPECT_NEAR(l.chartHeight.value_or(0), c.chart, 1e-9) << c.name;
    }
}

// The expected sections are one string joined by spaces, so a wrong order fails as well as a
// missing or extra section.
struct SectionCase {
    const char* name;
    ShellChrome chrome;
    double height;
    bool traffic;
    bool quota;
    const char* sections;
};

// Traffic adds the numbers, and the chart where the height allows it: remote 600 counts as 500,
// below 560, and gets none. The details, and the gap before them, belong to pointer. A quota adds
// its own rule after flex2.
TEST(ColumnLayout, SectionsInOrder) {
    const SectionCase cases[] = {
        {"pointer, disconnected", ShellChrome::pointer, 700, false, false,
         "flex3 status note orb rule details flex2 end"},
        {"pointer, traffic and quota", ShellChrome::pointer, 700, true, true,
         "flex3 status note orb rule numbers chart gap details flex2 rule quota end"},
        {"remote, disconnected: no rule, no details", ShellChrome::remote, 700, false, false,
         "flex3 status note orb flex2 end"},
        {"remote, traffic, short: numbers only", ShellChrome::remote, 600, true, true,
         "flex3 status note orb rule numbers flex2 rule quota end"},
        {"remote, traffic, tall", ShellChrome::remote, 700, true, false,
         "flex3 status note orb rule numbers chart flex2 end"},
    };
    for (const SectionCase& c : cases) {
        const ColumnLayout l = columnLayout({c.chrome, c.height, c.traffic, c.quota});
        EXPECT_EQ(l.sections.join(QLatin1Char(' ')).toStdString(), c.sections) << c.name;
    }
}

}  // namespace
}  // namespace harlix
