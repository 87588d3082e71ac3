// harlix-inspect speed-screen through the built program: the screen over the real controller,
// speed test, store and connection (the nginx endpoint in a network namespace, the real
// harlix-service with the stand-in as its sing-box), and `views`: the rate text, the verdict, the
// stability line, the time text and a fresh orb stepped by given frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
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

std::vector<Json> viewLines(const std::vector<std::string>& options, const std::vector<Json>& lines,
                            std::vector<std::string> env = {}) {
    std::vector<std::string> args;
    if (!env.empty()) {
        args.push_back("env");
        args.insert(args.end(), env.begin(), env.end());
    }
    args.push_back((test::binaryDir() / "bin" / "harlix-inspect").string());
    args.push_back("speed-screen");
    args.push_back("views");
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

TEST(InspectSpeedViews, RatesVerdictAndStability) {
    const std::vector<Json> out =
        viewLines({}, {{{"mbps", nullptr}},
                       {{"mbps", 99.94}},
                       {{"mbps", 312.6}},
                       {{"verdict", {{"down", 3}, {"up", nullptr}, {"ping", 100}, {"jitter", 0}}}},
                       {{"stability", {{"stalls", 1}, {"dips", 9}}}}});
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0]["text"], "-");
    EXPECT_EQ(out[1]["text"], "99.9");
    EXPECT_EQ(out[2]["text"], "313");
    EXPECT_EQ(out[3]["rows"],
              Json::parse(R"([{"key":"speedUseBrowse","fit":"good"},{"key":"speedUseHd","fit":"ok"},
        {"key":"speedUse4k","fit":"no"},{"key":"speedUseCall","fit":"good"},{"key":"speedUseGame","fit":"ok"}])"));
    EXPECT_EQ(out[4]["key"], "speedDrops");
    EXPECT_EQ(out[4]["tone"], "dangerTone");
    EXPECT_EQ(out[4]["text"], "Stopped 1x during the test");
}

TEST(InspectSpeedViews, TimeTextsInTheLocalZone) {
    // 2026-12-27 18:00 and 2026-12-26 09:05 in Tehran (UTC+3:30).
    const long long now = 1798381800000LL;
    const long long yesterday = 1798263300000LL;
    const long long today = yesterday + 86400000LL;
    for (const auto& [language, older] : {std::pair{"en", "12/26 09:05"}, std::pair{"fa", "10/5 09:05"}}) {
        const std::vector<Json> out = viewLines({"--language", language, "--now", std::to_string(now)},
                                                {{{"at", yesterday}}, {{"at", today}}}, {"TZ=Asia/Tehran"});
        ASSERT_EQ(out.size(), 2u) << language;
        EXPECT_EQ(out[0]["time"], older) << language;
        EXPECT_EQ(out[1]["time"], "09:05") << language;
    }
}

