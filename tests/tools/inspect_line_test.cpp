// harlix-inspect line on real paths: listeners and refused ports on loopback addresses, a route into
// a TUN device nobody reads (every packet lost), and a slow line between two namespaces whose delay
// puts the connect time either side of the probe's time-out.
#include "support/net_namespace.h"
#include "support/tcp_listener.h"
#include "support/test_paths.h"
#include "support/tun_link.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using nlohmann::json;

std::string inspect() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// The built-in values file with only the line targets.
std::string writeTargets(const test::TempDir& dir, const std::vector<std::string>& domestic,
                         const std::vector<std::string>& international) {
    const std::string path = (dir / "builtin.json").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a child can open it. A second call on the same folder truncates the file and writes
    // it anew.
    std::ofstream(path)
        << json{{"lineTargets", {{"domestic", domestic}, {"international", international}}}}.dump();
    return path;
}

// One run of "harlix-inspect line" (inside ns when given) on the targets; its one JSON line.
json measure(const std::string& builtin, const test::NetNamespace* ns = nullptr) {
    // env(1) sets the variable for the child alone, and it works the same whether the child is
    // started directly or inside a namespace.
    const std::vector<std::string> args = {"env", "HARLIX_BUILTIN=" + builtin, inspect(), "line"};
    const test::RunResult r = ns ? ns->run(args) : test::runProgram(args);
    EXPECT_EQ(r.code, 0) << r.errors;
    // Parsing without exceptions turns bad output into a discarded value, which the callers catch
    // with is_object() before they index into it.
    return json::parse(r.output, nullptr, false);
}

// Every list of the group has three samples, each present exactly when the target answers.
void expectGroup(const json& got, const std::vector<bool>& answers, const std::string& what) {
    // The sizes are asserted before the loop because got is indexed by the positions of answers. A
    // failure leaves only this helper; the caller goes on with its other checks.
    ASSERT_TRUE(got.is_array()) << what;
    ASSERT_EQ(got.size(), answers.size()) << what;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Three samples are due from a target that never answers as well: a failed probe keeps its
        // place in the list and isn't left out.
        ASSERT_EQ(got[i].size(), 3u) << what << " target " << i;
        for (const json& s : got[i])
            EXPECT_EQ(s.is_number_integer(), answers[i]) << what << " target " << i << ": " << s;
    }
}

// Feeds made-up samples to the classifier, so each level can be reached without a network or any
// waiting.
TEST(InspectLine, ClassifiesTheSamplesOnStdin) {
    struct Case {
        const char* name;
        const char* input;
        const char* level;  // none: refused
    };
    // Two pairs show what decides: 200 ms abroad is good when all three samples arrive and
    // foreignSlow when one is lost, and a line without an answer is offline until home answers,
    // which makes it restricted.
    const Case cases[] = {
        {"all failed", R"({"domestic": [[null, null, null]], "international": [[null, null, null]]})",
         "offline"},
        {"only domestic answers", R"({"domestic": [[40, 41, 39]], "international": [[null, null, null]]})",
         "restricted"},
        {"abroad loses one in three", R"({"domestic": [[40, 40, 40]], "international": [[200, null, 200]]})",
         "foreignSlow"},
        {"abroad slow, nothing at home", R"({"domestic": [], "international": [[1200, 1200, 1200]]})",
         "weak"},
        {"all fine", R"({"domestic": [[40, 40, 40]], "international": [[200, 200, 200]]})", "good"},
        {"a sample not a number", R"({"domestic": [["40"]], "international": []})", nullptr},
        {"a group missing", R"({"domestic": [[40]]})", nullptr},
        {"not JSON", "domestic=40", nullptr},
    };
    for (const Case& c : cases) {
        const test::RunResult r = test::runProgram({inspect(), "line", "classify"}, c.input);
        // Refused input must leave standard output empty besides the non-zero exit, so that a
        // reader of the output can't mistake it for a level.
        if (!c.level) {
            EXPECT_NE(r.code, 0) << c.name;
            EXPECT_EQ(r.output, "") << c.name;
            continue;
        }
        EXPECT_EQ(r.code, 0) << c.name << ": " << r.errors;
        // The whole object is compared, so an additional member would fail the case too.
        EXPECT_EQ(json::parse(r.output, nullptr, false), (json{{"level", c.level}})) << c.name;
    }
}

