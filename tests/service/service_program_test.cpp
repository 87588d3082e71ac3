#include "service/service_program.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "service/base64.h"
#include "service/service_installer.h"
#include "service/tool_runner.h"
#include "service/version.h"
#include "service_test_support.h"
#include "support/standin_engine.h"

namespace harlix::service {
namespace {

using namespace testing;
using nlohmann::json;
using namespace std::chrono_literals;

bool serviceManagerAnswers() {
    return !runTool("systemctl", {"show", "--property=Version", "--value"}).error;
}

TEST(ServiceProgram, ByHandItPrintsTheUsageAndExitsWithTwo) {
    harlix::test::TempDir dir;
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"bogus"}, {"Debug"}, {"run", "install"}}) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        ServiceProcess p(serviceProgram(), args, dir / "pipe", dir.path(), dir / "stderr");
        EXPECT_EQ(p.waitExit(10s), 2);
        EXPECT_EQ(p.errors(), usageText());
        EXPECT_FALSE(fs::exists(dir / "pipe"));
    }
    EXPECT_EQ(usageText().rfind(std::string("harlix-service ") + kServiceVersion + "\n\nusage: ", 0), 0u);
}

TEST(ServiceProgram, InstallWithoutAServiceManagerFailsAndIsLogged) {
    if (serviceManagerAnswers())
        GTEST_SKIP() << "a service manager answers here; this test would really install";
    harlix::test::TempDir dir;
    for (const char* command : {"install", "uninstall"}) {
        SCOPED_TRACE(command);
        ServiceProcess p(serviceProgram(), {command}, dir / "pipe", dir.path(), dir / "stderr");
        EXPECT_EQ(p.waitExit(30s), 1);
        std::string err = p.errors();
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), '\n');
        if (std::string(command) == "install") {
            EXPECT_EQ(err.rfind("connect to the service manager: ", 0), 0u) << err;
        }
        // The last line of install.log is this command's, with the same error text.
        std::string log = readText(dir / "Harlix/logs/install.log");
        std::string last = log.substr(
            log.rfind('\n', log.size() - 2) == std::string::npos ? 0 : log.rfind('\n', log.size() - 2) + 1);
        std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d) )" + std::string(command) + " " +
                        serviceProgram().string() + " FAILED: (.*)\r\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m, line)) << last;
        EXPECT_EQ(m[2].str() + "\n", err);
        EXPECT_EQ(fs::status(dir / "Harlix/logs/install.log").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Stands in for systemctl where no systemd runs: it keeps the unit's state and reads the unit
// folder on daemon-reload as systemd would.
class ScriptedSystemd : public ServiceManager {
public:
    explicit ScriptedSystemd(fs::path unitFile) : unitFile_(std::move(unitFile)) {}

    ToolResult systemctl(const std::vector<std::string>& args) override {
        std::string all;
        for (const auto& a : args) all += (all.empty() ? "" : " ") + a;
        calls.push_back(all);
        const std::string& verb = args.at(0);
        if (down) return {"Failed to connect to bus: Host is down\n", std::string("exit status 1")};
        if (verb == "show" && args.size() == 3) return {"252\n", std::nullopt};
        if (verb == "show") return {loaded ? "loaded\n" : "not-found\n", std::nullopt};
        if (verb == "daemon-reload") {
            loaded = fs::exists(unitFile_);
            if (!loaded) active = enabled = false;
            return {};
        }
        if (!loaded) return {"Unit HarlixTunnel.service not found.\n", std::string("exit status 5")};
        if (verb == "is-enabled")
            return {enabled ? "enabled\n" : "disabled\n", enabled ? Error() : Error("exit status 1")};
        if (verb == "is-active")
            return {active ? "active\n" : "inactive\n", active ? Error() : Error("exit status 3")};
        if (verb == "enable") enabled = true;
        if (verb == "disable") enabled = false;
        if (verb == "start") {
            if (!startError.empty()) return {startError, std::string("exit status 1")};
            active = true;
        }
        if (verb == "stop") active = false;
        return {};
    }

    bool down = false;
    bool loaded = false;
    bool enabled = false;
    bool active = false;
    std::string startError;
    std::vector<std::string> calls;

private:
    fs::path unitFile_;
};

std::vector<std::string> changes(const std::vector<std::string>& calls) {
    static const std::set<std::string> changing = {"daemon-reload", "enable", "disable", "start", "stop"};
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (changing.count(c.substr(0, c.find(' '))) != 0) out.push_back(c);
    }
    return out;
}

