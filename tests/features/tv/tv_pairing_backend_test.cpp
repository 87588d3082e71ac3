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
#include "support/child_program.h"
#include "support/ed25519_signer.h"
#include "support/fake_backend.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/socket_probe.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

constexpr int kPairPort = 18790;
const char* const kApi = R"(
    location = /api/status { return 200 'up'; }
    location /api/tv-pair { proxy_pass http://127.0.0.1:18790; proxy_read_timeout 120s; proxy_buffering off; }
    location /api/ { default_type application/json; return 404 '{"message":"not here"}'; }
)";
const char* const kSubs = "location /s/ { alias @SITE@/; }";
const char* const kMirror = "location = /endpoints.json { alias @SITE@/endpoints.json; }";
const std::string kKey = "WlpaWgECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw=";
const std::string kHome = "https://127.0.0.3/s/home";
const std::string kLinks =
    "vless://11111111-2222-3333-4444-555555555555@10.9.0.1:443?security=none#one\n"
    "vless://11111111-2222-3333-4444-555555555556@10.9.0.2:443?security=none#two\n";

// Every line a program printed, each parsed.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Json j = Json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line's text member, empty when it is missing or not text.
std::string textAt(const Json& line, const char* key) {
    const auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string digits(const std::string& shown) {
    std::string d;
    for (char c : shown)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

class TvPairingTest : public ::testing::Test {
protected:
    void SetUp() override {}
    void TearDown() override {
        tv_.reset();
        pairServer_.reset();
        backend_.reset();
    }

    // The backend, the pairing server with its session lifetime, and two empty environments.
    void up(double ttlSeconds, double holdSeconds = 30) {
        ASSERT_TRUE(signer_.ok()) << signer_.error();
        t::FakeBackend::Options options;
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kApi});
        options.sites.push_back({"127.0.0.5", 443, {}, kMirror});
        options.sites.push_back({"127.0.0.3", 443, {}, kSubs});
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        backend_->setDohAddresses("api.test", {"127.0.0.2"});
        const std::string payload =
            R"({"version":1,"issued":1700000000,"endpoints":[{"origin":"https://api.test","priority":50,)"
            R"("type":"direct","ip":"127.0.0.2"}]})";
        backend_->put("site1/endpoints.json", signer_.envelope(payload));
        backend_->put("site2/home", kLinks);
        backend_->put("site2/other", kLinks);
        backend_->put("site2/empty", "\n");
        Json builtin = {{"endpointPublicKey", signer_.publicKeyBase64()},
                        {"bootstrapSources", {"https://127.0.0.5/endpoints.json"}},
                        {"defaultBackendOrigin", "https://api.test"},
                        {"frontOrigin", "https://front.test"},
                        {"frontIp", "127.0.0.9"},
                        {"dohResolvers", t::FakeBackend::dohAddresses()},
                        {"downloadHost", "dl.test"},
                        {"heartbeatKey", kKey},
                        {"handshakeKey", kKey}};
        std::ofstream(dir_ / "builtin.json") << builtin.dump();
        pairServer_ = std::make_unique<t::ChildProgram>();
        ASSERT_TRUE(
            pairServer_->start({"python3", (t::sourceDir() / "tests/features/tv/pair_server.py").string(),
                                std::to_string(kPairPort), pairLog().string(), std::to_string(ttlSeconds),
                                std::to_string(holdSeconds)},
                               (dir_ / "pair-server.out").string()));
        ASSERT_TRUE(t::pollUntil([] { return t::tcpPortAnswers("127.0.0.1", kPairPort); }, 10s))
            << readAll(dir_ / "pair-server.out");
    }

    std::filesystem::path pairLog() const { return dir_ / "pair.log"; }

    std::vector<std::string> envOf(const std::string& side) const {
        const auto home = dir_ / side;
        return {"env",
                "HARLIX_BUILTIN=" + (dir_ / "builtin.json").string(),
                "HARLIX_EXTRA_CA=" + backend_->caFile().string(),
                "APPDATA=" + (home / "roaming").string(),
                "XDG_CONFIG_HOME=" + (home / "config").string(),
                "XDG_DATA_HOME=" + (home / "xdg").string(),
                (t::binaryDir() / "bin" / "harlix-inspect").string()};
    }

    t::RunResult run(const std::string& side, std::vector<std::string> args) const {
        std::vector<std::string> all = envOf(side);
        all.insert(all.end(), args.begin(), args.end());
        return t::runProgram(all);
    }

    // The TV's panel in the background, its lines in a file.
    void startTv(std::vector<std::string> args) {
        std::vector<std::string> all = envOf("tv");
        all.insert(all.end(), {"tv", "pair"});
        all.insert(all.end(), args.begin(), args.end());
        tv_ = std::make_unique<t::ChildProgram>();
        ASSERT_TRUE(tv_->start(all, tvOut().string()));
    }
    std::filesystem::path tvOut() const { return dir_ / "tv.out"; }
    std::vector<Json> tvLines() const { return jsonLines(readAll(tvOut())); }

    // The first line of the TV's that matches, waiting for it.
    Json tvLineWhere(const std::function<bool(const Json&)>& match, std::chrono::milliseconds within = 20s) {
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
        return tvLineWhere([&](const Json& l) {
            if (textAt(l, "phase") != phase || textAt(l, "session").empty() || textAt(l, "code").empty())
                return false;
            for (const Json& s : seen)
                if (l["session"] == s) return false;
            return true;
        });
    }
    Json tvEnd(std::chrono::milliseconds within = 30s) {
        return tvLineWhere([](const Json& l) { return l.contains("end"); }, within);
    }

    std::size_t fetchesOf(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : backend_->requests(2))
            if (r.uri == path) ++n;
        return n;
    }
    std::vector<Json> pairRequests() const { return jsonLines(readAll(pairLog())); }

    void senderHasHome() {
        const t::RunResult added = run("sender", {"subs", "add", kHome, "Home"});
        ASSERT_EQ(added.code, 0) << added.output << added.errors;
        ASSERT_TRUE(t::pollUntil([&] { return fetchesOf("/s/home") == 1; }, 5s));
    }

    t::Ed25519Signer signer_;
    t::TempDir dir_{"harlix-tv-pairing"};
    std::unique_ptr<t::FakeBackend> backend_;
    std::unique_ptr<t::ChildProgram> pairServer_;
    std::unique_ptr<t::ChildProgram> tv_;
};

