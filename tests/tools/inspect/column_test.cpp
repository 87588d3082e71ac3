// harlix-inspect column through the built program: the control column driven by JSON lines on a
// virtual clock, the chart's smoothing and points, and the live column over the app's providers
// counting what nginx sends and takes through the proxy-mode engine (the stand-in).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/njs_speed_endpoint.h"
#include "support/piped_program.h"
#include "support/poll.h"
#include "support/speed_host.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"

namespace harlix {
namespace {

// Serves both forms of the command. The driven column prints its starting view before it reads a
// line, so there are lines + 1 answers and out[i] belongs to the i-th line counted from 1. With
// the chart options there is no such first answer.
std::vector<Json> columnLines(const std::vector<std::string>& options, const std::vector<Json>& lines) {
    std::vector<std::string> args = {(test::binaryDir() / "bin" / "harlix-inspect").string(), "column"};
    args.insert(args.end(), options.begin(), options.end());
    std::string input;
    for (const Json& l : lines) input += l.dump() + "\n";
    const test::RunResult r = test::runProgram(args, input);
    EXPECT_EQ(r.code, 0) << r.errors;
    std::vector<Json> out;
    std::istringstream text(r.output);
    for (std::string line; std::getline(text, line);) out.push_back(Json::parse(line));
    return out;
}

// One group with one measured link. The used fraction of 0.9 is what turns the quota to the
// warning colour, and the link's text doubles as the key that the select line names.
const Json kConfigs = {
    {"groups",
     {{{"id", "sub_work"},
       {"name", "Work"},
       {"usedFraction", 0.9},
       {"remainingLabel", "2 GB"},
       {"configs", {{{"remark", "Frankfurt"}, {"uri", "vless://a@1.2.3.4:443#Frankfurt"}, {"ping", 80}}}}}}}};

TEST(InspectColumn, ConnectSampleAndLeave) {
    const std::vector<Json> out = columnLines(
        {},
        {{{"configs", kConfigs}},
         {{"select",
           {{"key", "vless://a@1.2.3.4:443#Frankfurt"}, {"label", "Frankfurt"}, {"groupId", "sub_work"}}}},
         {{"runtime",
           {{"status", "connected"},
            {"stats", {{"downDelta", 5000}, {"upDelta", 700}, {"downTotal", 5000}}}}}},
         {{"advance", 1000}},
         {{"runtime", {{"stats", {{"downDelta", 9000}}}}}},
         {{"advance", 1000}},
         {{"visible", false}},
         {{"advance", 3000}},
         {{"runtime", {{"status", "disconnecting"}}}}});
    // Nine lines and the starting view.
    ASSERT_EQ(out.size(), 10u);
    const Json& start = out[0]["view"];
    EXPECT_EQ(start["word"], "statusReady");
    EXPECT_EQ(start["labelKey"], "panelNoSelection");
    EXPECT_EQ(start["caption"], "shellConnect");
    EXPECT_EQ(start["hint"], "shellDblHint");
    EXPECT_EQ(start["orb"], 152.0);
    EXPECT_TRUE(start["numbers"].is_null());

    // The select line gives only key, label and group. The 80 ms and the quota come from the
    // configs sent before it, so the order of those two lines matters.
    const Json& chosen = out[2]["view"];
    EXPECT_EQ(chosen["label"], "Frankfurt");
    EXPECT_EQ(chosen["detail"], "VLESS  ·  80 ms");
    EXPECT_EQ(chosen["host"], "1.***.***.4");
    EXPECT_EQ(chosen["quota"]["color"], "warningTone");
    // The share left, 1 - 0.9. In doubles that difference is 0.09999999999999998, so this exact
    // comparison needs the program to answer with a rounded number.
    EXPECT_EQ(chosen["quota"]["fill"], 0.1);

    // The orb gives up room once connected, 152 down to 104.6, and the chart takes 56. The rate is
    // in units of 1024: 5000 / 1024 = 4.88, shown as 4.9 KB/s.
    const Json& connected = out[3]["view"];
    EXPECT_EQ(connected["word"], "statusConnected");
    EXPECT_EQ(connected["color"], "pingGood");
    EXPECT_EQ(connected["clock"], "00:00");
    EXPECT_EQ(connected["orb"], 104.6);
    EXPECT_EQ(connected["chart"], 56.0);
    EXPECT_EQ(connected["numbers"]["down"]["rate"], "4.9 KB/s");
    EXPECT_TRUE(connected["hint"].is_null());

    // The outer list holds what was published while the line ran, and each entry is a whole list
    // of [down, up] samples. One second passed, so there is one publication with one sample.
    EXPECT_EQ(out[4]["published"], Json::parse("[[[5000,700]]]"));
    EXPECT_EQ(out[4]["view"]["clock"], "00:01");
    // The second runtime line sent only downDelta. The 700 beside the 9000 shows that stats are
    // merged into the earlier ones and not replaced.
    EXPECT_EQ(out[6]["published"], Json::parse("[[[5000,700],[9000,700]]]"));
    EXPECT_EQ(out[8]["published"], Json::array()) << "hidden: nothing published";
    // Sampling goes on while hidden: the two samples from before and one for each of the three
    // hidden seconds.
    EXPECT_EQ(out[8]["view"]["held"].size(), 5u);
    // One publication of an empty list, which is not the same as the empty array above, where
    // nothing was published.
    EXPECT_EQ(out[9]["published"], Json::parse("[[]]")) << "leaving connected empties the chart at once";
    EXPECT_EQ(out[9]["view"]["word"], "statusDisconnecting");
}

TEST(InspectColumn, TapsAndModes) {
    // Each tap answers with what it set off: a call on the controller or a page to go to. The taps
    // are sent as names and not as positions, so the height only affects the layout.
    const std::vector<Json> out = columnLines(
        {"--chrome", "remote", "--height", "840"},
        {{{"tap", "orb"}}, {{"tap", "proxy"}}, {{"tap", "settings"}}, {{"proxy", "127.0.0.1:2080"}}});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0]["view"]["hint"], "shellOkHint");
    EXPECT_FALSE(out[0]["view"]["modeRow"].get<bool>());
    EXPECT_EQ(out[1]["call"], "connectOrToggle");
    EXPECT_EQ(out[2]["call"], "changeConnectionMode");
    EXPECT_EQ(out[2]["mode"], "proxy");
    // The view in the same answer already shows the new mode, with no runtime line in between.
    EXPECT_EQ(out[2]["view"]["mode"], "proxy");
    EXPECT_EQ(out[3]["go"], "settings");
    EXPECT_EQ(out[4]["view"]["address"], "127.0.0.1:2080");
}

