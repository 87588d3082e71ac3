// Both sides of pairing as programs: the TV's panel (harlix-inspect tv pair) in one environment,
// the sender (subs add, tv send) in another, meeting only at a pairing backend behind nginx.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "features/tv/pairing_backend.h"
#include "support/child_program.h"

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// Each test brings up the backend, starts the TV's program in the background and runs the sender's
// commands to their end. The TV writes JSON lines to a file that is read again from the start on
// every poll, so a phase that has already passed can still be found. What the two sides sent is
// checked in the logs of the backend and nginx, which can lag behind the answers and are therefore
// polled where a late line matters. The end of one side never implies that the other side or a log
// has caught up.
const std::string kHome = t::kPairHome;

// A line's text member, empty when it is missing or not text.
std::string textAt(const Json& line, const char* key) {
    // On a null value, which is what a timed out search returns, find gives end, so the result is
    // empty there too.
    const auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Turns the code as shown into the code as sent: "482 913" becomes "482913". The blank is only for
// reading.
std::string digits(const std::string& shown) {
    std::string d;
    for (char c : shown)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

class TvPairingTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The TV's program goes first, so it does not outlive the backend it is polling.
        tv_.reset();
        pairing_.down();
    }

    // `ttlSeconds` is how long a code lives and `holdSeconds` how long a wait is held open. Tests
    // pick them against the TV's --max so that only the limit under test is reached.
    void up(double ttlSeconds, double holdSeconds = 30) {
        ASSERT_NO_FATAL_FAILURE(pairing_.up(ttlSeconds, holdSeconds));
    }
    t::RunResult run(const std::string& side, const std::vector<std::string>& args) const {
        return pairing_.run(side, args);
    }

    // The TV's panel in the background, its lines in a file.
    void startTv(std::vector<std::string> args) {
        // The subcommand goes in front, so tests pass only the options.
        args.insert(args.begin(), {"tv", "pair"});
        tv_ = std::make_unique<t::ChildProgram>();
        ASSERT_TRUE(tv_->start(pairing_.commandOf("tv", args), tvOut().string()));
    }
    std::filesystem::path tvOut() const { return pairing_.dir() / "tv.out"; }
    // Parses the whole file each time, so the result covers everything since the start and not
    // just new lines.
    std::vector<Json> tvLines() const { return t::jsonLinesOf(t::fileText(tvOut())); }

    // The first line of the TV's that matches, waiting for it.
    Json tvLineWhere(const std::function<bool(const Json&)>& match, std::chrono::milliseconds within = 30s) {
        // Stays null when the time runs out. Callers check is_null first and print the TV's output
        // on failure.
        Json found;
        t::pollUntil(
            [&] {
                for (const Json& l : tvLines())
                    if (match(l)) {
                        found = l;
                        return true;
                    }
                return false;
            },
            within);
        return found;
    }
    // The first line in that phase with a session and a code, of a session not among `seen`.
    Json tvShowing(const std::string& phase, const std::vector<Json>& seen = {}) {
        // Passing the sessions already seen is how a test waits for the next code: with the first
        // session in `seen`, its repeated lines are skipped until another session appears.
        return tvLineWhere([&](const Json& l) {
            if (textAt(l, "phase") != phase || textAt(l, "session").empty() || textAt(l, "code").empty())
                return false;
            // Reached only when the line has a session, which matters because indexing a const
            // object by a missing key is undefined.
            for (const Json& s : seen)
                if (l["session"] == s) return false;
            return true;
        });
    }
    // Waits longer than other searches by default, since the end comes only after the whole run.
    Json tvEnd(std::chrono::milliseconds within = 60s) {
        return tvLineWhere([](const Json& l) { return l.contains("end"); }, within);
    }

    std::size_t fetchesOf(const std::string& path) const { return pairing_.fetchesOf(path); }
    std::vector<Json> pairRequests() const { return pairing_.pairRequests(); }
    std::string readAll(const std::filesystem::path& p) const { return t::fileText(p); }
    std::filesystem::path pairLog() const { return pairing_.pairLog(); }
    t::FakeBackend& backend() { return pairing_.backend(); }
    void senderHasHome() { ASSERT_NO_FATAL_FAILURE(pairing_.senderHasHome()); }

    // Declared before `tv_`, so it is also destroyed after it, the same order as in TearDown.
    t::PairingBackend pairing_;
    std::unique_ptr<t::ChildProgram> tv_;
};