TEST_F(TvPairingTest, TheSentLinkIsOfferedAndFetchedOnlyAfterAdd) {
    up(120);
    senderHasHome();
    startTv({"--confirm", "add", "--max", "40"});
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

    const Json offer = tvLineWhere([](const Json& l) { return textAt(l, "phase") == "confirm"; });
    ASSERT_FALSE(offer.is_null()) << readAll(tvOut());
    EXPECT_EQ(offer["name"], "<b>Home</b> & co") << "the name reads literally";
    EXPECT_EQ(offer["from"], "From 127.0.0.3");
    EXPECT_EQ(offer["buttons"], Json::parse(R"(["Add","Don't add"])"));
    const Json end = tvEnd();
    EXPECT_EQ(end["end"], "done") << readAll(tvOut());
    const Json done = tvLineWhere([](const Json& l) { return textAt(l, "phase") == "done"; });
    EXPECT_EQ(done["status"], "Pick a server and connect.");
    EXPECT_EQ(fetchesOf("/s/home"), 2u) << "the sender's add and the TV's";

    const t::RunResult stored = run("tv", {"subs", "list"});
    EXPECT_NE(stored.output.find(kHome), std::string::npos) << stored.output;

    // The session id went out percent-encoded, with the session's own token.
    bool sawWait = false, sawSubmit = false;
    for (const Json& r : pairRequests()) {
        if (r["raw"] == "/api/tv-pair/tv%201%2F%C3%A9%2B/wait") sawWait = r["token"] == "tok-1";
        if (r["raw"] == "/api/tv-pair/tv%201%2F%C3%A9%2B/submit") sawSubmit = true;
    }
    EXPECT_TRUE(sawWait && sawSubmit) << readAll(pairLog());
}

TEST_F(TvPairingTest, DeclinedAndRefusedLinksFetchNothingAndAReplayNeverReachesTheTv) {
    up(120);
    senderHasHome();
    startTv({"--confirm", "decline", "--max", "40"});
    const Json first = tvShowing("waiting");
    ASSERT_FALSE(first.is_null()) << readAll(tvOut());
    ASSERT_EQ(run("sender", {"tv", "send", digits(first["code"])}).code, 0);
    const Json second = tvShowing("waiting", {first["session"]});
    ASSERT_FALSE(second.is_null()) << readAll(tvOut());
    EXPECT_FALSE(
        tvLineWhere([](const Json& l) { return textAt(l, "status") == "Nothing was added."; }, 1s).is_null());
    EXPECT_EQ(fetchesOf("/s/home"), 1u) << "declined: nothing fetched";

    // A replay to the first session, then a link that is no subscription to the second.
    const std::string encodedFirst = "/tv-pair/tv%201%2F%C3%A9%2B/submit";
    const t::RunResult replay =
        run("sender", {"backend", "post", encodedFirst, R"({"subUrl":")" + kHome + "\"}"});
    EXPECT_EQ(replay.code, 0) << replay.output << replay.errors;
    const t::RunResult resolved =
        run("sender", {"backend", "get", "/tv-pair/code/" + digits(second["code"])});
    const std::string secondId = Json::parse(resolved.output, nullptr, false).value("id", "");
    ASSERT_FALSE(secondId.empty()) << resolved.output;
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
    std::size_t offers = 0;
    for (const Json& l : tvLines())
        if (textAt(l, "phase") == "confirm") ++offers;
    EXPECT_EQ(offers, 1u) << "the replayed link was never offered";
    std::size_t laterWaitsOnFirst = 0;
    int submitsToFirst = 0;  // the sender's, then the replay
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
    wrong[0] = wrong[0] == '9' ? '0' : char(wrong[0] + 1);
    const t::RunResult sent = run("sender", {"tv", "send", "--press", "2", wrong});
    EXPECT_EQ(sent.code, 1) << sent.output << sent.errors;
    const Json page = Json::parse(sent.output, nullptr, false);
    EXPECT_EQ(page["error"], "No TV shows this code.") << sent.output;
    EXPECT_EQ(page["enabled"], true);
    std::size_t resolves = 0;
    for (const Json& r : pairRequests())
        if (r["raw"] == "/api/tv-pair/code/" + wrong) ++resolves;
    EXPECT_EQ(resolves, 1u) << "two presses, one send";
}

TEST_F(TvPairingTest, ExpiryBringsANewCodeAndTheOldOneFailsForTheSender) {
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
    EXPECT_FALSE(tvLineWhere([](const Json& l) { return textAt(l, "left") == "0:03"; }, 1s).is_null())
        << "the countdown ticks";
}

TEST_F(TvPairingTest, LeavingCancelsTheHeldWaitAtOnce) {
    up(120);
    startTv({"--leave", "3000", "--linger", "6000"});
    ASSERT_FALSE(tvShowing("waiting").is_null()) << readAll(tvOut());
    const bool closed = t::pollUntil(
        [&] {
            for (const auto& r : backend_->requests(0))
                if (r.uri.find("/wait") != std::string::npos && r.status == 499) return true;
            return false;
        },
        5s);
    EXPECT_TRUE(closed) << "nginx saw the client close the held wait";
    EXPECT_FALSE(tv_->exited()) << "the process still lingers";
    const Json end = tvEnd(15s);
    EXPECT_EQ(end["end"], "left");
    std::size_t waits = 0;
    for (const auto& r : backend_->requests(0))
        if (r.uri.find("/wait") != std::string::npos) ++waits;
    EXPECT_EQ(waits, 1u) << "no poll after leaving";
}

TEST_F(TvPairingTest, AWaitHeldPastFortySecondsKeepsTheCode) {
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
            waitsOnFirst = 0;
            for (const auto& r : backend_->requests(0))
                if (r.uri == "/api/tv-pair/tv%201%2F%C3%A9%2B/wait") ++waitsOnFirst;
            return waitsOnFirst >= 2;
        },
        5s);
    EXPECT_EQ(waitsOnFirst, 2u) << "the held wait timed out and the same session was polled again";
}

}  // namespace
}  // namespace harlix