TEST(InspectColumn, PersianKeepsNumbersLeftToRight) {
    const std::vector<Json> out = columnLines(
        {"--language", "fa"},
        {{{"runtime", {{"status", "connected"}, {"stats", {{"downDelta", 2048}, {"downTotal", 1048576}}}}}}});
    ASSERT_EQ(out.size(), 2u);
    const std::string total = out[1]["view"]["numbers"]["down"]["total"];
    // The two characters are Unicode's left-to-right isolate and its end. They keep 1.0 MB from
    // being reordered inside right-to-left text. The number is searched for within the string, so
    // words around it do not matter.
    EXPECT_NE(total.find("\u2066"
                         "1.0 MB\u2069"),
              std::string::npos)
        << total;
    EXPECT_EQ(out[1]["view"]["numbers"]["down"]["rate"], "2.0 KB/s");
    EXPECT_EQ(out[1]["view"]["clock"], "00:00");
}

// A refused line does not end the run: both lines are answered after the starting view, and the
// exit code is 0. The first reason has to name the unknown status, so that a script's author can
// find it.
TEST(InspectColumn, ARefusedLineSaysWhy) {
    const std::vector<Json> out = columnLines({}, {{{"runtime", {{"status", "flying"}}}}, {{"advance", -5}}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[1]["error"].get<std::string>().find("flying"), std::string::npos);
    EXPECT_TRUE(out[2].contains("error"));
}

TEST(InspectColumnChart, SmoothingPointsAndRepaints) {
    const std::vector<Json> out = columnLines(
        {"chart", "236", "56"}, {Json::parse("[[0,0],[4,2],[0,0]]"), Json::parse("[[0,0],[4,2],[0,0]]"),
                                 Json::parse("[[7,3]]"), Json::parse("[]")});
    ASSERT_EQ(out.size(), 4u);
    // The values fit weights of 1, 2, 1 over 4 with the end samples repeated. The middle is (0 + 2
    // x 4 + 0) / 4 = 2, the first down value (0 + 0 + 4) / 4 = 1, and the first up value 2 / 4 =
    // 0.5, rounded to 1.
    EXPECT_EQ(out[0]["smoothed"], Json::parse("[[1,1],[2,1],[1,1]]"));
    // Far above the largest sample, 4, so the scale has a lower bound and a trickle of traffic
    // stays near the baseline.
    EXPECT_EQ(out[0]["peak"], 65536);
    // Half a pixel above the bottom of the 56 high chart.
    EXPECT_EQ(out[0]["baseline"], 55.5);
    ASSERT_EQ(out[0]["down"].size(), 3u);
    // The newest sample sits on the right edge and older ones go left by a fixed step: 228 for the
    // oldest of three makes it 4 per sample. The chart therefore fills from the right.
    EXPECT_EQ(out[0]["down"][2][0], 236.0);
    EXPECT_EQ(out[0]["down"][0][0], 228.0);
    EXPECT_TRUE(out[0]["repaint"].get<bool>());
    // Compared by content: the second line is parsed anew and is still taken as the same list.
    EXPECT_FALSE(out[1]["repaint"].get<bool>()) << "the same list again";
    EXPECT_TRUE(out[2]["down"].empty()) << "one sample: the baseline only";
    EXPECT_TRUE(out[2]["repaint"].get<bool>());
    // With a height of 4 even two samples draw nothing, and the baseline is null instead of a
    // position outside the chart.
    const std::vector<Json> tiny = columnLines({"chart", "236", "4"}, {Json::parse("[[1,1],[2,2]]")});
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_TRUE(tiny[0]["baseline"].is_null());
    EXPECT_TRUE(tiny[0]["down"].empty());
}

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kHome =
    "vless://11111111-2222-3333-4444-555555555555@192.0.2.10:443?encryption=none&type=tcp#Home";

// The endpoint on a namespace's loopback under the speed host's name; the service, the program and
// the proxy-mode engine inside too.
class InspectLiveColumn : public ::testing::Test {
protected:
    // The order matters. A new network namespace starts with its loopback down, so that comes up
    // before anything listens or connects there. The engine's counts are set before the service
    // starts, and the service must answer before a test starts the program.
    void SetUp() override {
        ASSERT_TRUE(ns.ok()) << ns.error();
        ASSERT_TRUE(ns.ip({"link", "set", "lo", "up"})) << ns.error();
        ns.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        ASSERT_TRUE(endpoint.ok()) << endpoint.error();
        // The service's engine counts 300 bytes down and 100 up every second.
        folders.setStandinControls(R"({"traffic":{"up":100,"down":300}})");
        const test::RunResult started = ns.run({"sh", "-c", folders.backgroundStartLine()});
        ASSERT_EQ(started.code, 0) << started.errors;
        ASSERT_TRUE(folders.waitForService()) << test::readText(folders.serviceOutput());
    }
    // Runs the program inside the namespace, where the service is. It gets a copy of this
    // process's environment with the pipe's path added, which is how it finds this test's service.
    std::unique_ptr<test::PipedProgram> start() {
        const std::vector<std::string> args =
            ns.inside({(test::binaryDir() / "bin" / "harlix-inspect").string(), "column", "--live"});
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("HARLIX_PIPE=" + folders.pipePath());
        // The folders for settings, data and temporary files all lie under the test's own home, so
        // a run neither reads nor changes those of the user running the tests.
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            fs::create_directories(home / name);
            env.push_back(std::string(name) + "=" + (home / name).string());
        }
        // Keeps desktop settings in a file under the config folder above, so that proxy changes do
        // not reach the real desktop.
        env.push_back("GSETTINGS_BACKEND=keyfile");
        env.push_back("TOLMAR_SINGBOX=" + (folders.installDir() / "sing-box").string());
        return std::make_unique<test::PipedProgram>(args, env, home / "inspect.err");
    }
    // curl through the column's proxy to the endpoint.
    test::RunResult fetch(const std::string& proxy, std::vector<std::string> what) {
        std::vector<std::string> args = {"curl",       "-sS",
                                         "-o",         "/dev/null",
                                         "--max-time", "30",
                                         "--cacert",   test::fixture("tls/ca.pem").string(),
                                         "-x",         "http://" + proxy};
        args.insert(args.end(), what.begin(), what.end());
        return ns.run(args);
    }
    // Added to each failed wait: everything the program printed so far and its stderr, which
    // start() sends to a file.
    std::string trace(const test::PipedProgram& p) const {
        return p.all() + "--- stderr:\n" + test::readText(home.path() / "inspect.err");
    }

    // Members are built in this order and destroyed in reverse. The endpoint is made from the
    // namespace, so it has to be declared after it.
    test::NetNamespace ns{"iscolumn"};
    test::TempDir home{"harlix-inspect-column-live"};
    test::NjsSpeedEndpoint endpoint{ns, {}};
    test::TunnelServiceFolders folders;
};

