/*
 * Stores settings, subscriptions and cached rows in a temporary data folder, runs the configs
 * script command over them and checks its answers, its events and what it leaves stored. The
 * fixture points the environment at that folder, so the test and the program use the same storage,
 * and documents have to be written before the run that should see them. The output is sorted into
 * answers by script line, state events and one final state. Latencies are measured against real
 * loopback listeners, so the tests ask for a number or null and not for an exact value.
 */
#include "core/app_storage.h"
#include "data/models/json.h"
#include "features/configs/configs_cache.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "support/net_namespace.h"
#include "support/qt_app.h"
#include "support/subscription_server.h"
#include "support/tcp_listener.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

const char* kUuid = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

// The target is host:port. The name goes after the # as it is, without escaping, so it should be a
// plain word.
std::string vless(const std::string& target, const std::string& name) {
    return std::string("vless://") + kUuid + "@" + target + "?type=tcp#" + name;
}

// The script command over the data file of a temporary APPDATA: live rows answer on listeners of
// 127.0.0.2 and up, dead ones on closed ports.
class InspectConfigsScript : public ::testing::Test {
protected:
    // The Qt application is set up before any test awaits the storage. The listeners are checked
    // here because a live link without one would look like a dead one.
    void SetUp() override {
        test::qtApp();
        ASSERT_TRUE(live.ok()) << live.error();
        ASSERT_TRUE(live2.ok()) << live2.error();
    }

    // Each document replaces the one under its key, and keys not named keep what an earlier run
    // left. A failed ASSERT here leaves only this helper, not the test that called it.
    void write(const std::vector<std::pair<std::string, Json>>& docs) {
        AppStorage storage;
        for (const auto& [key, doc] : docs)
            ASSERT_TRUE(test::await(storage.write(QString::fromStdString(key), toQ(doc.dump()))));
    }
    // One subscription with the id a, which the program shows as the group sub_a.
    static Json subsOf(const std::string& url, const std::vector<std::string>& links) {
        return Json{
            {"items", Json::array({Json{{"id", "a"}, {"name", "A"}, {"url", url}, {"configUris", links}}})}};
    }
    // Turns off what the program would start by itself, so that only the script's operations
    // change rows. Latency checks at start-up can be switched back on.
    static Json quietSettings(bool autoPing = false) {
        return Json{{"autoUpdateSubs", false}, {"autoPing", autoPing}, {"autoRemoveEndedSubs", false}};
    }

    // The code starts at -1, so a result that was never filled in does not pass for a clean exit.
    struct Run {
        int code = -1;
        std::string errors;
        std::map<int, Json> ops;   // by line
        std::vector<Json> events;  // {"at", "state"} lines
        Json state;                // the last line
    };
    Run run(const std::vector<Json>& script, std::vector<std::string> flags = {}) {
        std::string input;
        for (const Json& line : script) input += line.dump() + "\n";
        std::vector<std::string> args{(test::binaryDir() / "bin" / "harlix-inspect").string(), "configs"};
        args.insert(args.end(), flags.begin(), flags.end());
        const test::RunResult r = test::runProgram(args, input);
        Run out;
        out.code = r.code;
        out.errors = r.errors;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            // Parsed without exceptions, so that a line that is not JSON is reported with its
            // text.
            const Json j = Json::parse(line, nullptr, false);
            EXPECT_TRUE(j.is_object()) << line;
            // The order of the checks sorts the lines: answers first, then events, and what has
            // neither member is the final state. In the output op is the number of the script
            // line, counted from 0, whereas in the script it is the operation's name.
            if (j.contains("op")) {
                out.ops[j["op"].get<int>()] = j;
            } else if (j.contains("at")) {
                out.events.push_back(j);
            } else {
                out.state = j["state"];
            }
        }
        return out;
    }
    // The rows of the state's first group as link -> ping (null without).
    static std::map<std::string, Json> pings(const Json& rows) {
        std::map<std::string, Json> out;
        for (const Json& r : rows) out[r["uri"].get<std::string>()] = r["ping"];
        return out;
    }

    test::TempDir dir;
    // These use the folder above them, so they have to be declared after it.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    test::TcpListener live{"127.0.0.2"};
    test::TcpListener live2{"127.0.0.4"};
    const std::string liveLink = vless(live.target(), "Live");
    const std::string deadLink = vless("127.0.0.3:" + std::to_string(test::closedPort("127.0.0.3")), "Dead");
    // An entry that carries information instead of a server. The tests expect it never to get a
    // latency and to be left out of a ranking.
    const std::string infoLink = std::string("vless://") + kUuid + "@0.0.0.0:1?type=tcp#Traffic";
};

