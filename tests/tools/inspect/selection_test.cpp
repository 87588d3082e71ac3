// harlix-inspect selection: the selection rules on a state document, one output line per call.
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

// Sends one JSON document with a state and a list of calls to the child and compares its answers
// as text, one line per call, so answer number i belongs to call number i. The state holds two
// subscription groups, an imported row and a free row, and the calls look up, decide and pick
// among them. The test of refusals skips this helper and passes raw text, because not all of its
// inputs are valid JSON.
test::RunResult inspect(const Json& input) {
    return test::runProgram({(test::binaryDir() / "bin" / "harlix-inspect").string(), "selection"},
                            input.dump());
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // The line end after the last answer adds no empty entry, so the count matches the number of
    // calls.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The ping is null unless given; in the state below only Twin has one.
Json row(const std::string& remark, const std::string& uri, Json ping = nullptr) {
    return {{"remark", remark}, {"uri", uri}, {"ping", ping}};
}

// Two subscription groups as the cache keeps them, one imported row and one free row.
Json stateDocument() {
    Json a = {{"id", "sub_a"},
              {"name", "A"},
              {"kind", "customSub"},
              {"configs", Json::array({row("Alpha", "vless://a1@a.example:443?security=tls&type=ws#Alpha"),
                                       row("Twin", "trojan://pw@t.example:443?sni=x#Twin", 120)})}};
    Json b = {{"id", "sub_b"},
              {"name", "B"},
              {"kind", "customSub"},
              {"configs", Json::array({row("Beta", "vless://b1@b.example:8443?security=tls&sni=b#Beta")})}};
    // Twin is also listed as stalled under its full link, and autoPickRow still answers with it.
    return {{"groups", Json::array({a, b})},
            {"imported", Json::array({row("Mine", "ss://YWVzLTEyOC1nY206cHc@m.example:8388#Mine")})},
            {"free", Json::array({row("Free", "trojan://pw@free.example:443#Free")})},
            {"stalled", {{"trojan://pw@t.example:443?sni=x#Twin", "slow"}}},
            {"cacheLoaded", true},
            {"subsSettled", true}};
}

TEST(InspectSelection, AnswersEveryCallOnItsOwnLine) {
    // The first key has its parameters in another order and another name and still finds Alpha.
    // The next two ask for Beta with a changed sni: with the saved group it is found, without it
    // the answer is null. The decide call with "auto:gone" brings a state of its own.
    const Json calls = Json::array({
        {{"op", "resolve"}, {"key", "vless://a1@a.example:443?type=ws&security=tls#Renamed"}},
        {{"op", "resolve"},
         {"key", "vless://b1@b.example:8443?security=tls&sni=moved#Beta"},
         {"savedGroup", "sub_b"}},
        {{"op", "resolve"}, {"key", "vless://b1@b.example:8443?security=tls&sni=moved#Beta"}},
        {{"op", "resolve"}, {"key", "trojan://pw@free.example:443#Old"}},
        {{"op", "groupIdOf"}, {"key", "auto:sub_b"}},
        {{"op", "groupIdOf"}, {"key", "ss://YWVzLTEyOC1nY206cHc@m.example:8388#x"}},
        {{"op", "groupIdOf"}, {"key", "vless://nowhere@n.example:1#x"}},
        {{"op", "decide"},
         {"restored", true},
         {"savedUri", "vless://b1@b.example:8443?security=tls&sni=moved#Beta"},
         {"savedGroup", "sub_b"},
         {"currentAuto", true},
         {"current", "trojan://pw@t.example:443?sni=x#Twin"},
         {"busy", false}},
        {{"op", "decide"}, {"restored", true}, {"connectedUri", "trojan://pw@t.example:443?sni=x#Up"}},
        {{"op", "decide"}, {"restored", true}},
        {{"op", "decide"}, {"restored", true}, {"current", "auto:gone"}, {"state", {{"cacheLoaded", true}}}},
        {{"op", "autoPickRow"}},
        {{"op", "autoPickEntry"},
         {"candidates", Json::array({{{"remark", "One"}, {"uri", "vless://x@one.example:443#One"}},
                                     {{"remark", "Old"}, {"uri", "trojan://pw@t.example:443?sni=x#Old"}}})},
         {"pickTag", "node_1"},
         {"groupId", "sub_a"}},
        {{"op", "autoPickEntry"}, {"candidates", Json::array()}, {"pickTag", "node_0"}, {"groupId", "sub_a"}},
    });
    const test::RunResult r = inspect({{"state", stateDocument()}, {"calls", calls}});
    ASSERT_EQ(r.code, 0) << r.errors;
    // Compared as text, so the order of the members and the lack of spaces count too. Answers hold
    // the stored link, not the one asked for: connectedUri ends in #Up, the answer in #Twin. For
    // autoPickEntry, node_1 is the second candidate, counted from 0; its link matches Twin in
    // sub_a, so the answer says "Twin" and not "Old".
    const std::vector<std::string> expected = {
        R"({"uri":"vless://a1@a.example:443?security=tls&type=ws#Alpha","remark":"Alpha","source":"group","groupId":"sub_a"})",
        R"({"uri":"vless://b1@b.example:8443?security=tls&sni=b#Beta","remark":"Beta","source":"group","groupId":"sub_b"})",
        "null",
        R"({"uri":"trojan://pw@free.example:443#Free","remark":"Free","source":"free","groupId":"free"})",
        R"("sub_b")",
        R"("imported")",
        "null",
        R"({"uri":"vless://b1@b.example:8443?security=tls&sni=b#Beta","auto":false,"persistGroup":"sub_b"})",
        R"({"uri":"trojan://pw@t.example:443?sni=x#Twin","auto":true,"persistGroup":null})",
        R"({"uri":null,"auto":false,"persistGroup":null})",
        R"({"uri":"auto:gone","auto":false,"persistGroup":null})",
        R"({"remark":"Twin","uri":"trojan://pw@t.example:443?sni=x#Twin"})",
        R"({"remark":"Twin","uri":"trojan://pw@t.example:443?sni=x#Twin"})",
        "null",
    };
    // Comparing whole vectors also catches a missing or an extra line.
    EXPECT_EQ(lines(r.output), expected);
}

TEST(InspectSelection, RefusesInputItCannotRead) {
    struct Case {
        std::string name;
        std::string input;
        // A part of the message is enough; the rest of its wording is free to change.
        std::string error;
    };
    // Two of the cases have an empty list of calls and are refused all the same, so the state is
    // read even when nothing is asked of it.
    const Case cases[] = {
        {"not JSON", "{", "not a JSON object"},
        {"an unknown call", R"({"calls": [{"op": "guess"}]})", "unknown op \"guess\""},
        {"a flag of the wrong type", R"({"state": {"cacheLoaded": "yes"}, "calls": []})", "cacheLoaded"},
        {"a group that does not read", R"({"state": {"groups": [{"id": 7}]}, "calls": []})", "do not read"},
        {"a key that is no text", R"({"calls": [{"op": "resolve", "key": 3}]})", "key is not a text"},
    };
    for (const Case& c : cases) {
        // Passed as it stands: text such as a lone "{" could not come out of dump().
        const test::RunResult r =
            test::runProgram({(test::binaryDir() / "bin" / "harlix-inspect").string(), "selection"}, c.input);
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_NE(r.errors.find(c.error), std::string::npos) << c.name << ": " << r.errors;
        // A refusal leaves the output empty, so a reader never takes part of a result for the
        // whole.
        EXPECT_EQ(r.output, "") << c.name;
    }
}

}  // namespace
}  // namespace harlix