// Uses at(), which throws on a missing key, so a total that was never sent is not taken for 0.
std::int64_t total(const Json& stats, const char* key) { return stats.at(key).get<std::int64_t>(); }

// The per-second samples of the newest list: [down, up] pairs.
std::vector<std::pair<std::int64_t, std::int64_t>> samples(const Json& view) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Json& s : view.at("series"))
        out.emplace_back(s[0].get<std::int64_t>(), s[1].get<std::int64_t>());
    return out;
}

TEST_F(InspectLiveColumn, TotalsAndSamplesFollowTheEnginesCounts) {
    std::unique_ptr<test::PipedProgram> p = start();
    test::PipedProgram& column = *p;
    ASSERT_TRUE(column.started());
    // Any view will do. This only waits for the program to be up, before the first command is
    // sent.
    const std::optional<Json> first = column.latestWhen(
        "view", [](const Json&) { return true; }, 20s);
    ASSERT_TRUE(first) << trace(column);
    EXPECT_EQ((*first)["word"], "statusReady");
    EXPECT_EQ((*first)["traffic"], false);

    // The live column takes plain words on stdin, not the JSON lines of the driven one.
    column.send("connect " + kHome);
    ASSERT_TRUE(column.waitFor(
        [](const Json& l) { return l.contains("vpn") && l["vpn"]["status"] == "connected"; }, 30s))
        << trace(column);
    // The vpn line and the view are separate output, so a connected status does not mean that the
    // view has caught up. The view needs a wait of its own.
    const std::optional<Json> shown = column.latestWhen(
        "view", [](const Json& v) { return v["traffic"] == true && v["word"] == "statusConnected"; });
    ASSERT_TRUE(shown) << trace(column);
    EXPECT_EQ((*shown)["label"], "Home");
    EXPECT_EQ((*shown)["mode"], "tun");

    // Totals grow by the engine's counts, each direction in its own place; the samples are the
    // per-second counts, downward first.
    const std::optional<Json> counted = column.latestWhen(
        "stats", [](const Json& s) { return total(s, "downTotal") >= 900; }, 20s);
    ASSERT_TRUE(counted) << trace(column);
    // The engine counts 300 down and 100 up together, so the ratio holds after any number of
    // seconds, while the totals themselves depend on timing. It would fail if the directions were
    // swapped.
    EXPECT_EQ(total(*counted, "downTotal"), 3 * total(*counted, "upTotal"));
    const std::optional<Json> view = column.latestWhen(
        "view", [](const Json& v) { return v["series"].size() >= 3; }, 20s);
    ASSERT_TRUE(view) << trace(column);
    const auto list = samples(*view);
    // On a loaded machine a sample can fall where the engine's count came late and read none, so
    // any one of them, not the newest, shows the per-second count.
    EXPECT_NE(std::find(list.begin(), list.end(), std::make_pair(std::int64_t{300}, std::int64_t{100})),
              list.end())
        << view->dump();
    // A sample that missed a count is 0 and 0, and one that covers two is 600 and 200. Both pass,
    // so only a wrong or swapped direction fails here.
    for (const auto& [down, up] : list) EXPECT_TRUE(down == 3 * up) << view->dump();
    EXPECT_FALSE((*view)["numbers"].is_null());

    // Disconnected: the numbers and the chart go.
    column.send("disconnect");
    const std::optional<Json> gone = column.latestWhen(
        "view", [](const Json& v) { return v["traffic"] == false && v["series"].empty(); }, 20s);
    ASSERT_TRUE(gone) << trace(column);
    EXPECT_TRUE((*gone)["numbers"].is_null());

    // The end of stdin is the request to quit. The program says so on its last line and then has
    // to exit by itself with 0.
    column.closeInput();
    ASSERT_TRUE(column.waitFor([](const Json& l) { return l.value("done", "") == "quit"; }, 20s))
        << trace(column);
    EXPECT_EQ(column.waitExit(15s), 0) << trace(column);
}

}  // namespace
}  // namespace harlix