// A host name with a port is refused although the port is fine. The error has to name lineTargets,
// the member of the values file that holds the bad entry.
TEST(InspectLine, RefusesTargetsThatAreNotAddressesWithPorts) {
    test::TempDir dir("inspect-line");
    const test::RunResult r = test::runProgram(
        {"env", "HARLIX_BUILTIN=" + writeTargets(dir, {"dns.example:53"}, {}), inspect(), "line"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.errors.find("lineTargets"), std::string::npos) << r.errors;
}

// Listeners on 127.0.0.2 and up (never 127.0.0.1) and refused ports beside them.
TEST(InspectLine, MeasuresLoopbackTargets) {
    // Keeps the listeners open until the test ends. All cases are built before the first run, so
    // every live target has to outlast the cases ahead of its own.
    std::vector<std::unique_ptr<test::TcpListener>> listeners;
    // Each call opens one more listener, so live(2) in two cases makes two on 127.0.0.2. A failure
    // to listen is recorded with its reason, and the target is returned all the same.
    const auto live = [&](int host) {
        const std::string address = "127.0.0." + std::to_string(host);
        listeners.push_back(std::make_unique<test::TcpListener>(address));
        EXPECT_TRUE(listeners.back()->ok()) << listeners.back()->error();
        return listeners.back()->target();
    };
    // With nobody listening on the port the kernel refuses the connect at once, so these cases
    // don't have to sit out the probe's time-out.
    const auto refused = [](int host) {
        const std::string address = "127.0.0." + std::to_string(host);
        return address + ":" + std::to_string(test::closedPort(address));
    };
    struct Case {
        const char* name;
        std::vector<std::string> domestic;
        std::vector<bool> domesticAnswers;
        std::vector<std::string> international;
        std::vector<bool> internationalAnswers;
        const char* level;
    };
    // With one target abroad refused, three of the twelve samples there are missing and the level
    // stays good, whereas the single target of the stdin test that lost one sample in three gave
    // foreignSlow. Home answering nothing doesn't lower the level either while abroad answers.
    const Case cases[] = {
        {"all answer",
         {live(2), live(3), live(4)},
         {true, true, true},
         {live(5), live(6), live(7), live(8)},
         {true, true, true, true},
         "good"},
        {"one target abroad refuses: left out",
         {live(2), live(3), live(4)},
         {true, true, true},
         {refused(5), live(6), live(7), live(8)},
         {false, true, true, true},
         "good"},
        {"only home answers",
         {live(2), refused(3), live(4)},
         {true, false, true},
         {refused(5), refused(6), refused(7), refused(8)},
         {false, false, false, false},
         "restricted"},
        {"only abroad answers",
         {refused(2), refused(3), refused(4)},
         {false, false, false},
         {live(5), live(6), live(7), live(8)},
         {true, true, true, true},
         "good"},
        {"all refuse",
         {refused(2), refused(3), refused(4)},
         {false, false, false},
         {refused(5), refused(6), refused(7), refused(8)},
         {false, false, false, false},
         "offline"},
    };
    test::TempDir dir("inspect-line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json got = measure(writeTargets(dir, c.domestic, c.international));
        ASSERT_TRUE(got.is_object()) << got;
        EXPECT_EQ(got["level"], c.level);
        expectGroup(got["domestic"], c.domesticAnswers, "domestic");
        expectGroup(got["international"], c.internationalAnswers, "international");
        // The elapsed time is expected in every case, including the one in which all targets
        // refuse.
        EXPECT_TRUE(got["ms"].is_number_integer()) << got;
    }
}

// What enters the TUN device is never read, so no probe ever hears back: each gives up at its
// time-out and the line is offline.
TEST(InspectLine, LostPacketsGiveNoSamples) {
    // A namespace of its own keeps the device and the route off the host, and has no other way out
    // that the probes could take.
    test::NetNamespace ns("linedrop");
    ASSERT_TRUE(ns.ok()) << ns.error();
    // A device made this way stays after the ip command has ended, with no process holding its
    // other end.
    const test::RunResult tun = ns.run({"ip", "tuntap", "add", "tun0", "mode", "tun"});
    ASSERT_EQ(tun.code, 0) << tun.errors;
    ASSERT_TRUE(ns.ip({"link", "set", "lo", "up"}) && ns.ip({"addr", "add", "10.98.0.1/30", "dev", "tun0"}) &&
                ns.ip({"link", "set", "tun0", "up"}) &&
                ns.ip({"route", "add", "10.99.0.0/24", "dev", "tun0"}))
        << ns.error();
    test::TempDir dir("inspect-line");
    const json got =
        measure(writeTargets(dir, {"10.99.0.1:443", "10.99.0.2:53", "10.99.0.3:53"},
                             {"10.99.0.4:443", "10.99.0.5:443", "10.99.0.6:443", "10.99.0.7:443"}),
                &ns);
    ASSERT_TRUE(got.is_object()) << got;
    EXPECT_EQ(got["level"], "offline");
    expectGroup(got["domestic"], {false, false, false}, "domestic");
    expectGroup(got["international"], {false, false, false, false}, "international");
}

// A connect takes one delay each way (SYN, then SYN-ACK): 2 x 1000 ms is within the 2.5 s
// time-out, 2 x 1400 ms is past it.
TEST(InspectLine, TimesOutAtTwoAndAHalfSeconds) {
    struct Case {
        const char* name;
        int delayMs;
        bool answers;
    };
    const Case cases[] = {
        {"2 s round trip is measured", 1000, true},
        {"2.8 s round trip is a failure", 1400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the link and the listeners that are built on them, so the namespaces are
        // destroyed after those.
        test::NetNamespace client("linec");
        test::NetNamespace server("lines");
        ASSERT_TRUE(client.ok() && server.ok()) << client.error() << server.error();
        // The delay applies to each direction, which is why the bounds further down use twice
        // delayMs.
        test::TunLink link(client, server, {std::chrono::milliseconds(c.delayMs), "20mbit"});
        ASSERT_TRUE(link.ok()) << link.error();
        // Both listeners sit at the server's end of the link, so the home and the foreign group
        // cross the same slow line and are expected to behave alike.
        test::TcpListener home(test::TunLink::kAddressB, &server);
        test::TcpListener abroad(test::TunLink::kAddressB, &server);
        ASSERT_TRUE(home.ok() && abroad.ok()) << home.error() << abroad.error();
        test::TempDir dir("inspect-line");
        // Run from the client's namespace; from anywhere else the probes wouldn't cross the link.
        const json got = measure(writeTargets(dir, {home.target()}, {abroad.target()}), &client);
        ASSERT_TRUE(got.is_object()) << got;
        expectGroup(got["domestic"], {c.answers}, "domestic");
        expectGroup(got["international"], {c.answers}, "international");
        for (const char* group : {"domestic", "international"})
            for (const json& s : got[group][0])
                if (s.is_number_integer()) {
                    // The lower bound shows that the probe really crossed the delayed link: with
                    // 1000 ms each way nothing under 2000 ms can be right. Together with the upper
                    // bound it leaves 2000 to 2499 ms.
                    EXPECT_GE(s.get<int>(), 2 * c.delayMs) << group;
                    EXPECT_LT(s.get<int>(), 2500) << group;
                }
        // A home median of 2 s is weak; nothing answering is offline.
        EXPECT_EQ(got["level"], c.answers ? "weak" : "offline");
    }
}

}  // namespace
}  // namespace harlix
