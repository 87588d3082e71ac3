/*
 * Runs the built program's subs commands against a local panel server and checks their JSON, exit
 * codes and error text. Each command is a process of its own, so what one leaves for the next
 * passes through the data folders that the environment variables point into. The first test
 * carries the id printed by add through refresh, update-url, rename and remove, so its steps
 * depend on their order. The second covers refused and closed addresses, an unknown id, a fetch
 * through a proxy and the timing line.
 */
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/subscription_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace harlix {
namespace {

std::string inspectPath() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// Every run is a start of the app's logic on the same data file, trusting the panel's test CA.
class InspectSubs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(panel.ok()) << panel.error(); }

    test::RunResult subs(std::vector<std::string> args) {
        args.insert(args.begin(), {inspectPath(), "subs"});
        return test::runProgram(args);
    }
    // A non-zero exit code is recorded without stopping the test, and output that is not JSON
    // comes back as a discarded value.
    Json ok(std::vector<std::string> args) {
        const test::RunResult r = subs(std::move(args));
        EXPECT_EQ(r.code, 0) << r.errors;
        return Json::parse(r.output, nullptr, false);
    }

    test::SubscriptionServer panel;
    // The members below read `dir` in their initialisers, so it must stay declared above them.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    test::ScopedEnv ca{"HARLIX_EXTRA_CA", test::SubscriptionServer::caFile()};
};

TEST_F(InspectSubs, AddRefreshRenameAndRemoveOnTheDataFile) {
    const Json added = ok({"add", panel.httpsUrl("/full"), "  Mine "});
    ASSERT_TRUE(added.is_object());
    const std::string id = added["id"];
    // Comparing vectors fixes the order of the fields as well as their names, so a new field has
    // to be added here at its printed place.
    const std::vector<std::string> fields = {
        "id",         "name",        "url",          "updatedAt",   "configUris",  "usedBytes",
        "totalBytes", "expireEpoch", "emptyFetchAt", "announce",    "speedTest",   "webPageUrl",
        "supportUrl", "userNamed",   "endedAt",      "endedReason", "configCount", "browserUrl"};
    std::vector<std::string> keys;
    for (const auto& [k, v] : added.items()) keys.push_back(k);
    EXPECT_EQ(keys, fields) << "every field by name, absent ones null";
    EXPECT_EQ(added["name"], "Mine");
    EXPECT_EQ(added["configCount"], 3);
    EXPECT_TRUE(added["usedBytes"].is_null());
    EXPECT_EQ(added["browserUrl"], panel.httpsUrl("/full"));

    const test::RunResult refreshed = subs({"refresh", id});
    ASSERT_EQ(refreshed.code, 0) << refreshed.errors;
    const Json r = Json::parse(refreshed.output, nullptr, false);
    EXPECT_EQ(r["name"], "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin Panel")
        << "the server's title while not user-named";
    // The log line carries the name from before the refresh, while the printed result above
    // already has the new one.
    EXPECT_TRUE(std::regex_search(
        refreshed.errors, std::regex(R"(\d\d:\d\d:\d\d app  INFO  Subscription "Mine" updated: 4 configs)")))
        << refreshed.errors;

    EXPECT_EQ(ok({"update-url", id, panel.url("/full")})["usedBytes"], 3072);
    const Json listed = ok({"list"});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["announce"].get<std::string>().size(), 600u);
    EXPECT_EQ(listed[0]["speedTest"], "off");
    EXPECT_EQ(listed[0]["browserUrl"], "https://panel.example/account");

    // A chosen name sets userNamed, so the refresh that follows keeps "Chosen" where the earlier
    // one took the server's title.
    EXPECT_EQ(ok({"rename", id, "Chosen"})[0]["userNamed"], true);
    EXPECT_EQ(ok({"refresh", id})["name"], "Chosen");
    EXPECT_EQ(ok({"prune"})["removed"], Json::array());
    EXPECT_EQ(ok({"remove", id}), Json::array());
}

TEST_F(InspectSubs, FailuresExitWithTheShortTextAndKind) {
    const test::RunResult refused = subs({"add", panel.url("/status/404")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.errors.find("HTTP 404 (invalid)"), std::string::npos) << refused.errors;

    // This same address works through the proxy further down, which shows that --own-proxy changed
    // the route.
    const test::RunResult closed = subs({"add", panel.unreachableUrl("/via")});
    EXPECT_EQ(closed.code, 1);
    EXPECT_NE(closed.errors.find("connection error (unreachable)"), std::string::npos) << closed.errors;

    const test::RunResult missing = subs({"refresh", "nobody"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.errors.find("subscription not found (failed)"), std::string::npos) << missing.errors;

    const Json viaProxy = ok({"--own-proxy", panel.proxyRule(), "add", panel.unreachableUrl("/via")});
    EXPECT_EQ(viaProxy["configCount"], 3) << "fetched through the own proxy";

    const test::RunResult timed = subs({"--timing", "list"});
    EXPECT_EQ(timed.code, 0);
    EXPECT_TRUE(std::regex_search(timed.errors, std::regex(R"(timing: wall \d+ ms, longest gap \d+ ms)")))
        << timed.errors;
}

}  // namespace
}  // namespace harlix
