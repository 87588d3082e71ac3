/*
 * Starts the built harlix-inspect program with given arguments and input text, then checks its
 * exit code and the JSON it prints. The classify test needs no earlier state. The import test
 * depends on the order of its runs: a later run sees what an earlier one stored, and the fixture
 * keeps that store in a temporary folder.
 */
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix {
namespace {

std::string inspectPath() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

test::RunResult inspect(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), inspectPath());
    return test::runProgram(args, input);
}

// Exceptions are off, so output that is not JSON gives a discarded value here instead of throwing.
Json parsed(const test::RunResult& r) { return Json::parse(r.output, nullptr, false); }

// Every run of harlix-inspect is a start of the app's logic on the same data file.
class InspectConfigs : public ::testing::Test {
protected:
    // Declared first because the variables below build their values from it, and members are
    // initialised in this order.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

struct ClassifyCase {
    std::string name;
    std::string input;
    std::string kind;
    std::string derivedName;
};

TEST_F(InspectConfigs, ClassifyPrintsTheVerdictWithEveryFieldByName) {
    const ClassifyCase cases[] = {
        {"subscription with a remark", "https://www.fast-vpn.com/s?remarks=Mine\n", "subLink", "Mine"},
        {"subscription named by its host", "https://sub.panel-one.net/s/abc", "subLink", "Panel One"},
        {"DNS server", "tls://1.1.1.1", "dns", ""},
        {"nothing", "hello", "none", ""},
    };
    for (const ClassifyCase& c : cases) {
        const test::RunResult r = inspect({"classify"}, c.input);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.errors;
        const Json v = parsed(r);
        EXPECT_EQ(v["kind"], c.kind) << c.name;
        EXPECT_EQ(v["derivedName"], c.derivedName) << c.name;
        // Joins the keys in the order they were printed. The expected list is not alphabetical, so
        // a field that is added, dropped or moved fails the comparison.
        std::string keys;
        for (const auto& [k, value] : v.items()) keys += k + ",";
        EXPECT_EQ(keys,
                  "kind,count,url,dnsUri,linkName,hostName,names,firstServer,protocols,links,derivedName,")
            << c.name;
    }

    const test::RunResult wg = inspect({"classify"}, test::fixtureText("wireguard/wg-quick.conf"));
    ASSERT_EQ(wg.code, 0) << wg.errors;
    const Json v = parsed(wg);
    EXPECT_EQ(v["kind"], "configs");
    EXPECT_EQ(v["count"], 1);
    EXPECT_EQ(v["protocols"], Json::array({"wireguard"}));
    EXPECT_EQ(v["firstServer"], "203.0.113.10");
}

TEST_F(InspectConfigs, ImportedImportAndListWorkOnTheDataFileAcrossRuns) {
    ASSERT_EQ(inspect({"imported", "list"}).code, 0);
    const test::RunResult first =
        inspect({"imported", "import", "--group", "g1"}, "socks5://198.51.100.20:1080\n");
    ASSERT_EQ(first.code, 0) << first.errors;
    const Json outcome = parsed(first);
    EXPECT_EQ(outcome["added"], 1);
    // The link has no name after a #, so its host, without port 1080, becomes singleName.
    EXPECT_EQ(outcome["singleName"], "198.51.100.20");
    EXPECT_TRUE(outcome["singleId"].is_string());
    EXPECT_EQ(outcome["needsCredentials"], Json::array());

    const test::RunResult ovpn =
        inspect({"imported", "import"}, test::fixtureText("openvpn/userpass_tcp.ovpn"));
    ASSERT_EQ(ovpn.code, 0) << ovpn.errors;
    const Json needs = parsed(ovpn);
    ASSERT_EQ(needs["needsCredentials"].size(), 1u) << ovpn.output;

    // The same server as in the first run under another name: it counts as a duplicate, and the
    // list below stays at two items.
    const test::RunResult again = inspect({"imported", "import"}, "socks5://198.51.100.20:1080#Renamed\n");
    EXPECT_EQ(parsed(again)["duplicates"], 1) << again.output;

    const test::RunResult list = inspect({"imported", "list"});
    ASSERT_EQ(list.code, 0) << list.errors;
    const Json doc = parsed(list);
    ASSERT_EQ(doc["items"].size(), 2u) << list.output;
    // The OpenVPN profile was imported after the SOCKS link, so it comes first, and its stored uri
    // is the very string that needsCredentials reported.
    EXPECT_EQ(doc["items"][0]["uri"], needs["needsCredentials"][0]) << "newest first";
    EXPECT_EQ(doc["items"][1]["groupId"], "g1");

    // A --group without its value is a usage error, told apart by exit code 2.
    const test::RunResult bad = inspect({"imported", "import", "--group"});
    EXPECT_EQ(bad.code, 2);
}

}  // namespace
}  // namespace harlix
