/*
 * Checks how a notice from the backend is read and how the service that fetches it is wired. The
 * first two tests feed JSON text straight into the parser; the provider tests start a fake backend
 * on loopback addresses, pin host names to it and fetch through a provider container. The pins
 * must be in place before the first fetch, because the test hosts are reached through them. The
 * canned notice echoes the query in its id, so one string shows which version, platform and
 * backend a fetch used.
 */
#include "core/telemetry/announcement_service.h"

#include "core/endpoint/endpoint_pins.h"
#include "support/backend_providers.h"

#include <gtest/gtest.h>

using namespace harlix;
namespace t = harlix::test;

namespace {

// A row with readable false stops after that check, so its other three flags are never compared.
struct Case {
    const char* name;
    const char* json;
    bool readable;
    bool valid;
    bool dismissible;
    bool button;
};

// Two kinds of leniency meet here: a wrongly typed dismissible falls back to true, while a wrongly
// typed text member makes the whole object unreadable. For example "dismissible":0 still yields a
// valid notice, but "title":5 yields none.
const Case kCases[] = {
    {"id and body without a title is valid", R"({"id":"n1","body":"text"})", true, true, true, false},
    {"only an id is not valid", R"({"id":"n1"})", true, false, true, false},
    {"an empty id is not valid", R"({"id":"","title":"t"})", true, false, true, false},
    {"dismissible false", R"({"id":"n1","title":"t","dismissible":false})", true, true, false, false},
    {"dismissible as the text false stays dismissible", R"({"id":"n1","title":"t","dismissible":"false"})",
     true, true, true, false},
    {"dismissible 0 stays dismissible", R"({"id":"n1","title":"t","dismissible":0})", true, true, true,
     false},
    {"a button needs a label and a URL",
     R"({"id":"n1","title":"t","buttonLabel":"Go","buttonUrl":"https://x"})", true, true, true, true},
    {"a label alone is no button", R"({"id":"n1","title":"t","buttonLabel":"Go"})", true, true, true, false},
    {"a text member of another type is unreadable", R"({"id":"n1","title":5})", false, false, true, false},
    {"an id that is a number is unreadable", R"({"id":7,"title":"t"})", false, false, true, false},
    {"null counts as absent", R"({"id":"n1","title":null,"body":"b"})", true, true, true, false},
    {"not an object", R"(["id"])", false, false, true, false},
};

TEST(Announcement, ReadsTheBackendsObject) {
    for (const auto& c : kCases) {
        const auto json = parseJson(QString::fromUtf8(c.json));
        // Even the unreadable rows must be well-formed JSON, so that the refusal comes from
        // fromJson and not from the parser.
        ASSERT_TRUE(json) << c.name;
        const std::optional<Announcement> a = Announcement::fromJson(*json);
        ASSERT_EQ(a.has_value(), c.readable) << c.name;
        if (!a) continue;
        EXPECT_EQ(a->isValid(), c.valid) << c.name;
        EXPECT_EQ(a->dismissible, c.dismissible) << c.name;
        EXPECT_EQ(a->hasButton(), c.button) << c.name;
    }
}

TEST(Announcement, KeepsEveryText) {
    const auto a = Announcement::fromJson(*parseJson(
        QStringLiteral(R"({"id":"n1","title":"T","body":"B","buttonLabel":"L","buttonUrl":"U","extra":1})")));
    ASSERT_TRUE(a);
    // Comparing all five texts as one list also catches two members being swapped; the unknown
    // member "extra" must not make the object unreadable.
    EXPECT_EQ((QStringList{a->id, a->title, a->body, a->buttonLabel, a->buttonUrl}),
              (QStringList{"n1", "T", "B", "L", "U"}));
}

// The notice names the query it was asked with, so the test sees what the app sent.
const char* const kNotice = R"(
    location = /api/announcement {
        default_type application/json;
        return 200 '{"announcement":{"id":"n-$arg_v-$arg_platform","title":"From api","dismissible":false}}';
    }
)";
const char* const kOtherNotice = R"(
    location = /api/announcement {
        default_type application/json;
        return 200 '{"announcement":{"id":"other","title":"From other"}}';
    }
)";

TEST(AnnouncementServiceProvider, AsksForThisVersionAndPlatformAndKeepsItsFirstApi) {
    t::FakeBackend::Options options;
    options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kNotice});
    options.sites.push_back({"127.0.0.3", 443, {"other.test"}, kOtherNotice});
    t::BackendProviders providers(std::move(options), Json{{"defaultBackendOrigin", "https://api.test"}});
    ASSERT_TRUE(providers.ok()) << providers.backend().error();
    EndpointPins::replaceAll({{"api.test", "127.0.0.2"}, {"other.test", "127.0.0.3"}});
    ProviderContainer& c = providers.container();
    // The second value, "9", must not show up in the query: the id expected below is
    // n-1.4.2-windows.
    c.set(appPackageProvider, AppPackageVersion{"1.4.2", "9"});

    auto service = c.get(announcementServiceProvider);
    const auto shown = t::await(service->fetchToShow());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->id, QStringLiteral("n-1.4.2-windows"));
    EXPECT_EQ(shown->title, QStringLiteral("From api"));
    EXPECT_FALSE(shown->dismissible);

    // Without the app's version it asks for 0.0.0; a new environment does not move it.
    c.set(appPackageProvider, std::nullopt);
    c.set(appEnvProvider, AppEnv::forOrigin("https://other.test"));
    // Equal shared pointers mean that the container kept the same service through both changes.
    // The "n-" prefix of the next id then shows that the request still went to api.test, as
    // other.test would answer with the id "other".
    EXPECT_EQ(c.get(announcementServiceProvider), service);
    const auto again = t::await(service->fetchToShow());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, QStringLiteral("n-0.0.0-windows"));
}

TEST(AnnouncementServiceProvider, ShowsNothingWhenTheBackendIsGone) {
    t::FakeBackend::Options options;
    options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kNotice});
    t::BackendProviders providers(std::move(options), Json{{"defaultBackendOrigin", "https://down.test"}});
    ASSERT_TRUE(providers.ok()) << providers.backend().error();
    EndpointPins::replaceAll({{"down.test", "127.0.0.7"}});  // nothing listens there
    // A refused connection ends as an empty result, the same as having nothing to show, so callers
    // need no error path of their own.
    EXPECT_FALSE(t::await(providers.container().get(announcementServiceProvider)->fetchToShow()));
}

}  // namespace