TEST_F(InspectConfigsScript, TargetsSinglePingsAndARankingMeasureForRealOneSweepAtATime) {
    write({{SettingsController::kStorageKey, quietSettings()},
           {SubscriptionsController::kStorageKey,
            subsOf("http://127.0.0.3:9/none", {deadLink, liveLink, infoLink})}});
    // All five operations are due at 0, so they compete for the one sweep that may run at a time.
    // The last is unknown and must be answered like the others, without ending the script.
    const Run r = run({
        Json{{"at", 0},
             {"op", "pingTargets"},
             {"targets", {{"sub_a", liveLink}, {"sub_a", deadLink}, {"sub_a", infoLink}}}},
        Json{{"at", 0}, {"op", "pingOne"}, {"group", "sub_a"}, {"link", deadLink}},
        Json{{"at", 0}, {"op", "pingOne"}, {"group", "sub_a"}, {"link", liveLink}},
        Json{{"at", 0}, {"op", "rank"}, {"links", {deadLink, infoLink, liveLink}}},
        Json{{"at", 0}, {"op", "no such op"}},
    });
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.ops.size(), 5u) << r.errors;
    EXPECT_EQ(r.ops.at(0)["name"], "pingTargets");
    EXPECT_TRUE(r.ops.at(0)["result"].is_null());
    // The single pings waited for the sweep that ran first.
    EXPECT_GE(r.ops.at(1)["end"].get<int>(), r.ops.at(0)["end"].get<int>());
    // A single ping answers with null when it succeeds and with the reason when it fails.
    ASSERT_TRUE(r.ops.at(1)["result"].is_string()) << r.ops.at(1).dump();  // the failure's text
    EXPECT_TRUE(r.ops.at(2)["result"].is_null()) << r.ops.at(2).dump();
    // Given as dead, information, live: the reachable link comes first, the dead one is kept at
    // the end and the information entry is dropped.
    EXPECT_EQ(r.ops.at(3)["result"], Json::array({liveLink, deadLink}));
    EXPECT_TRUE(r.ops.at(4)["result"].contains("error"));

    ASSERT_TRUE(r.state.is_object());
    const Json rows = r.state["groups"][0]["configs"];
    std::map<std::string, Json> p = pings(rows);
    EXPECT_TRUE(p.at(liveLink).is_number());
    EXPECT_TRUE(p.at(deadLink).is_null());
    EXPECT_TRUE(p.at(infoLink).is_null());
    // The final state has to be at rest: no row still marked as measuring and nothing busy,
    // although five operations overlapped.
    for (const Json& row : rows) EXPECT_FALSE(row["pinging"].get<bool>()) << row.dump();
    EXPECT_FALSE(r.state["runnerBusy"].get<bool>());
    EXPECT_FALSE(r.state["refreshing"].get<bool>());
    EXPECT_FALSE(r.state["sweeping"].get<bool>());
    EXPECT_EQ(r.state["subFetch"], Json::object());
    EXPECT_EQ(r.state["stalled"], Json::object());
}

TEST_F(InspectConfigsScript, AForcedRefreshDownloadsAndMeasuresAndTheEventsShowItsSteps) {
    test::SubscriptionServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string live2Link = vless(live2.target(), "Live2");
    server.put("list.txt", liveLink + "\n" + deadLink + "\n");
    // The stored list holds a link the server does not send, so the final rows tell a real
    // download from the old list.
    write({{SettingsController::kStorageKey, quietSettings()},
           {SubscriptionsController::kStorageKey, subsOf(server.url("/file/list.txt"), {live2Link})}});
    const Run r = run({Json{{"at", 0}, {"op", "refresh"}, {"force", true}}}, {"--events"});
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_TRUE(r.ops.at(0)["result"].is_null());
    // The start-up's publishes come before the script's start.
    ASSERT_FALSE(r.events.empty());
    EXPECT_LT(r.events.front()["at"].get<int>(), 0);
    // Each flag is raised only in some of the published states, so they are collected over all
    // events. The final state shows them lowered again.
    bool refreshing = false, flagged = false, sweeping = false;
    for (const Json& e : r.events) {
        refreshing |= e["state"]["refreshing"].get<bool>();
        sweeping |= e["state"]["sweeping"].get<bool>();
        for (const Json& g : e["state"]["groups"])
            for (const Json& row : g["configs"]) flagged |= row["pinging"].get<bool>();
    }
    EXPECT_TRUE(refreshing);
    EXPECT_TRUE(sweeping);
    EXPECT_TRUE(flagged);
    const std::map<std::string, Json> p = pings(r.state["groups"][0]["configs"]);
    ASSERT_EQ(p.size(), 2u) << r.state.dump();  // the downloaded links replaced the stored one
    EXPECT_TRUE(p.at(liveLink).is_number());
    EXPECT_TRUE(p.at(deadLink).is_null());
    EXPECT_FALSE(r.state["refreshing"].get<bool>());
    // Measured first, in the cache the next start shows.
    AppStorage storage;
    // Read from storage after the program has ended, so this is what was saved and not only what
    // was shown.
    const std::optional<QString> cache = test::await(storage.read(QString::fromLatin1(kConnectConfigsKey)));
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(Json::parse(toStd(*cache))["groups"][0]["configs"][0]["uri"], liveLink);
}

