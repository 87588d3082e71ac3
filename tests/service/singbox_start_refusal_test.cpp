#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/base64.h"
#include "service_test_support.h"

namespace harlix::service {
namespace {

using namespace testing;
using nlohmann::json;
using namespace std::chrono_literals;

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

std::string startRequest(const std::string& doc) {
    return R"({"op":"start","engine":"singbox","secret":"s","config":")" + encodeBase64(doc) + "\"}";
}

// The running service refuses a hostile engine document at its start command before any engine
// runs, and goes on serving.
TEST(SingboxStartRefusal, HostileDocumentStartsNoEngine) {
    if (!fs::exists(standinProgram())) GTEST_SKIP() << "the stand-in engine is not built";
    InstalledService installed;
    const fs::path& install = installed.install;
    copyProgram(standinProgram(), install / "singbox-standin");
    // The engine as the service finds it notes every start before it runs the stand-in.
    fs::path starts = installed.dir / "starts";
    writeScript(install / "sing-box", "echo start >> '" + starts.string() + "'\nexec '" +
                                          (install / "singbox-standin").string() + "' \"$@\"\n");
    std::unique_ptr<ServiceProcess> service = installed.start({"debug"});
    ASSERT_TRUE(service->waitUntilServing()) << service->errors();
    fs::path runFile = installed.dir / "data/Harlix/run/config.json";

    struct Case {
        const char* name;
        std::string doc;
        std::string detail;
    } cases[] = {
        {"executable_path_folded",
         R"({"inbounds":[{"type":"tun"}],"outbounds":[{"type":"direct","tag":"d","Executable_Path":"/bin/sh"}]})",
         "config member outbounds[0].Executable_Path is not allowed"},
        {"second_listener",
         R"({"Inbounds":[{"type":"tun"},{"type":"mixed","listen":"0.0.0.0","listen_port":7890}]})",
         "inbounds[1] is not allowed: only the one tun inbound is"},
        {"duplicate_under_folding",
         R"({"inbounds":[{"type":"tun"}],"experimental":{},"Experimental":{"cache_file":{"path":"/etc/shadow"}}})",
         "config member Experimental is given twice (also as experimental)"},
        {"nested_30000",
         R"({"inbounds":[{"type":"tun"}],"route":)" + repeated("[", 30000) + repeated("]", 30000) + "}",
         "config is nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketClient client(installed.pipe().string());
        json reply = json::parse(client.request(startRequest(c.doc)).value_or("null"));
        EXPECT_EQ(
            reply,
            (json{
                {"ok", false}, {"error", "errCoreLaunchFailed"}, {"detail", c.detail}, {"running", false}}));
        EXPECT_FALSE(fs::exists(starts));
        EXPECT_FALSE(fs::exists(runFile));
        std::string logged = "start singbox failed: errCoreLaunchFailed (" + c.detail + ")\n";
        EXPECT_TRUE(pollUntil([&] { return service->errors().find(logged) != std::string::npos; }, 10s))
            << service->errors();
    }

    // The same service still starts a plain document, and the note shows when an engine runs.
    SocketClient client(installed.pipe().string());
    json started =
        json::parse(client
                        .request(startRequest(
                            R"({"inbounds":[{"type":"tun"}],"outbounds":[{"type":"direct","tag":"d"}]})"))
                        .value_or("null"));
    EXPECT_EQ(started["ok"], true) << started.dump() << service->errors();
    EXPECT_TRUE(pollUntil([&] { return readText(starts) == "start\n"; }, 10s)) << readText(starts);
    EXPECT_EQ(service->terminate(), 0);
}

}  // namespace
}  // namespace harlix::service