TEST(ServiceInstaller, InstallsEnablesAndStartsTheUnit) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSystemd&, ServiceInstaller&)> prepare;
        std::string error;
        std::vector<std::string> changes;
        std::string execStart;  // the program path the unit ends with
    } cases[] = {
        {"fresh",
         [](ScriptedSystemd&, ServiceInstaller&) {},
         "",
         {"daemon-reload", "enable HarlixTunnel.service", "start HarlixTunnel.service"},
         "/opt/harlix/harlix-service"},
        {"installed_disabled_stopped",
         [](ScriptedSystemd& sd, ServiceInstaller& in) {
             fs::create_directories(in.unitPath().parent_path());
             writeText(in.unitPath(), ServiceInstaller::unitText("ExecStart=/old/harlix-service"));
             sd.loaded = true;
         },
         "",
         {"enable HarlixTunnel.service", "daemon-reload", "start HarlixTunnel.service"},
         "/old/harlix-service"},
        {"installed_and_running",
         [](ScriptedSystemd& sd, ServiceInstaller& in) {
             fs::create_directories(in.unitPath().parent_path());
             writeText(in.unitPath(), ServiceInstaller::unitText("ExecStart=/opt/harlix/harlix-service"));
             sd.loaded = sd.enabled = sd.active = true;
         },
         "",
         {"daemon-reload"},
         "/opt/harlix/harlix-service"},
        {"start_fails",
         [](ScriptedSystemd& sd, ServiceInstaller&) { sd.startError = "Job failed.\n"; },
         "start service: Job failed.",
         {"daemon-reload", "enable HarlixTunnel.service", "start HarlixTunnel.service"},
         "/opt/harlix/harlix-service"},
        {"no_service_manager",
         [](ScriptedSystemd& sd, ServiceInstaller&) { sd.down = true; },
         "connect to the service manager: Failed to connect to bus: Host is down",
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harlix::test::TempDir root;
        ServiceLog log;
        InstallerOptions options;
        options.root = root.path();
        ScriptedSystemd sd(root.path() / "etc/systemd/system/HarlixTunnel.service");
        ServiceInstaller in(sd, log, "/opt/harlix/harlix-service", options);
        c.prepare(sd, in);
        Error err = in.install();
        EXPECT_EQ(err.value_or(""), c.error);
        EXPECT_EQ(changes(sd.calls), c.changes);
        if (c.execStart.empty()) {
            EXPECT_FALSE(fs::exists(in.unitPath()));
            continue;
        }
        std::string unit = readText(in.unitPath());
        EXPECT_NE(unit.find("\nExecStart=" + c.execStart + "\n"), std::string::npos) << unit;
        EXPECT_NE(unit.find("\nDescription=Harlix Tunnel Helper\n"), std::string::npos);
        EXPECT_NE(unit.find("\nUser=root\n"), std::string::npos);
        EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos);
        EXPECT_EQ(fs::status(in.unitPath()).permissions(), fs::perms(0644));
        std::string rule = readText(in.polkitRulePath());
        EXPECT_NE(rule.find("action.lookup(\"unit\") == \"HarlixTunnel.service\""), std::string::npos);
        EXPECT_NE(rule.find("action.lookup(\"verb\") == \"start\""), std::string::npos);
        EXPECT_EQ(rule.find("\"stop\""), std::string::npos);
    }
}

TEST(ServiceInstaller, UninstallStopsDisablesAndRemoves) {
    harlix::test::TempDir root;
    ServiceLog log;
    InstallerOptions options;
    options.root = root.path();
    options.stopPoll = 10ms;
    ScriptedSystemd sd(root.path() / "etc/systemd/system/HarlixTunnel.service");
    ServiceInstaller in(sd, log, "/opt/harlix/harlix-service", options);

    EXPECT_FALSE(in.uninstall());  // nothing installed: nothing to do
    EXPECT_TRUE(changes(sd.calls).empty());

    ASSERT_FALSE(in.install());
    sd.calls.clear();
    EXPECT_FALSE(in.uninstall());
    EXPECT_EQ(changes(sd.calls), (std::vector<std::string>{"stop --no-block HarlixTunnel.service",
                                                           "disable HarlixTunnel.service", "daemon-reload"}));
    EXPECT_FALSE(fs::exists(in.unitPath()));
    EXPECT_FALSE(fs::exists(in.polkitRulePath()));
    EXPECT_FALSE(sd.loaded);
}

TEST(ServiceInstaller, WrittenUnitPassesSystemdVerification) {
    if (runTool("systemd-analyze", {"--version"}).error)
        GTEST_SKIP() << "systemd-analyze is not installed; the unit is not verified";
    harlix::test::TempDir dir;
    // The unit names the program as one argument, also when its folder has blanks and marks in it.
    for (std::string folder : {"opt/harlix", "opt/Harlix Tunnel", "opt/100%$HOME"}) {
        SCOPED_TRACE(folder);
        fs::path programDir = dir / "install" / folder;
        fs::create_directories(programDir);
        copyProgram(serviceProgram(), programDir / "harlix-service");
        InstallerOptions options;
        options.root = dir / ("root-" + std::to_string(std::hash<std::string>()(folder)));
        ScriptedSystemd sd(options.root / "etc/systemd/system/HarlixTunnel.service");
        ServiceLog log;
        ServiceInstaller in(sd, log, (programDir / "harlix-service").string(), options);
        ASSERT_FALSE(in.install());
        ToolResult verified = runTool("systemd-analyze", {"verify", in.unitPath().string()}, 60s);
        EXPECT_FALSE(verified.error) << *verified.error << "\n" << verified.output;
        EXPECT_EQ(verified.output, "") << readText(in.unitPath());
    }
}