TEST(InspectSpeedViews, AFreshOrbSteppedAndReduced) {
    const Json probes = Json::parse(R"([{"state":{"phase":"preparing"},"dt":0.1},
        {"state":{"phase":"latency","progress":0.2},"dt":0.1},
        {"state":{"phase":"latency","progress":0.4,"pingMs":41},"dt":0.1}])");
    const std::vector<Json> moving = viewLines({}, {{{"orb", probes}}});
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0]["ripples"].size(), 2u);
    EXPECT_EQ(moving[0]["number"], "41");
    EXPECT_EQ(moving[0]["unit"], "ms");
    EXPECT_EQ(moving[0]["label"], "speedPhasePing");
    EXPECT_EQ(moving[0]["name"], "Stop");
    EXPECT_EQ(moving[0]["streaks"], 0);
    EXPECT_GT(moving[0]["activity"].get<double>(), 0);

    const std::vector<Json> reduced = viewLines({"--reduce-motion"}, {{{"orb", probes}}});
    ASSERT_EQ(reduced.size(), 1u);
    EXPECT_TRUE(reduced[0]["ripples"].empty());
    EXPECT_EQ(reduced[0]["level"], 0.16);

    const std::vector<Json> download =
        viewLines({}, {{{"orb", Json::parse(R"([{"state":{"phase":"download","mbps":1000},"dt":0.05}])")}}});
    ASSERT_EQ(download.size(), 1u);
    EXPECT_EQ(download[0]["streaks"], 20) << "after one frame of 50 ms the eased rate is 150";
    EXPECT_EQ(download[0]["number"], "1000");
    EXPECT_EQ(download[0]["unit"], "Mbps");
}

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The endpoint on a namespace's loopback, named by the speed host in its hosts file; the service
// (and so the tunnel's engine) and the program inside too.
class InspectSpeedScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ns.ok()) << ns.error();
        ASSERT_TRUE(ns.ip({"link", "set", "lo", "up"})) << ns.error();
        ns.setHosts(std::string("127.0.0.1 localhost ") + test::kSpeedHost + "\n");
        std::ofstream(home / "builtin.json") << "{\"speedTestHost\": \"" << test::kSpeedHost << "\"}\n";
        ASSERT_TRUE(endpoint.ok()) << endpoint.error();
        // The stand-in speaks no VLESS: it carries such an outbound's traffic straight on.
        folders.setStandinControls(R"({"carry_unspoken": true})");
        const test::RunResult started = ns.run({"sh", "-c", folders.backgroundStartLine()});
        ASSERT_EQ(started.code, 0) << started.errors;
        ASSERT_TRUE(folders.waitForService()) << test::readText(folders.serviceOutput());
    }
    std::unique_ptr<test::PipedProgram> start(std::vector<std::string> options) {
        std::vector<std::string> args =
            ns.inside({(test::binaryDir() / "bin" / "harlix-inspect").string(), "speed-screen"});
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("HARLIX_PIPE=" + folders.pipePath());
        for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            fs::create_directories(home / name);
            env.push_back(std::string(name) + "=" + (home / name).string());
        }
        env.push_back("GSETTINGS_BACKEND=keyfile");
        env.push_back("HARLIX_BUILTIN=" + (home / "builtin.json").string());
        env.push_back("HARLIX_EXTRA_CA=" + test::fixture("tls/ca.pem").string());
        // Proxy mode runs the user's own engine: the stand-in.
        env.push_back("TOLMAR_SINGBOX=" + (folders.installDir() / "sing-box").string());
        return std::make_unique<test::PipedProgram>(args, env, home / "inspect.err");
    }
    std::string trace(const test::PipedProgram& p) const {
        return p.all() + "--- stderr:\n" + test::readText(home.path() / "inspect.err") + "--- service:\n" +
               test::readText(folders.serviceOutput());
    }

    test::NetNamespace ns{"isscreen"};
    test::TempDir home{"harlix-inspect-speed-screen"};
    test::NjsSpeedEndpoint endpoint{ns, {}};
    test::TunnelServiceFolders folders;
};

bool ready(const Json& s) {
    return s["phase"] != "preparing" && s["orb"]["enabled"] == true && s["message"].is_null();
}

bool underWay(const Json& s) { return s["phase"] != "idle" && s["phase"] != "done"; }

// At rest with the orb free; a test stopped by a sweep may be tried again.
bool startable(const Json& s) {
    return s["orb"]["enabled"] == true && !underWay(s) && s["note"] == false &&
           (s["message"].is_null() || s["message"]["key"] == "speedPingAborted");
}

// The first screen after line `from` that is at rest after one under way, or that `stop` takes.
std::optional<Json> firstAfter(test::PipedProgram& p, std::size_t from,
                               const std::function<bool(const Json&)>& stop = {}) {
    bool ran = false;
    const std::optional<Json> line = p.waitFor(
        [&](const Json& l) {
            if (!l.contains("screen")) return false;
            const Json& s = l["screen"];
            if (stop && stop(s)) return true;
            if (underWay(s)) {
                ran = true;
                return false;
            }
            return ran;
        },
        90s, from);
    return line ? std::optional<Json>((*line)["screen"]) : std::nullopt;
}

struct SpeedRun {
    Json end;
    std::vector<Json> screens;  // from the start of the run on
};

// Taps until a test reaches the screen `stop` takes (by default its end, done): the connect list
// sweeps by itself (once built, and after a connect), and a sweep that begins stops a test under
// way with "speedPingAborted". `begun`: the line after which a first run was already started.
std::optional<SpeedRun> runUntil(test::PipedProgram& p, const std::function<bool(const Json&)>& stop,
                                 std::optional<std::size_t> begun = std::nullopt) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::size_t from = 0;
        // A start refused for a sweep the poll has not seen yet starts nothing: then tap again.
        // An accepted one waits for the note's write first, which a busy disk can hold for seconds.
        if (begun && attempt == 0 &&
            p.waitFor([](const Json& l) { return l.contains("screen") && underWay(l["screen"]); }, 20s,
                      *begun)) {
            from = *begun;
        } else {
            if (!p.latestWhen("screen", startable)) return std::nullopt;
            from = p.count();
            p.send("tap");
            // The controller refuses a start while a sweep runs that the screen's poll has not
            // seen yet: then nothing starts, and the tap is made again.
            if (!p.waitFor([](const Json& l) { return l.contains("screen") && underWay(l["screen"]); }, 3s,
                           from))
                continue;
        }
        const std::optional<Json> end = firstAfter(p, from, stop);
        if (!end) return std::nullopt;
        if (stop(*end)) return SpeedRun{*end, p.valuesSince("screen", from)};
        // The record can follow the end's first publication in a second one: not a new run.
        if (const std::optional<Json> late =
                p.waitFor([&](const Json& l) { return l.contains("screen") && stop(l["screen"]); }, 2s, from))
            return SpeedRun{(*late)["screen"], p.valuesSince("screen", from)};
    }
    return std::nullopt;
}