TEST_F(TvPairingTest, TheSentLinkIsOfferedAndFetchedOnlyAfterAdd) {
    // The code outlives the TV's --max of 90, so no new session can appear in the middle of this
    // test.
    up(120);
    senderHasHome();
    // --confirm add makes the program accept the offer by itself, so confirm and done follow
    // without further input.
    startTv({"--confirm", "add", "--max", "90"});
    const Json waiting = tvShowing("waiting");
    ASSERT_FALSE(waiting.is_null()) << readAll(tvOut());
    EXPECT_EQ(waiting["short"], "pair.test/tv");
    EXPECT_EQ(waiting["qr"], "https://pair.test/p/1");
    EXPECT_EQ(waiting["code"].get<std::string>().size(), 7u) << "three digits, a blank, three";

    const t::RunResult sent = run("sender", {"tv", "send", digits(waiting["code"])});
    ASSERT_EQ(sent.code, 0) << sent.output << sent.errors;
    const Json page = Json::parse(sent.output);
    EXPECT_EQ(page["sent"], "Sent. It will show up on the TV in a few seconds.");
    EXPECT_EQ(page["subs"][0]["picked"], true);

    // The offer may be accepted by now, but its line is still in the file.
    const Json offer = tvLineWhere([](const Json& l) { return textAt(l, "phase") == "confirm"; });
    ASSERT_FALSE(offer.is_null()) << readAll(tvOut());
    EXPECT_EQ(offer["name"], "<b>Home</b> & co") << "the name reads literally";
    EXPECT_EQ(offer["from"], "From 127.0.0.3");
    EXPECT_EQ(offer["buttons"], Json::parse(R"(["Add","Don't add"])"));
    const Json end = tvEnd();
    EXPECT_EQ(end["end"], "done") << readAll(tvOut());
    const Json done = tvLineWhere([](const Json& l) { return textAt(l, "phase") == "done"; });
    EXPECT_EQ(done["status"], "Pick a server and connect.");
    // nginx writes its log line after the answer has gone out, so the TV may be done first.
    t::pollUntil([&] { return fetchesOf("/s/home") >= 2; }, 5s);
    // The poll stops at two or more and this asks for exactly two, so an extra fetch already in
    // the log fails.
    EXPECT_EQ(fetchesOf("/s/home"), 2u) << "the sender's add and the TV's";

    // A separate run in the TV's environment, so the link must have been stored and not just
    // shown.
    const t::RunResult stored = run("tv", {"subs", "list"});
    EXPECT_NE(stored.output.find(kHome), std::string::npos) << stored.output;

    // The session id went out percent-encoded, with the session's own token (the pairing server,
    // too, logs a call after answering it).
    bool sawWait = false, sawSubmit = false;
    t::pollUntil(
        [&] {
            for (const Json& r : pairRequests()) {
                // Every matching wait overwrites the flag, so the last one logged decides. The id
                // contains an escaped slash, %2F, which unescaped would split it into two path
                // segments.
                if (r["raw"] == "/api/tv-pair/tv%201%2F%C3%A9%2B/wait") sawWait = r["token"] == "tok-1";
                if (r["raw"] == "/api/tv-pair/tv%201%2F%C3%A9%2B/submit") sawSubmit = true;
            }
            return sawWait && sawSubmit;
        },
        5s);
    EXPECT_TRUE(sawWait && sawSubmit) << readAll(pairLog());
}

TEST_F(TvPairingTest, DeclinedAndRefusedLinksFetchNothingAndAReplayNeverReachesTheTv) {
    up(120);
    senderHasHome();
    // The program declines the offer by itself, after which the panel must go on with a new
    // session.
    startTv({"--confirm", "decline", "--max", "40"});
    const Json first = tvShowing("waiting");
    ASSERT_FALSE(first.is_null()) << readAll(tvOut());
    ASSERT_EQ(run("sender", {"tv", "send", digits(first["code"])}).code, 0);
    const Json second = tvShowing("waiting", {first["session"]});
    ASSERT_FALSE(second.is_null()) << readAll(tvOut());
    // Compared as a whole text, so the longer status that ends in the same words does not match
    // here.
    EXPECT_FALSE(
        tvLineWhere([](const Json& l) { return textAt(l, "status") == "Nothing was added."; }, 1s).is_null());
    // The one fetch is the sender's own, made when it added the link.
    EXPECT_EQ(fetchesOf("/s/home"), 1u) << "declined: nothing fetched";

    // A replay to the first session, then a link that is no subscription to the second.
    const std::string encodedFirst = "/tv-pair/tv%201%2F%C3%A9%2B/submit";
    // Posts straight to the first session's path instead of going through its code, so it arrives
    // although that session has been used.
    const t::RunResult replay =
        run("sender", {"backend", "post", encodedFirst, R"({"subUrl":")" + kHome + "\"}"});
    // The backend accepts the replay, so what keeps it off the screen is that the TV no longer
    // waits on that session.
    EXPECT_EQ(replay.code, 0) << replay.output << replay.errors;
    const t::RunResult resolved =
        run("sender", {"backend", "get", "/tv-pair/code/" + digits(second["code"])});
    const std::string secondId = Json::parse(resolved.output, nullptr, false).value("id", "");
    ASSERT_FALSE(secondId.empty()) << resolved.output;
    // The backend takes this link as well, and it is the TV that refuses it, before any offer.
    const t::RunResult proxyLink =
        run("sender", {"backend", "post", "/tv-pair/tv%202%2F%C3%A9%2B/submit",
                       R"({"subUrl":"vless://11111111-2222-3333-4444-555555555555@10.9.0.1:443#x"})"});
    EXPECT_EQ(proxyLink.code, 0) << proxyLink.output << proxyLink.errors;
    const Json third = tvShowing("waiting", {first["session"], second["session"]});
    ASSERT_FALSE(third.is_null()) << readAll(tvOut());
    EXPECT_FALSE(tvLineWhere([](const Json& l) {
                     return textAt(l, "status") == "That was not a subscription link. Nothing was added.";
                 }).is_null());
    EXPECT_EQ(fetchesOf("/s/home"), 1u);
    // Counts over the whole run. The declined link accounts for the one offer, so a replay or
    // proxy link that was offered would make it two.
    std::size_t offers = 0;
    for (const Json& l : tvLines())
        if (textAt(l, "phase") == "confirm") ++offers;
    EXPECT_EQ(offers, 1u) << "the replayed link was never offered";
    std::size_t laterWaitsOnFirst = 0;
    int submitsToFirst = 0;  // the sender's, then the replay
    // Walks the log in order. The first submit is the sender's and the second the replay, so only
    // waits logged after the second one count as late. Earlier waits on that session are expected.
    for (const Json& r : pairRequests()) {
        if (r["raw"] == "/api" + encodedFirst) ++submitsToFirst;
        if (submitsToFirst == 2 && r["raw"] == "/api/tv-pair/tv%201%2F%C3%A9%2B/wait") ++laterWaitsOnFirst;
    }
    EXPECT_EQ(submitsToFirst, 2);
    EXPECT_EQ(laterWaitsOnFirst, 0u) << readAll(pairLog());
}

TEST_F(TvPairingTest, AWrongCodeShowsTheBackendsMessage) {
    up(120);
    senderHasHome();
    startTv({"--max", "20"});
    const Json waiting = tvShowing("waiting");
    ASSERT_FALSE(waiting.is_null()) << readAll(tvOut());
    std::string wrong = digits(waiting["code"]);
    // Changes the first digit only, wrapping 9 to 0: 482913 becomes 582913 and 912345 becomes
    // 012345. The result keeps its length and always differs from the code shown.
    wrong[0] = wrong[0] == '9' ? '0' : char(wrong[0] + 1);
    const t::RunResult sent = run("sender", {"tv", "send", "--press", "2", wrong});
    EXPECT_EQ(sent.code, 1) << sent.output << sent.errors;
    const Json page = Json::parse(sent.output, nullptr, false);
    EXPECT_EQ(page["error"], "No TV shows this code.") << sent.output;
    // The button is usable again after the failure, so another code can be tried.
    EXPECT_EQ(page["enabled"], true);
    // The code lookup is the first call of a send, so a second press that got through would show
    // up as a second lookup.
    std::size_t resolves = 0;
    for (const Json& r : pairRequests())
        if (r["raw"] == "/api/tv-pair/code/" + wrong) ++resolves;
    EXPECT_EQ(resolves, 1u) << "two presses, one send";
}

TEST_F(TvPairingTest, ExpiryBringsANewCodeAndTheOldOneFailsForTheSender) {
    // Codes live six seconds and the TV runs for up to thirty, so the first one runs out with no
    // sender involved.
    up(6);
    senderHasHome();
    startTv({"--max", "30"});
    const Json first = tvShowing("waiting");
    ASSERT_FALSE(first.is_null()) << readAll(tvOut());
    const Json second = tvShowing("waiting", {first["session"]});
    ASSERT_FALSE(second.is_null()) << readAll(tvOut());
    EXPECT_NE(second["qr"], first["qr"]);
    const t::RunResult sent = run("sender", {"tv", "send", digits(first["code"])});
    EXPECT_EQ(sent.code, 1);
    EXPECT_EQ(Json::parse(sent.output, nullptr, false)["error"], "No TV shows this code.") << sent.output;
    // A six second code passes 0:03 on its way down, and the line is in the file by now, so a
    // short wait is enough.
    EXPECT_FALSE(tvLineWhere([](const Json& l) { return textAt(l, "left") == "0:03"; }, 1s).is_null())
        << "the countdown ticks";
}

TEST_F(TvPairingTest, LeavingCancelsTheHeldWaitAtOnce) {
    up(120);
    // The process stays alive well after the panel is left, so the closed connection must come
    // from the cancel and not from the process ending.
    startTv({"--leave", "3000", "--linger", "6000"});
    ASSERT_FALSE(tvShowing("waiting").is_null()) << readAll(tvOut());
    const bool closed = t::pollUntil(
        [&] {
            for (const auto& r : backend().requests(0))
                if (r.uri.find("/wait") != std::string::npos && r.status == 499) return true;
            return false;
        },
        5s);
    EXPECT_TRUE(closed) << "nginx saw the client close the held wait";
    EXPECT_FALSE(tv_->exited()) << "the process still lingers";
    const Json end = tvEnd(15s);
    EXPECT_EQ(end["end"], "left");
    // Counted after the end line, so a poll started again after the cancel would make it two.
    std::size_t waits = 0;
    for (const auto& r : backend().requests(0))
        if (r.uri.find("/wait") != std::string::npos) ++waits;
    EXPECT_EQ(waits, 1u) << "no poll after leaving";
}

TEST_F(TvPairingTest, AWaitHeldPastFortySecondsKeepsTheCode) {
    // The hold of 60 seconds is longer than the TV waits for one call, and the code lives beyond
    // the TV's --max of 50. A changed session could therefore only come from the wait timing out.
    up(120, 60);
    startTv({"--max", "50"});
    const Json first = tvShowing("waiting");
    ASSERT_FALSE(first.is_null()) << readAll(tvOut());
    EXPECT_EQ(tvEnd(60s)["end"], "max");
    for (const Json& l : tvLines())
        if (!textAt(l, "session").empty()) {
            EXPECT_EQ(l["session"], first["session"]) << l.dump();
        }
    std::size_t waitsOnFirst = 0;
    t::pollUntil(
        [&] {
            // Each pass reads the full log again, so the count starts over.
            waitsOnFirst = 0;
            for (const auto& r : backend().requests(0))
                if (r.uri == "/api/tv-pair/tv%201%2F%C3%A9%2B/wait") ++waitsOnFirst;
            return waitsOnFirst >= 2;
        },
        5s);
    // nginx logs a request when it ends, so the second wait appears only once the TV has stopped,
    // hence the poll above.
    EXPECT_EQ(waitsOnFirst, 2u) << "the held wait timed out and the same session was polled again";
}

}  // namespace
}  // namespace harlix
