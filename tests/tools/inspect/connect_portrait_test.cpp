// harlix-inspect connect, portrait: the header driven as the page lists drive it (a pull that
// connects once, settles, pages keeping the collapse, rows still through a connect), the pager
// and its strip, and the pill and counters once connected.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// dir stands first because the three variables below build their paths from it; members are built
// top down and destroyed bottom up, so the folder outlives them.
struct DataHome {
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
};

// Each input line's events, by line.
std::vector<std::vector<Json>> inspect(const std::vector<Json>& script) {
    // With --no-motion the header can be read on the line right after a release, and the tests
    // expect its settled values there.
    const std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "connect",
                                           "--no-motion"};
    std::string input;
    for (const Json& line : script) input += line.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<std::vector<Json>> steps;
    std::vector<Json> current;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const Json j = Json::parse(line);
        // Events gather until the done line that ends their step; the done line is dropped, so a
        // silent line gives an empty vector.
        if (j.contains("done")) {
            steps.push_back(current);
            current.clear();
        } else {
            current.push_back(j);
        }
    }
    EXPECT_EQ(steps.size(), script.size()) << r.output;
    // Makes steps as long as the script even when the count above failed, so indexing by line
    // number stays in range.
    steps.resize(script.size());
    return steps;
}

// Returns whole events in the order printed. An empty result is how the tests show that nothing
// happened, and at(0) on one throws, which fails the test instead of reading past the end.
std::vector<Json> withKey(const std::vector<Json>& events, const char* key) {
    std::vector<Json> out;
    for (const Json& e : events) {
        if (e.contains(key)) out.push_back(e);
    }
    return out;
}

const char* kA = "vless://11111111-2222-3333-4444-555555555555@192.0.2.1:443?encryption=none&type=tcp#A";
const char* kB = "hysteria2://pw@192.0.2.2:443#B";
const char* kC = "trojan://pw@192.0.2.3:443?sni=c.example#C";

Json row(const std::string& remark, const std::string& uri) {
    return {{"remark", remark}, {"uri", uri}, {"ping", 40}};
}

// A and A2 share one link, so the group has three rows but two protocols, vless and hysteria2.
Json lists() {
    return {
        {"op", "list"},
        {"state",
         {{"groups", Json::array({{{"id", "sub_1"},
                                   {"name", "Mine"},
                                   {"kind", "customSub"},
                                   {"configs", Json::array({row("A", kA), row("B", kB), row("A2", kA)})}}})},
          {"imported", Json::array({row("C", kC)})},
          {"cacheLoaded", true},
          {"subsSettled", true}}}};
}

// Every scroll comes from the sub_1 page, the key being fixed here; more adds what the kind of
// event needs, delta for an update and velocity for an end.
Json scroll(const char* what, double offset, Json more = Json::object()) {
    Json j = {{"op", "scroll"}, {"key", "sub:sub_1"}, {"what", what}, {"offset", offset}};
    j.update(more);
    return j;
}

// The lines follow the order of a real drag: window and page range first, then finger down, scroll
// start, the pull, and finger up. A negative offset is a pull past the top, so -95 reads as a pull
// of 95.
TEST(InspectConnectPortrait, APullConnectsOnceAndThePillNamesTheServer) {
    DataHome home;
    const auto steps = inspect({
        lists(),                                                               // 0
        {{"op", "window"}, {"w", 360}, {"h", 750}},                            // 1
        {{"op", "page"}, {"key", "sub:sub_1"}, {"offset", 0}, {"max", 3000}},  // 2
        {{"op", "pointer"}, {"what", "down"}},                                 // 3
        scroll("start", 0),                                                    // 4
        scroll("update", -95, {{"delta", -95}}),                               // 5
        {{"op", "header"}},                                                    // 6
        {{"op", "pointer"}, {"what", "up"}},                                   // 7
        {{"op", "pointer"}, {"what", "up"}},                                   // 8
        {{"op", "tunnel"},
         {"status", "connected"},
         {"activeUri", kA},
         {"activeRemark", "A"},
         {"stats", {{"down", 2048}, {"up", 512}}}},  // 9
        {{"op", "header"}},                          // 10
    });
    EXPECT_EQ(withKey(steps[5], "haptic"), std::vector<Json>{Json({{"haptic", "selection"}})});
    const Json pulled = withKey(steps[6], "header").at(0)["header"];
    EXPECT_EQ(pulled["pull"], 95.0);
    // 95 / 90 * 24 is about 25.33, so a pull beyond 90 takes the nudge on past 24.
    EXPECT_NEAR(pulled["nudge"].get<double>(), 95.0 / 90 * 24, 1e-9);
    EXPECT_EQ(pulled["tall"], false);
    EXPECT_EQ(pulled["orbSize"], 140.0);
    EXPECT_EQ(pulled["distance"], 192.0);
    EXPECT_EQ(pulled["counters"], nullptr);
    EXPECT_EQ(withKey(steps[7], "haptic"), std::vector<Json>{Json({{"haptic", "medium"}})});
    const std::vector<Json> gate = withKey(steps[7], "gate");
    ASSERT_EQ(gate.size(), 1u) << "the release connects";
    EXPECT_EQ(gate[0]["gate"], "connectBestWithAds") << "the group's automatic choice is chosen";
    // The second up has no new drag before it; a gate call here would mean one pull dialled twice.
    EXPECT_TRUE(withKey(steps[8], "gate").empty()) << "once per drag";
    const Json live = withKey(steps[10], "header").at(0)["header"];
    EXPECT_EQ(live["pill"], "A");
    EXPECT_EQ(live["status"]["key"], "statusConnected");
    EXPECT_EQ(live["status"]["tone"], "successTone");
    EXPECT_EQ(live["counters"], Json({{"down", 2048}, {"up", 512}}));
    EXPECT_EQ(live["height"], 314.0);
}