bool isDone(const Json& s) { return s["phase"] == "done"; }

// The phases a run went through, the screen at rest before it left out.
std::vector<std::string> phasesOf(const std::vector<Json>& screens) {
    std::vector<std::string> out;
    for (const Json& s : screens)
        if (out.empty() ? s["phase"] != "idle" : out.back() != s["phase"]) out.push_back(s["phase"]);
    return out;
}

TEST_F(InspectSpeedScreen, TheNoteOnceThenADirectTestThroughItsPhasesToItsRecord) {
    std::unique_ptr<test::PipedProgram> p = start({"--language", "en"});
    test::PipedProgram& screen = *p;
    ASSERT_TRUE(screen.started());

    const std::optional<Json> first = screen.latestWhen(
        "screen", [](const Json&) { return true; }, 20s);
    ASSERT_TRUE(first) << trace(screen);
    EXPECT_EQ((*first)["phase"], "idle");
    EXPECT_EQ((*first)["orb"]["name"], "Start");
    EXPECT_EQ((*first)["route"]["icon"], "globe");
    EXPECT_TRUE((*first)["history"].empty());
    EXPECT_TRUE((*first)["verdict"].is_null());

    // Shown: the poll runs. The connect list's first sweep may hold the orb for a moment.
    screen.send("shown on");
    ASSERT_TRUE(screen.waitFor([](const Json& l) { return l.value("done", "") == "shown"; }, 10s))
        << trace(screen);
    ASSERT_TRUE(screen.latestWhen("screen", ready)) << trace(screen);
    screen.send("tap");
    ASSERT_TRUE(screen.latestWhen("screen", [](const Json& s) { return s["note"] == true; }))
        << trace(screen);
    screen.send("note cancel");
    ASSERT_TRUE(screen.latestWhen("screen", [](const Json& s) { return s["note"] == false; }))
        << trace(screen);
    EXPECT_TRUE(endpoint.requests().empty());
    screen.send("tap");
    ASSERT_TRUE(screen.latestWhen("screen", [](const Json& s) { return s["note"] == true; }))
        << trace(screen);
    std::size_t from = screen.count();
    screen.send("note ok");
    std::optional<SpeedRun> finished = runUntil(
        screen, [](const Json& s) { return isDone(s) && s["history"].size() == 1; }, from);
    ASSERT_TRUE(finished) << trace(screen);
    std::optional<Json> done = finished->end;
    const std::vector<Json>& run = finished->screens;
    EXPECT_EQ(phasesOf(run), (std::vector<std::string>{"preparing", "latency", "download", "upload", "done"}))
        << trace(screen);
    for (const Json& s : run)
        if (s["phase"] == "download" || s["phase"] == "upload") {
            EXPECT_EQ(s["hint"], "speedTapStop");
            EXPECT_EQ(s["orb"]["name"], "Stop");
        }
    EXPECT_GT((*done)["samples"][0].get<int>(), 0) << done->dump();
    EXPECT_GT((*done)["samples"][1].get<int>(), 0) << done->dump();
    EXPECT_EQ((*done)["trace"], true);
    EXPECT_EQ((*done)["orb"]["name"], "Test again");
    EXPECT_EQ((*done)["orb"]["unit"], "Mbps");
    ASSERT_EQ((*done)["verdict"].size(), 5u) << done->dump();
    ASSERT_EQ((*done)["history"].size(), 1u);
    EXPECT_EQ((*done)["history"][0]["title"], "Without VPN");
    EXPECT_TRUE(done->value("hint", Json()).is_null());
    EXPECT_NE((*done)["steps"][0]["value"], "-") << done->dump();
    EXPECT_NE((*done)["steps"][1]["value"], "-") << done->dump();

    screen.closeInput();
    ASSERT_TRUE(screen.waitFor([](const Json& l) { return l.value("done", "") == "quit"; }, 20s))
        << trace(screen);
    EXPECT_EQ(screen.waitExit(15s), 0) << trace(screen);
}

}  // namespace
}  // namespace harlix
