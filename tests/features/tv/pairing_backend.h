// The pairing backend both sides of pairing meet at: nginx with the test CA in a network namespace
// of its own, /api/tv-pair proxied to a small pairing server (tests/features/tv/pair_server.py),
// subscriptions served from a second site; and environments of harlix-inspect's over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

namespace harlix::test {

inline const std::string kPairHome = "https://127.0.0.3/s/home";

// Every line of a text that parses as JSON.
inline std::vector<Json> jsonLinesOf(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Json j = Json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

inline std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PairingBackend {
public:
    static constexpr int kPort = 18790;

    // Call with ASSERT_NO_FATAL_FAILURE: the sites, the pairing server with its session lifetime
    // and how long it holds a wait, and a builtin file that points the app at them.
    void up(double ttlSeconds, double holdSeconds = 30) {
        ASSERT_TRUE(signer_.ok()) << signer_.error();
        FakeBackend::Options options;
        options.sites.push_back({"127.0.0.2", 443, {"api.test"}, kApi});
        options.sites.push_back({"127.0.0.5", 443, {}, kMirror});
        options.sites.push_back({"127.0.0.3", 443, {}, kSubs});
        backend_ = std::make_unique<FakeBackend>(std::move(options));
        ASSERT_TRUE(backend_->ok()) << backend_->error();
        backend_->setDohAddresses("api.test", {"127.0.0.2"});
        const std::string payload =
            R"({"version":1,"issued":1700000000,"endpoints":[{"origin":"https://api.test","priority":50,)"
            R"("type":"direct","ip":"127.0.0.2"}]})";
        backend_->put("site1/endpoints.json", signer_.envelope(payload));
        backend_->put("site2/home", kLinks);
        backend_->put("site2/other", kLinks);
        backend_->put("site2/empty", "\n");
        const std::string key = "WlpaWgECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw=";
        Json builtin = {{"endpointPublicKey", signer_.publicKeyBase64()},
                        {"bootstrapSources", {"https://127.0.0.5/endpoints.json"}},
                        {"defaultBackendOrigin", "https://api.test"},
                        {"frontOrigin", "https://front.test"},
                        {"frontIp", "127.0.0.9"},
                        {"dohResolvers", FakeBackend::dohAddresses()},
                        {"downloadHost", "dl.test"},
                        {"heartbeatKey", key},
                        {"handshakeKey", key}};
        std::ofstream(dir_ / "builtin.json") << builtin.dump();
        server_ = std::make_unique<ChildProgram>();
        ASSERT_TRUE(server_->start(
            {"python3", (sourceDir() / "tests/features/tv/pair_server.py").string(), std::to_string(kPort),
             pairLog().string(), std::to_string(ttlSeconds), std::to_string(holdSeconds)},
            (dir_ / "pair-server.out").string()));
        ASSERT_TRUE(pollUntil([] { return tcpPortAnswers("127.0.0.1", kPort); }, std::chrono::seconds(10)))
            << fileText(dir_ / "pair-server.out");
    }
    // The server first, then nginx and the namespace.
    void down() {
        server_.reset();
        backend_.reset();
    }

    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path pairLog() const { return dir_ / "pair.log"; }
    FakeBackend& backend() { return *backend_; }

    // The variables that give one side its own data folders over this backend.
    std::vector<std::string> variablesOf(const std::string& side) const {
        const auto home = dir_ / side;
        return {"HARLIX_BUILTIN=" + (dir_ / "builtin.json").string(),
                "HARLIX_EXTRA_CA=" + backend_->caFile().string(), "APPDATA=" + (home / "roaming").string(),
                "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "xdg").string()};
    }
    static std::string inspect() { return (binaryDir() / "bin" / "harlix-inspect").string(); }
    // harlix-inspect in that side's environment, with these arguments.
    std::vector<std::string> commandOf(const std::string& side, const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"env"};
        for (const std::string& v : variablesOf(side)) all.push_back(v);
        all.push_back(inspect());
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    RunResult run(const std::string& side, const std::vector<std::string>& args) const {
        return runProgram(commandOf(side, args));
    }

    // nginx logs a request after its answer went out: a count read at once may miss the last.
    std::size_t fetchesOf(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : backend_->requests(2))
            if (r.uri == path) ++n;
        return n;
    }
    bool fetchedTimes(const std::string& path, std::size_t times) const {
        return pollUntil([&] { return fetchesOf(path) == times; }, std::chrono::seconds(5));
    }
    std::vector<Json> pairRequests() const { return jsonLinesOf(fileText(pairLog())); }

    // The sender's own copy of the home subscription, fetched once.
    void senderHasHome() {
        const RunResult added = run("sender", {"subs", "add", kPairHome, "Home"});
        ASSERT_EQ(added.code, 0) << added.output << added.errors;
        ASSERT_TRUE(fetchedTimes("/s/home", 1)) << fetchesOf("/s/home") << " fetches";
    }

private:
    static constexpr const char* kApi = R"(
    location = /api/status { return 200 'up'; }
    location /api/tv-pair { proxy_pass http://127.0.0.1:18790; proxy_read_timeout 120s; proxy_buffering off; }
    location /api/ { default_type application/json; return 404 '{"message":"not here"}'; }
)";
    static constexpr const char* kSubs = "location /s/ { alias @SITE@/; }";
    static constexpr const char* kMirror = "location = /endpoints.json { alias @SITE@/endpoints.json; }";
    static constexpr const char* kLinks =
        "vless://11111111-2222-3333-4444-555555555555@10.9.0.1:443?security=none#one\n"
        "vless://11111111-2222-3333-4444-555555555556@10.9.0.2:443?security=none#two\n";

    Ed25519Signer signer_;
    TempDir dir_{"harlix-tv-pairing"};
    std::unique_ptr<FakeBackend> backend_;
    std::unique_ptr<ChildProgram> server_;
};

}  // namespace harlix::test
