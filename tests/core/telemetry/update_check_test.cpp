/*
 * Covers the update check in three layers: comparing version texts, picking the Windows installer
 * out of a release, and the provider that asks the backend. The provider test serves two releases
 * that differ in version and in the host of their installer, then switches between the two
 * origins. It shows that a result is cached until it is invalidated, and that an installer away
 * from the configured download host gives no offer. Both hosts must be pinned before the first
 * check.
 */
#include "core/telemetry/update_check.h"

#include "core/endpoint/endpoint_pins.h"
#include "data/api/tolmar_api.h"
#include "support/backend_providers.h"

#include <gtest/gtest.h>

using namespace harlix;
namespace t = harlix::test;
using namespace std::chrono_literals;

namespace {

struct CompareCase {
    const char* name;
    const char* a;
    const char* b;
    // Only the sign counts; the size of the result is left open.
    int sign;  // of compareVersions(a, b)
};

// A part that is not wholly a number counts as 0, so "1.4.2-beta" becomes 1.4.0 and not 1.4.2. An
// empty text counts as 0.0.0 by the same rule.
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
        // Reduces any result to -1, 0 or 1: for r = 7 it gives 1 - 0, for r = -3 it gives 0 - 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name << ": " << r;
        // Swapping the arguments must flip the sign, or two versions could each count as newer
        // than the other.
        const int back = compareVersions(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.name << " (reversed)";
    }
}

// An empty expected means no offer; it does not stand for an error.
struct OfferCase {
    const char* name;
    std::optional<ReleaseInfo> release;
    std::optional<UpdateInfo> expected;
};

const QString kUrl = QStringLiteral("https://dl.example/harlix/1.5.0/Harlix-Setup-x64.exe");

TEST(UpdateCheck, OffersTheWindowsInstallerOfARelease) {
    // Each row before the last lacks one thing that an offer needs: the release, its version, the
    // installer entry or the entry's URL. The last row adds an unrelated file, which must not
    // disturb the choice.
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
    // A plain text comparison would put "1.4.9" after "1.4.10" and miss this update.
    EXPECT_TRUE((UpdateInfo{"1.4.9", "1.4.10", kUrl}.newer()));
    // Equal versions, here with a missing part counted as 0, are not newer, and neither is an
    // older release on the next line.
    EXPECT_FALSE((UpdateInfo{"1.4.0", "1.4", kUrl}.newer()));
    EXPECT_FALSE((UpdateInfo{"2.0.0", "1.9.9", kUrl}.newer()));
}

// The release as the backend lists it: the installer on the download host, and the same file
// name on another host in a second release.
const char* const kReleases = R"(
    location = /api/apps/harlix {
        default_type application/json;
        return 200 '{"ok":true,"version":"1.5.0","files":{"Harlix-Setup-x64.exe":{"url":"https://dl.test/harlix/1.5.0/Harlix-Setup-x64.exe"},"Harlix.apk":{"url":"https://dl.test/harlix/1.5.0/Harlix.apk"}}}';
    }
)";
// Same file name as in the first release and a higher version, so only the host can rule this
// installer out.
const char* const kElsewhere = R"(
    location = /api/apps/harlix {
        default_type application/json;
        return 200 '{"ok":true,"version":"1.6.0","files":{"Harlix-Setup-x64.exe":{"url":"https://mirror.test/harlix/1.6.0/Harlix-Setup-x64.exe"}}}';
    }
)";

TEST(UpdateCheckProvider, OffersTheInstallerOnTheDownloadHostAndChecksAgainWhenInvalidated) {
    t::FakeBackend::Options options;
    options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kReleases});
    options.sites.push_back({"127.0.0.3", 443, {"other.test"}, kElsewhere});
    // dl.test needs no site and no pin, because the check only compares the URL's host and
    // downloads nothing.
    t::BackendProviders providers(
        std::move(options), Json{{"defaultBackendOrigin", "https://api.test"}, {"downloadHost", "dl.test"}});
    ASSERT_TRUE(providers.ok()) << providers.backend().error();
    EndpointPins::replaceAll({{"api.test", "127.0.0.2"}, {"other.test", "127.0.0.3"}});
    ProviderContainer& c = providers.container();
    c.set(appPackageProvider, AppPackageVersion{"1.4.2", "9"});

    const auto first = t::await(c.get(updateCheckProvider));
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    // The value is an optional inside an optional: the outer one tells that the check succeeded,
    // the inner one whether there is an offer.
    EXPECT_EQ(*first.value,
              (UpdateInfo{"1.4.2", "1.5.0", "https://dl.test/harlix/1.5.0/Harlix-Setup-x64.exe"}));
    EXPECT_TRUE((*first.value)->newer());
    // Cached until invalidated.
    EXPECT_EQ(t::await(c.get(updateCheckProvider)).value, first.value);
    // The log may lag behind the response, so wait for its first line before counting. One line
    // after two reads shows that the second read came from the cache.
    ASSERT_TRUE(t::pollUntil([&] { return !providers.backend().requests(0).empty(); }, 5s));
    EXPECT_EQ(providers.backend().requests(0).size(), 1u);

    // The next check goes to the origin now in use, whose installer is on another host: no offer.
    c.set(appEnvProvider, AppEnv::forOrigin("https://other.test"));
    // The cached result would otherwise be returned again; the origin is switched first so that
    // the new check already uses it.
    c.invalidate(updateCheckProvider);
    const auto second = t::await(c.get(updateCheckProvider));
    ASSERT_TRUE(second.ok());
    // A release without a usable installer is a successful check with an empty offer, not a
    // failure.
    EXPECT_EQ(*second.value, std::nullopt);
    // Confirms that other.test was really asked, so the empty offer comes from its release.
    ASSERT_TRUE(t::pollUntil([&] { return !providers.backend().requests(1).empty(); }, 5s));
}

}  // namespace
