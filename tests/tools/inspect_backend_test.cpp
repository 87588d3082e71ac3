/*
 * Runs harlix-inspect's backend commands against a local nginx and checks what they print, their
 * exit codes and what the server logged. The fixture starts the server, signs an endpoint
 * document, and writes a built-in configuration holding the matching public key, which the tool
 * finds through environment variables. Each test then runs the tool as a separate process, so
 * anything kept between two runs of one test passes through the data directory they share.
 * Requests are read back from the server's log, which shows what was really sent and how often.
 */
#include "data/models/json.h"
#include "support/ed25519_signer.h"
#include "support/fake_backend.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;
using namespace std::chrono_literals;

// The backend: its API on api.test, which only DNS-over-HTTPS finds (127.0.0.2) until the signed
// document pins it there; the front seed pinned to an address where nothing listens; a mirror of
// the document by its address, which also lists doc.test, pinned to an address that refuses.
const char* const kApi = R"(
    location = /api/status { return 200 'up'; }
    location = /api/ok { default_type application/json; return 200 '{"hello":"world"}'; }
    location = /api/refuse { default_type application/json; return 500 '{"message":"nope"}'; }
    location = /api/missing { return 404 'not here'; }
    location = /api/echo { echo_read_request_body; default_type application/json; echo_request_body; }
    location = /api/telemetry/heartbeat { echo_read_request_body; default_type application/json; echo '{}'; }
    location = /api/tv-pair/held/wait { echo_sleep 5; default_type application/json; echo '{"status":"paired"}'; }
    location = /api/tv-pair/ready/wait {
        default_type application/json;
        return 200 '{"status":"paired","subUrl":"https://sub.test/s/1","name":"Home"}';
    }
    location = /api/tv-pair/gone/wait { return 404 '{"status":"paired"}'; }
    location = /api/tv-pair/denied/wait { return 403; }
    location = /api/tv-pair/broken/wait { return 500 'oops'; }
)";
// Serves the signed document as a plain file, so a test changes what the tool fetches by writing a
// new file, with no change to the server's configuration.
const char* const kMirror = "location = /endpoints.json { alias @SITE@/endpoints.json; }";
const std::string kFrontIp = "127.0.0.9";
// Used for both key entries of the built-in configuration. It is base64 text, and the heartbeat
// test decodes it again to work out the expected signature by itself.
const std::string kKey = "WlpaWgECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw=";

// The code starts at -1, which no expectation here uses. The raw text joins standard output and
// errors, so a failed check can show why the tool printed no JSON.
struct Printed {
    int code = -1;
    Json json;
    std::string raw;
};

class InspectBackendTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can take a started
    // server and a valid signer as given.
    void SetUp() override {
        ASSERT_TRUE(signer_.ok()) << signer_.error();
        t::FakeBackend::Options options;
        // The order of the sites matters: requestsTo() reads the log of index 0, the API, and the
        // document is written under site1, the mirror.
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kApi});
        options.sites.push_back({"127.0.0.5", 443, {}, kMirror});
        backend_ = std::make_unique<t::FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        backend_->setDohAddresses("api.test", {"127.0.0.2"});
        // doc.test has the higher priority but cannot answer, so a start has to move past it to
        // reach api.test. api.test is also the default origin, so it is known from two places.
        const std::string payload =
            R"({"version":1,"issued":1700000000,"endpoints":[{"origin":"https://doc.test","priority":200,)"
            R"("type":"direct","ip":"127.0.0.6"},{"origin":"https://api.test","priority":50,"type":"direct",)"
            R"("ip":"127.0.0.2"}]})";
        backend_->put("site1/endpoints.json", signer_.envelope(payload));

        Json builtin = {{"endpointPublicKey", signer_.publicKeyBase64()},
                        {"bootstrapSources", {"https://127.0.0.5/endpoints.json"}},
                        {"defaultBackendOrigin", "https://api.test"},
                        {"frontOrigin", "https://front.test"},
                        {"frontIp", kFrontIp},
                        {"dohResolvers", t::FakeBackend::dohAddresses()},
                        {"downloadHost", "dl.test"},
                        {"heartbeatKey", kKey},
                        {"handshakeKey", kKey}};
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before any run of the tool opens it.
        std::ofstream(dir_ / "builtin.json") << builtin.dump();
        // The overrides are kept in a member because they must last through the test body, where
        // the tool is started. The last three point its configuration and data folders into the
        // temporary directory, away from those of the user running the tests.
        env_.push_back(std::make_unique<t::ScopedEnv>("HARLIX_BUILTIN", (dir_ / "builtin.json").string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("HARLIX_EXTRA_CA", backend_->caFile().string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("APPDATA", (dir_ / "roaming").string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("XDG_DATA_HOME", (dir_ / "xdg").string()));
    }
    void TearDown() override {
        // The environment is put back before the server stops, and the directory those variables
        // point into goes last, when the members are destroyed.
        env_.clear();
        backend_.reset();
    }

    static Printed inspect(std::vector<std::string> args) {
        args.insert(args.begin(), (t::binaryDir() / "bin" / "harlix-inspect").string());
        const t::RunResult r = t::runProgram(args);
        // With exceptions turned off, output that is not JSON gives a discarded value instead of
        // throwing, and the check that follows fails with the raw text beside it.
        return Printed{r.code, Json::parse(r.output, nullptr, false), r.output + r.errors};
    }

    // Requests to the API site for one path, once nginx has logged at least `atLeast` of them.
    std::vector<t::LoggedRequest> requestsTo(const std::string& uri, std::size_t atLeast = 1) {
        // nginx logs a request when it ends, which can be after the tool has already exited, so
        // the log is polled. The list is emptied on every pass because the whole log is read again
        // and entries would otherwise count twice. After 5 seconds whatever was found is returned,
        // so callers check the size.
        std::vector<t::LoggedRequest> found;
        t::pollUntil(
            [&] {
                found.clear();
                for (const auto& r : backend_->requests(0))
                    if (r.uri == uri) found.push_back(r);
                return found.size() >= atLeast;
            },
            5s);
        return found;
    }

    t::Ed25519Signer signer_;
    t::TempDir dir_{"harlix-inspect-backend"};
    std::unique_ptr<t::FakeBackend> backend_;
    std::vector<std::unique_ptr<t::ScopedEnv>> env_;
};

TEST_F(InspectBackendTest, StartFindsTheOriginThatAnswersAndKeepsItInTheStore) {
    const Printed run = inspect({"backend", "start"});
    ASSERT_EQ(run.code, 0) << run.raw;
    // The pool has three entries although api.test comes from both the document and the built-in
    // default: an origin is listed once. The first two do not answer, so the third becomes current
    // and last good.
    EXPECT_EQ(run.json, Json::parse(R"({"pool":["https://doc.test","https://front.test","https://api.test"],)"
                                    R"("current":"https://api.test","lastGood":"https://api.test"})"))
        << run.raw;
    const auto checks = requestsTo("/api/status");
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.front().serverName, "api.test");

    // A separate process reads the value, so it was written to the store and not just held in
    // memory.
    const Printed stored = inspect({"store", "get", "tolmar_endpoint_last_good"});
    EXPECT_EQ(stored.json, "https://api.test") << stored.raw;
    // The next start begins from the cached document and the origin that answered.
    const Printed again = inspect({"backend", "start"});
    EXPECT_EQ(again.json["current"], "https://api.test") << again.raw;
    EXPECT_EQ(again.json["pool"].size(), 3u) << again.raw;
}

TEST_F(InspectBackendTest, CallsPrintTheBodyOrTheRefusal) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* json;
    };
    // Exit code 1 marks an HTTP refusal, with the status added to the printed object. The message
    // comes from the body if there is one, as with "nope"; the 404 body is plain text, so the
    // fallback is used.
    const Case cases[] = {
        {"a 200 body", {"get", "/ok"}, 0, R"({"hello":"world"})"},
        {"a 500 with a message", {"get", "/refuse"}, 1, R"({"message":"nope","status":500})"},
        {"a 404 without one gets the fallback",
         {"get", "/missing"},
         1,
         R"({"message":"Server error","status":404})"},
        {"a posted body comes back",
         {"post", "/echo", R"({"b":[1,2],"a":"x"})"},
         0,
         R"({"b":[1,2],"a":"x"})"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"backend"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Printed run = inspect(args);
        EXPECT_EQ(run.code, c.code) << c.name << ": " << run.raw;
        EXPECT_EQ(run.json, Json::parse(c.json)) << c.name << ": " << run.raw;
    }
    // A refusal is a reply: no failover sends it again.
    EXPECT_EQ(requestsTo("/api/refuse").size(), 1u);
}

TEST_F(InspectBackendTest, TheHeartbeatGoesOnceAndIsSignedWithTheBuiltInKey) {
    // The argument 3 asks for three heartbeats in one run. One is sent and two are skipped, and
    // the log must agree with a single request.
    const Printed run = inspect({"backend", "heartbeat", "3"});
    ASSERT_EQ(run.code, 0) << run.raw;
    EXPECT_EQ(run.json, Json::parse(R"(["sent","skipped","skipped"])")) << run.raw;
    const auto sent = requestsTo("/api/telemetry/heartbeat");
    ASSERT_EQ(sent.size(), 1u);
    const Json body = Json::parse(sent[0].body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << sent[0].body;
    // The id in the body must equal the one logged with the request, and that logged id goes into
    // the signed message below.
    EXPECT_EQ(body["deviceId"], sent[0].deviceId);
    EXPECT_EQ(body["platform"], "windows");
    // openssl's HMAC of the same message with the same key.
    const std::string keyHex = [] {
        const t::RunResult r =
            t::runProgram({"sh", "-c", "printf %s '" + kKey + "' | base64 -d | od -An -tx1 | tr -d ' \\n'"});
        return r.output;
    }();
    // The single quotes keep the shell from reading the bar in the message as a pipe, and printf
    // adds no newline, which would change the HMAC. With -w0 base64 ends without a newline too, so
    // the output can be compared as it is.
    const t::RunResult mac = t::runProgram(
        {"sh", "-c",
         "printf %s 'tolmar-hb-v1|" + sent[0].deviceId +
             "' | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + keyHex + " -binary | base64 -w0"});
    ASSERT_EQ(mac.code, 0) << mac.errors;
    EXPECT_EQ(body["sig"], mac.output);
}

TEST_F(InspectBackendTest, DohAsksTheResolversByAddress) {
    const Printed found = inspect({"backend", "doh", "api.test"});
    EXPECT_EQ(found.json, Json::parse(R"(["127.0.0.2"])")) << found.raw;
    // A name without addresses gives an empty list, not an error object.
    const Printed none = inspect({"backend", "doh", "unknown.test"});
    EXPECT_EQ(none.json, Json::array()) << none.raw;
}

TEST_F(InspectBackendTest, TvWaitGivesWhatTheWaitEndedWith) {
    struct Case {
        const char* name;
        const char* id;
        int code;
        const char* json;
    };
    // The held location sleeps 5 seconds while the wait is given 1500, so it ends as pending. For
    // "gone" the status code decides: the body says paired, yet a 404 means expired. A 403 counts
    // as expired too, while a 500 is a failure with exit code 1.
    const Case cases[] = {
        {"held past the wait: pending", "held", 0, R"({"status":"pending","subUrl":"","name":""})"},
        {"paired", "ready", 0, R"({"status":"paired","subUrl":"https://sub.test/s/1","name":"Home"})"},
        {"404 whatever the body", "gone", 0, R"({"status":"expired","subUrl":"","name":""})"},
        {"403", "denied", 0, R"({"status":"expired","subUrl":"","name":""})"},
        {"500", "broken", 1, R"({"message":"Server error","status":500})"},
    };
    for (const Case& c : cases) {
        const Printed run = inspect({"backend", "tv-wait", c.id, "token-1", "1500"});
        EXPECT_EQ(run.code, c.code) << c.name << ": " << run.raw;
        EXPECT_EQ(run.json, Json::parse(c.json)) << c.name << ": " << run.raw;
    }
    // The idle wait was not sent again elsewhere, and it carried its token.
    const auto held = requestsTo("/api/tv-pair/held/wait");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].pairToken, "token-1");
}

}  // namespace
}  // namespace harlix
