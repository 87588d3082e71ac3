#include "core/telemetry/update_check.h"

#include "data/api/tolmar_api.h"

#include <gtest/gtest.h>

using namespace harlix;

namespace {

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    int sign;  // of compareVersions(a, b)
};

const CompareCase kCompare[] = {
    {"a larger third part", "1.4.10", "1.4.9", 1},
    {"an older minor", "1.3.99", "1.4.0", -1},
    {"a missing part counts as 0", "1.4", "1.4.0", 0},
    {"build metadata is ignored", "2.0.0+7", "2.0.0", 0},
    {"parts after the third are ignored", "1.2.3.9", "1.2.3.1", 0},
    {"a part that is no number is 0", "1.x.5", "1.0.5", 0},
    {"a suffix makes the part no number", "1.4.2-beta", "1.4.0", 0},
    {"major decides first", "10.0.0", "9.99.99", 1},
    {"empty against a version", "", "0.0.1", -1},
    {"only the first plus cuts", "1.2.3+4+5", "1.2.3", 0},
};

TEST(CompareVersions, OrdersByTheFirstThreeNumbers) {
    for (const auto& c : kCompare) {
        const int r = compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name << ": " << r;
        const int back = compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.name << " (reversed)";
    }
}

struct OfferCase {
    const char* name;
    std::optional<ReleaseInfo> release;
    std::optional<UpdateInfo> expected;
};

const QString kUrl = QStringLiteral("https://dl.example/harlix/1.5.0/Harlix-Setup-x64.exe");

TEST(UpdateCheck, OffersTheWindowsInstallerOfARelease) {
    const OfferCase cases[] = {
        {"no release", std::nullopt, std::nullopt},
        {"a release without a version", ReleaseInfo{"", {{"Harlix-Setup-x64.exe", kUrl}}}, std::nullopt},
        {"a version but no installer entry",
         ReleaseInfo{"1.5.0", {{"Harlix-1.5.0.apk", "https://dl.example/harlix/1.5.0/Harlix-1.5.0.apk"}}},
         std::nullopt},
        {"an installer entry with an empty URL", ReleaseInfo{"1.5.0", {{"Harlix-Setup-x64.exe", ""}}},
         std::nullopt},
        {"the installer", ReleaseInfo{"1.5.0", {{"Harlix-Setup-x64.exe", kUrl}, {"other.zip", "x"}}},
         UpdateInfo{"1.4.2", "1.5.0", kUrl}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheck::_offer(QStringLiteral("1.4.2"), c.release), c.expected) << c.name;
}

TEST(UpdateCheck, NewerComparesTheReleaseWithTheRunningApp) {
    EXPECT_TRUE((UpdateInfo{"1.4.9", "1.4.10", kUrl}.newer()));
    EXPECT_FALSE((UpdateInfo{"1.4.0", "1.4", kUrl}.newer()));
    EXPECT_FALSE((UpdateInfo{"2.0.0", "1.9.9", kUrl}.newer()));
}

}  // namespace
