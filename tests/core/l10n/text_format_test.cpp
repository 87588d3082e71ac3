/*
 * Checks the text helpers: fmt puts arguments into the %s marks of a template, and formatBytes and
 * formatSpeed turn a count into a short text with a unit. The expected strings fix the exact
 * output, including templates and arguments that do not fit each other and counts at both ends of
 * the 64-bit range.
 */
#include "core/l10n/text_format.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace harlix {
namespace {

// The template is read once from left to right and inserted text is not scanned again: "%s%s" with
// "%" and "s" gives "%s", which stays. There is no escape for a percent sign, so "%%s" with "x"
// gives "%x". Missing arguments leave their marks standing and surplus ones are dropped.
TEST(FmtTest, FillsPlaceholdersInOrderAndLeavesTheRest) {
    struct Case {
        const char* name;
        const char* templ;
        QList<FmtArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"one count", "%s configs", {12}, "12 configs"},
        {"count then name", "%s configs added to «%s»", {3, "Work"}, "3 configs added to «Work»"},
        {"too few arguments", "%s of %s", {3}, "3 of %s"},
        {"no arguments", "%s left", {}, "%s left"},
        {"surplus arguments", "Now: %s", {"Berlin", "extra", 9}, "Now: Berlin"},
        {"argument holding a placeholder", "%s and %s", {"%s", "b"}, "%s and b"},
        {"argument holding the next percent", "%s%s", {"%", "s"}, "%s"},
        {"other percent sequences", "100% %d %S %%s", {"x"}, "100% %d %S %x"},
        {"placeholders back to back", "%s%s%s", {1, 2, 3}, "123"},
        {"negative and wide integers", "%s %s", {-5, std::int64_t{1} << 40}, "-5 1099511627776"},
        {"no placeholder", "Ready to connect", {1}, "Ready to connect"},
        {"lone percent at the end", "50%", {1}, "50%"},
        {"non-Latin template", "پیکربندی‌ها: %s", {7}, "پیکربندی‌ها: 7"},
        {"empty text argument", "[%s]", {""}, "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fmt(QString::fromUtf8(c.templ), c.args), QString::fromUtf8(c.expected));
    }
    // The form without a list takes text and numbers directly after the template.
    EXPECT_EQ(fmt(u"%s · %s", QStringLiteral("a"), 2), QString::fromUtf8("a · 2"));
}

// 1280 bytes are 1.25 KB and must show 1.3, where rounding halves to even would give 1.2. The unit
// is chosen before rounding, so 1048575 bytes stay in KB and show 1024.0 KB. TB is the last unit,
// hence the large numbers there.
TEST(FormatBytesTest, StepsOf1024WithOneDecimalRoundingHalvesUp) {
    struct Case {
        const char* name;
        std::int64_t bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"zero", 0, "0 B"},
        {"negative", -1, "0 B"},
        {"most negative", std::numeric_limits<std::int64_t>::min(), "0 B"},
        {"one byte", 1, "1 B"},
        {"just below a KB", 1023, "1023 B"},
        {"one KB", 1024, "1.0 KB"},
        {"exactly halfway rounds up", 1280, "1.3 KB"},
        {"one and a half KB", 1536, "1.5 KB"},
        {"just below halfway", 1279, "1.2 KB"},
        {"just above 1.05 MB", 1048576 + 52429, "1.1 MB"},
        {"exactly halfway in MB", 1310720, "1.3 MB"},
        {"rounding stays in its unit", 1048575, "1024.0 KB"},
        {"one MB", 1048576, "1.0 MB"},
        {"one GB and a half", 1610612736, "1.5 GB"},
        {"one TB", 1099511627776, "1.0 TB"},
        {"2^50 stays in TB", std::int64_t{1} << 50, "1024.0 TB"},
        {"2048 TB", std::int64_t{1} << 51, "2048.0 TB"},
        {"the largest count", std::numeric_limits<std::int64_t>::max(), "8388608.0 TB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatBytes(c.bytes), QString::fromLatin1(c.expected));
        // Speeds follow the same rules, so a negative one shows 0 B/s.
        EXPECT_EQ(formatSpeed(c.bytes), QString::fromLatin1(c.expected) + QStringLiteral("/s"));
    }
}

}  // namespace
}  // namespace harlix