TEST_F(InspectConfigsScript, ALiveAddOfAnEmptySubscriptionShowsItsFetchStateUntilTheProcessEnds) {
    test::SubscriptionServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    write({{SettingsController::kStorageKey, quietSettings()},
           {SubscriptionsController::kStorageKey, subsOf("http://127.0.0.3:9/none", {liveLink})}});
    const Run added =
        run({Json{{"at", 0}, {"op", "addLive"}, {"name", "New"}, {"url", server.url("/empty")}}});
    ASSERT_EQ(added.code, 0) << added.errors;
    ASSERT_EQ(added.state["subFetch"].size(), 1u) << added.state.dump();
    // The program makes up the id of the new subscription, so it is taken from the only key of the
    // fetch states.
    const std::string id = added.state["subFetch"].begin().key();
    EXPECT_EQ(added.state["subFetch"][id], "empty");
    // Listed first, without rows.
    ASSERT_EQ(added.state["groups"].size(), 2u);
    EXPECT_EQ(added.state["groups"][0]["id"], "sub_" + id);
    EXPECT_TRUE(added.state["groups"][0]["configs"].empty());

    // A new process has no fetch states: the group update downloads plainly and finds nothing.
    const Run again = run({Json{{"at", 0}, {"op", "refreshGroup"}, {"group", "sub_" + id}}});
    ASSERT_EQ(again.code, 0) << again.errors;
    EXPECT_EQ(again.ops.at(0)["result"], false);
    EXPECT_EQ(again.state["subFetch"], Json::object());
}

TEST_F(InspectConfigsScript, WhileConnectedTheStartUpRefreshLeavesKnownLatenciesAlone) {
    struct Case {
        const char* name;
        bool connected;
        bool remeasured;
    };
    for (const Case& c : {Case{"connected", true, false}, Case{"not connected", false, true}}) {
        SCOPED_TRACE(c.name);
        // The cached values are chosen so that a measurement shows. A loopback connection takes
        // far less than 999 ms, and the dead link's 5 would turn to null.
        const Json rows = Json::array({Json{{"remark", "Live"}, {"uri", liveLink}, {"ping", 999}},
                                       Json{{"remark", "Dead"}, {"uri", deadLink}, {"ping", 5}}});
        const Json cache{{"groups", Json::array({Json{{"id", "sub_a"}, {"name", "A"}, {"configs", rows}}})},
                         {"imported", Json::array()}};
        // Written again for each case, because the run before may have changed the cached rows.
        write(
            {{SettingsController::kStorageKey, quietSettings(true)},
             {SubscriptionsController::kStorageKey, subsOf("http://127.0.0.3:9/none", {liveLink, deadLink})},
             {kConnectConfigsKey, cache}});
        std::vector<std::string> flags;
        if (c.connected) flags = {"--connected", liveLink};
        // The script is empty, so whatever changes the rows comes from the start-up refresh alone.
        const Run r = run({}, flags);
        ASSERT_EQ(r.code, 0) << r.errors;
        const std::map<std::string, Json> p = pings(r.state["groups"][0]["configs"]);
        if (c.remeasured) {
            ASSERT_TRUE(p.at(liveLink).is_number());
            EXPECT_LT(p.at(liveLink).get<int>(), 999);
            EXPECT_TRUE(p.at(deadLink).is_null());
        } else {
            EXPECT_EQ(p.at(liveLink), 999);
            EXPECT_EQ(p.at(deadLink), 5);
        }
    }
}

}  // namespace
}  // namespace harlix