// The program itself under `debug`: it serves the socket, runs the stand-in engine for a trusted
// client (the service's own user), and on SIGTERM ends the core and deletes the run files before
// it exits.
TEST(ServiceProgram, DebugRunServesAndStopsItsCoreOnSigterm) {
    if (!fs::exists(standinProgram())) GTEST_SKIP() << "the stand-in engine is not built";
    InstalledService installed;
    const fs::path& install = installed.install;
    copyProgram(standinProgram(), install / "sing-box");
    std::unique_ptr<ServiceProcess> service = installed.start({"debug"});
    ASSERT_TRUE(service->waitUntilServing()) << service->errors();

    SocketClient client(installed.pipe().string());
    json hello = json::parse(client.request(R"({"op":"hello"})").value());
    EXPECT_EQ(hello["version"], kServiceVersion);
    EXPECT_EQ(hello["features"]["singbox"], true);

    std::string doc = R"({"inbounds":[{"type":"tun"}],"outbounds":[{"type":"direct","tag":"direct"}]})";
    json started = json::parse(client
                                   .request(R"({"op":"start","engine":"singbox","secret":"s","config":")" +
                                            encodeBase64(doc) + "\"}")
                                   .value());
    ASSERT_EQ(started["ok"], true) << started.dump() << service->errors();
    int port = started["port"];
    ASSERT_TRUE(harlix::test::waitForLoopbackPort(port, 5s));
    fs::path runFile = installed.dir / "data/Harlix/run/config.json";
    EXPECT_TRUE(fs::exists(runFile));

    EXPECT_EQ(service->terminate(), 0);
    EXPECT_FALSE(fs::exists(runFile));
    EXPECT_FALSE(harlix::test::waitForLoopbackPort(port, 0ms));
    EXPECT_FALSE(fs::exists(installed.pipe()));

    std::string first = service->errors().substr(0, service->errors().find('\n'));
    std::regex starting(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d harlix-service )" + std::string(kServiceVersion) +
                        R"( starting \(install dir )" + install.string() + R"(\))");
    EXPECT_TRUE(std::regex_match(first, starting)) << first;
}

// Started as systemd starts it (INVOCATION_ID set; further arguments do not matter): it logs to
// service.log in the state folder and serves only the app's own program from its install folder.
TEST(ServiceProgram, AsAServiceItTrustsOnlyTheAppAndLogsToItsFile) {
    InstalledService installed;
    const fs::path& install = installed.install;
    copyProgram(pipeClientProgram(), install / "Harlix");
    copyProgram(pipeClientProgram(), install / "Harlix-old");
    std::unique_ptr<ServiceProcess> service =
        installed.start({"--extra"}, {"INVOCATION_ID=0123456789abcdef"});
    ASSERT_TRUE(service->waitUntilServing()) << service->errors();

    Child app(install / "Harlix", {installed.pipe().string(), R"({"op":"hello"})"});
    EXPECT_EQ(json::parse(app.reply)["ok"], true) << app.reply;
    // Under another uid: the readiness probes were this uid's one logged refusal of the minute.
    fs::permissions(installed.dir.path(), fs::perms(0755));
    Child other(install / "Harlix-old", {installed.pipe().string(), R"({"op":"hello"})"}, 65534);
    EXPECT_EQ(other.reply,
              R"({"ok":false,"error":"errCoreLaunchFailed","detail":"caller not trusted","running":false})");
    SocketClient self(installed.pipe().string());
    EXPECT_EQ(json::parse(self.request(R"({"op":"hello"})").value_or("null")).value("ok", true), false);

    fs::path log = installed.dir / "data/Harlix/logs/service.log";
    std::string reason = "refused pipe client: pid " + std::to_string(other.pid) + " is \"" +
                         (install / "Harlix-old").string() + "\", not \"" + (install / "Harlix").string() +
                         "\"";
    EXPECT_TRUE(pollUntil([&] { return readText(log).find(reason) != std::string::npos; }, 10s))
        << readText(log);
    EXPECT_NE(readText(log).find(" starting (install dir " + install.string() + ")\n"), std::string::npos);
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(installed.dir / "data/Harlix").permissions(), fs::perms::owner_all);
    EXPECT_EQ(service->terminate(), 0);
    EXPECT_EQ(service->errors(), "");  // everything went to the file
}

}  // namespace
}  // namespace harlix::service