// Each drag starts where the last one settled, so the order matters. The third has no end line:
// its collapse of 120 is neither open at 0 nor closed at 192, which makes it plain that the second
// page takes over the current value rather than a settled one.
TEST(InspectConnectPortrait, SettlesAndThePagesKeepTheCollapse) {
    DataHome home;
    const auto steps = inspect({
        lists(),                                                                  // 0
        {{"op", "window"}, {"w", 360}, {"h", 750}},                               // 1
        {{"op", "page"}, {"key", "sub:sub_1"}, {"offset", 0}, {"max", 3000}},     // 2
        {{"op", "page"}, {"key", "sub:imported"}, {"offset", 0}, {"max", 3000}},  // 3
        scroll("start", 0),                                                       // 4
        scroll("update", 100, {{"delta", 100}}),                                  // 5
        scroll("end", 100, {{"velocity", 0}}),                                    // 6
        {{"op", "header"}},                                                       // 7
        scroll("start", 192),                                                     // 8
        scroll("update", 20, {{"delta", -172}}),                                  // 9
        scroll("end", 20, {{"velocity", 900}}),                                   // 10
        {{"op", "header"}},                                                       // 11
        scroll("start", 0),                                                       // 12
        scroll("update", 120, {{"delta", 120}}),                                  // 13
        {{"op", "swipe"}, {"index", 1}},                                          // 14
        {{"op", "pages"}},                                                        // 15
        {{"op", "header"}},                                                       // 16
    });
    // Half of the 192 distance is 96, so a release at 100 without speed goes on to the full
    // collapse.
    EXPECT_EQ(withKey(steps[7], "header").at(0)["header"]["collapse"], 192.0) << "past half way";
    EXPECT_EQ(withKey(steps[7], "header").at(0)["header"]["cover"], 1.0);
    // The second drag goes from 192 down by 172 to 20, and its release at velocity 900 ends at 0.
    EXPECT_EQ(withKey(steps[11], "header").at(0)["header"]["collapse"], 0.0) << "a fling down opens";
    const Json pages = withKey(steps[15], "pages").at(0)["pages"];
    EXPECT_EQ(pages["ids"], Json::array({"sub_1", "imported"}));
    EXPECT_EQ(pages["index"], 1);
    EXPECT_EQ(pages["active"], "sub:imported");
    EXPECT_EQ(pages["strip"]["key"], "subs");
    EXPECT_EQ(pages["strip"]["labels"], Json::array({"Mine", "Configs"}));
    // One glyph per protocol, not per row: the two vless rows share core and the hysteria2 row
    // gives quic. The imported page has none although it holds a trojan row.
    EXPECT_EQ(pages["strip"]["glyphs"], Json::array({Json::array({"core", "quic"}), nullptr}));
    EXPECT_EQ(pages["swipe"], Json::array({false, true})) << "the imported page follows the subscription";
    // The stored id is the bare imported, while the active key above has the sub: prefix.
    EXPECT_EQ(
        withKey(steps[14], "setting"),
        std::vector<Json>{Json({{"setting", "setLastSubPageId"}, {"args", Json::array({"imported"})}})});
    EXPECT_EQ(withKey(steps[16], "header").at(0)["header"]["collapse"], 120.0)
        << "the next page shows the same collapse";
}

}  // namespace
}  // namespace harlix
