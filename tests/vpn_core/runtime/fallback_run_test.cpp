// The full tunnel without the service, for real: the wrapper script runs the stand-in engine as
// root, from a root-owned install folder, and is stopped each way the app has.
#include "vpn_core/runtime/fallback_run.h"
#include "data/models/json.h"
#include "platform/elevation.h"
#include "platform/pipe_connector.h"
#include "platform/service_control.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/standin_engine.h"
#include "support/test_paths.h"
#include "vpn_core/runtime/core_events.h"
#include "vpn_core/runtime/desktop_vpn_core.h"
#include "vpn_core/runtime/no_platform.h"
#include "vpn_core/runtime/tunnel_service_fixture.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::await;
using test::Events;
using test::readText;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The live processes whose program is `program`.
std::vector<pid_t> processesOf(const fs::path& program) {
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) == program && !test::processGone(std::stoi(name)))
            out.push_back(std::stoi(name));
    }
    return out;
}
// An app that is not root: the prompt is the real PkexecElevation with a stand-in for pkexec.
class PromptElevation final : public Elevation {
public:
    explicit PromptElevation(QString launcher) : pkexec_(std::move(launcher)) {}
    bool isElevated() const override { return false; }
    ElevationOutcome runElevated(const QString& program, const QStringList& arguments,
                                 const QString& folder) const override {
        return pkexec_.runElevated(program, arguments, folder);
    }

private:
    PkexecElevation pkexec_;
};

// A process that stands for the app: the wrapper watches it.
class AppProcess {
public:
    AppProcess() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~AppProcess() { exit(); }
    pid_t pid() const { return pid_; }
    void exit() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

Json tunDocument() {
    return {{"log", {{"level", "info"}}},
            {"inbounds", Json::array({{{"type", "tun"},
                                       {"tag", "tun-in"},
                                       {"address", Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"})},
                                       {"auto_route", true}}})},
            {"outbounds", Json::array({{{"type", "direct"}, {"tag", "direct"}}})}};
}

class FallbackRunTest : public ::testing::Test {
public:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the run without the service runs the engine as root";
        test::qtApp();
        fs::permissions(root.path(), fs::perms(0755));
        freshInstall();
        periods.stopLimit = 8000ms;
        holdPreferredPort();
    }

    void TearDown() override {
        endRun();
        if (held >= 0) ::close(held);
    }

    // Tests run side by side and each run takes the preferred controller port when it is free a
    // moment before its engine binds it; held here (bound, not listening), every run takes a port
    // of the system's choosing instead.
    void holdPreferredPort() {
        held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(DesktopVpnCore::kControllerPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(held);
            held = -1;
        }
    }

    // A root-owned install folder with the stand-in as its engine and the built wrapper.
    void freshInstall() {
        if (fs::exists(install())) fs::permissions(install(), fs::perms(0755));
        fs::remove_all(install());
        fs::remove_all(temp());
        fs::create_directories(install());
        fs::permissions(install(), fs::perms(0755));
        engine = test::installStandin(install());
        fs::copy_file(test::binaryDir() / "bin" / FallbackRun::kWrapperName,
                      install() / FallbackRun::kWrapperName);
        test::makeExecutable(install() / FallbackRun::kWrapperName);
    }

    // Stops the core of a run and removes the wrapper's folders of it.
    void endRun() {
        if (core) {
            await(core->stop());
            test::spinFor(100ms);
        }
        events.reset();
        core.reset();
        // The wrapper's folders of this test's runs.
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(FallbackRun::kRootBase, ec)) {
            const std::string name = e.path().filename().string();
            for (qint64 pid : appPids)
                if (name.rfind(std::to_string(pid) + "-", 0) == 0) fs::remove_all(e.path(), ec);
        }
    }

    fs::path install() const { return root / "install"; }
    fs::path temp() const { return root / "tmp"; }

    void makeCore(std::shared_ptr<const Elevation> elevation, QProcessEnvironment environment = {}) {
        WindowsTunnelService::Platform platform{std::make_shared<UnixPipeConnector>(q(root / "no-service")),
                                                std::make_shared<test::NoServiceControl>(),
                                                std::move(elevation), q(install()), QProcessEnvironment()};
        TunnelServiceLimits limits;
        limits.helloPause = 20ms;
        limits.helloTries = 1;
        auto client = std::make_shared<WindowsTunnelService>(std::move(platform), limits);
        if (appPid == 0) appPid = ::getpid();
        appPids.push_back(appPid);
        core = std::make_unique<DesktopVpnCore>(client, environment, periods, DesktopVpnCoreTimings{},
                                                FallbackRunPlatform{q(install()), appPid, q(temp())});
        events = std::make_unique<Events>(*core);
    }

    // The app's run folder, once the core made it.
    std::optional<fs::path> runFolder() const {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(temp(), ec))
            if (e.path().filename().string().rfind("tolmar-", 0) == 0) return e.path();
        return std::nullopt;
    }
    // The wrapper's folder of the run, once it made it.
    std::optional<fs::path> wrapperFolder() const {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(FallbackRun::kRootBase, ec))
            if (e.path().filename().string().rfind(std::to_string(appPid) + "-", 0) == 0) return e.path();
        return std::nullopt;
    }
    std::string trace() const {
        std::string out = ::testing::PrintToString(events->states());
        if (!events->seen().empty()) out += " " + events->last().message.value_or(QString()).toStdString();
        if (auto folder = wrapperFolder()) out += "\n--- engine:\n" + readText(*folder / "sing-box.log");
        return out;
    }
    bool engineGone(std::chrono::milliseconds limit = 15s) const {
        return test::pollUntil([&] { return processesOf(engine).empty(); }, limit);
    }

    test::TempDir root{"harlix-fallback"};
    fs::path engine;
    int held = -1;
    qint64 appPid = 0;
    std::vector<qint64> appPids{::getpid()};
    DesktopVpnCorePeriods periods;
    std::unique_ptr<DesktopVpnCore> core;
    std::unique_ptr<Events> events;
};

TEST_F(FallbackRunTest, ARootAppRunsTheEngineFromItsOwnCopyAndStopsItEachWay) {
    enum class Way { stop, controlDeleted, appExit };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {
        {"the control file says stop", Way::stop},
        {"the control file is deleted", Way::controlDeleted},
        {"the app exits", Way::appExit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AppProcess> app;
        if (c.way == Way::appExit) app.emplace();
        appPid = app ? app->pid() : 0;
        makeCore(std::make_shared<PkexecElevation>());
        await(core->start(dumpJson(tunDocument())));
        ASSERT_TRUE(events->waitForState(VpnState::connected, 15s)) << trace();
        ASSERT_EQ(processesOf(engine).size(), 1u);

        // The app's files are its user's alone; the engine runs on the wrapper's copy of them.
        const std::optional<fs::path> folder = runFolder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(modeOf(*folder), 0700u);
        EXPECT_EQ(modeOf(*folder / "config-0.json"), 0600u);
        EXPECT_EQ(modeOf(*folder / "ctrl"), 0600u);
        const std::optional<fs::path> own = wrapperFolder();
        ASSERT_TRUE(own);
        EXPECT_EQ(readText(*own / "config.json"), readText(*folder / "config-0.json"));
        EXPECT_EQ(modeOf(*own / "config.json"), 0600u);
        EXPECT_EQ(readText(*own / "state"), "running");
        const Json sent = Json::parse(readText(*folder / "config-0.json"));
        // Hardened as the service would: the engine's own log goes to the wrapper, its controller
        // carries the run's secret.
        EXPECT_EQ(sent["log"]["output"], "");
        EXPECT_FALSE(sent["experimental"]["clash_api"]["secret"].get<std::string>().empty());

        switch (c.way) {
            case Way::stop:
                await(core->stop());
                EXPECT_TRUE(events->waitForState(VpnState::disconnected, 5s)) << trace();
                break;
            case Way::controlDeleted:
                fs::remove(*folder / "ctrl");
                // The root app's exit watch sees its wrapper end.
                EXPECT_TRUE(events->waitForState(VpnState::disconnected, 15s)) << trace();
                break;
            case Way::appExit:
                app->exit();
                EXPECT_TRUE(events->waitForState(VpnState::disconnected, 15s)) << trace();
                break;
        }
        EXPECT_TRUE(engineGone()) << trace();
        EXPECT_TRUE(test::pollUntil([&] { return readText(*own / "state") == "stopped"; }, 5s));
        EXPECT_FALSE(fs::exists(*own / "config.json"));
        EXPECT_NE(readText(*own / "sing-box.log").find("sing-box closed"), std::string::npos)
            << "not stopped politely:\n"
            << readText(*own / "sing-box.log");
        endRun();
        fs::remove_all(temp());
    }
}

TEST_F(FallbackRunTest, TheLogTailFollowsTheWrappersLog) {
    makeCore(std::make_shared<PkexecElevation>());
    QStringList lines;
    QObject context;
    auto listening = core->coreLogs(&context, [&](const QString& line) { lines << line; });
    await(core->start(dumpJson(tunDocument())));
    ASSERT_TRUE(events->waitForState(VpnState::connected, 15s)) << trace();
    EXPECT_TRUE(
        test::spinUntil([&] { return lines.join('\n').contains(QStringLiteral("sing-box started")); }, 5s))
        << lines.join('\n').toStdString();
}

TEST_F(FallbackRunTest, AnEngineThatFailsWhileConnectingIsDiagnosedFromItsLog) {
    std::ofstream(install() / "standin.json") << R"({"tun_v6_fails":true})";
    makeCore(std::make_shared<PkexecElevation>());
    await(core->start(dumpJson(tunDocument())));
    ASSERT_TRUE(events->waitForState(VpnState::error, 15s)) << trace();
    EXPECT_TRUE(events->last().message.value_or(QString()).contains(QStringLiteral("set ipv6 address")))
        << trace();
    EXPECT_EQ(events->count(VpnState::connected), 0u);
}

TEST_F(FallbackRunTest, ThroughThePromptOnlyTheInstallFoldersOwnProgramsRun) {
    struct Case {
        const char* name;
        std::string launcher;
        std::function<void(FallbackRunTest&, QProcessEnvironment&)> arrange;
        VpnState outcome;
        std::optional<QString> message;
        bool prompted;
    };
    const Case cases[] = {
        {"agreed", "exec \"$@\"\n", nullptr, VpnState::connected, std::nullopt, true},
        {"dismissed", "exit 126\n", nullptr, VpnState::error, QStringLiteral("errNeedsAdmin"), true},
        {"the engine only in TOLMAR_SINGBOX", "exec \"$@\"\n",
         [](FallbackRunTest& t, QProcessEnvironment& env) {
             const fs::path elsewhere = t.root / "elsewhere";
             fs::create_directories(elsewhere);
             fs::rename(t.engine, elsewhere / "sing-box");
             env.insert(QStringLiteral("TOLMAR_SINGBOX"), q(elsewhere / "sing-box"));
         },
         VpnState::error, QStringLiteral("errSingboxNotFound"), false},
        {"an install folder others may write", "exec \"$@\"\n",
         [](FallbackRunTest& t, QProcessEnvironment&) { fs::permissions(t.install(), fs::perms(0777)); },
         VpnState::error, QStringLiteral("errSingboxNotFound"), false},
        {"a wrapper a user owns", "exec \"$@\"\n",
         [](FallbackRunTest& t, QProcessEnvironment&) {
             ASSERT_EQ(::chown((t.install() / FallbackRun::kWrapperName).c_str(), 1000, 1000), 0);
         },
         VpnState::error, QStringLiteral("errSingboxNotFound"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshInstall();
        const fs::path prompted = root / "prompted";
        test::writeScript(root / "pkexec", "echo yes >'" + prompted.string() + "'\n" + c.launcher);
        QProcessEnvironment env;
        if (c.arrange) c.arrange(*this, env);
        makeCore(std::make_shared<PromptElevation>(q(root / "pkexec")), env);
        await(core->start(dumpJson(tunDocument())));
        ASSERT_TRUE(events->waitFor([](const Events& e) { return e.seen().size() >= 2; }, 15s)) << trace();
        EXPECT_EQ(events->last().state, c.outcome) << trace();
        EXPECT_EQ(events->last().message, c.message) << trace();
        EXPECT_EQ(fs::exists(prompted), c.prompted);
        if (c.outcome == VpnState::error) {
            // Nothing of the run is left for a wrapper to pick up.
            const std::optional<fs::path> folder = runFolder();
            EXPECT_TRUE(!folder || fs::is_empty(*folder));
        }
        endRun();
        EXPECT_TRUE(engineGone());
        fs::remove(prompted);
        fs::remove_all(root / "elsewhere");
    }
}

TEST_F(FallbackRunTest, RefusesWhatTheServiceWouldRefuseBeforeAnythingRuns) {
    struct Case {
        const char* name;
        Json document;
    };
    Json listening = tunDocument();
    listening["inbounds"].push_back(
        {{"type", "mixed"}, {"tag", "in"}, {"listen", "0.0.0.0"}, {"listen_port", 1080}});
    Json program = tunDocument();
    program["outbounds"].push_back({{"type", "tor"}, {"tag", "tor"}, {"executable_path", "/tmp/x"}});
    Json ruleSet = tunDocument();
    ruleSet["route"] = {
        {"rule_set", Json::array({{{"type", "local"}, {"tag", "x"}, {"path", "/etc/shadow"}}})}};
    Json unknown = tunDocument();
    unknown["outbounds"][0]["no_such_member"] = true;
    const Case cases[] = {
        {"another inbound that listens", listening},
        {"a program the engine would run", program},
        {"a file the engine would read", ruleSet},
        {"a member the engine does not know", unknown},
    };
    makeCore(std::make_shared<PkexecElevation>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t seen = events->seen().size();
        await(core->start(dumpJson(c.document)));
        ASSERT_TRUE(events->waitFor([&](const Events& e) { return e.seen().size() >= seen + 2; }, 10s))
            << trace();
        EXPECT_EQ(events->last().message, QStringLiteral("errCoreLaunchFailed"));
        EXPECT_FALSE(wrapperFolder());
        EXPECT_TRUE(processesOf(engine).empty());
    }
}

// The wrapper itself, started by hand: only the bytes the app checked are run.
TEST_F(FallbackRunTest, TheWrapperRunsNothingButTheAppsOwnCheckedDocument) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& config)> tamper;
        bool wrongDigest;
        const char* logPart;
    };
    const Case cases[] = {
        {"changed after the check", [](const fs::path& p) { std::ofstream(p, std::ios::app) << " "; }, false,
         "does not match its SHA-256 digest"},
        {"a wrong digest", nullptr, true, "does not match its SHA-256 digest"},
        {"a link to another file",
         [](const fs::path& p) {
             fs::rename(p, p.string() + ".real");
             fs::create_symlink(p.string() + ".real", p);
         },
         false, "is not the app's own file"},
        {"another user's file", [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), 1000, 1000), 0); },
         false, "is not the app's own file"},
    };
    appPid = ::getpid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / "run";
        fs::create_directories(folder);
        const std::string text = test::StandinEngine::document(test::freeLoopbackPort()).dump();
        const fs::path config = folder / "config-0.json";
        std::ofstream(config) << text;
        // A wrapper that wrongly ran the engine ends it at once and exits 0.
        std::ofstream(folder / "ctrl") << "stop";
        std::string digest =
            QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
        if (c.wrongDigest) digest[0] = digest[0] == 'a' ? 'b' : 'a';
        if (c.tamper) c.tamper(config);
        const std::string token = "t" + std::to_string(&c - cases);
        const std::string line = "'" + (install() / FallbackRun::kWrapperName).string() + "' '" +
                                 engine.string() + "' '" + config.string() + "' '" +
                                 (folder / "ctrl").string() + "' " + std::to_string(appPid) + " " + digest +
                                 " " + token + " >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const fs::path own = fs::path(FallbackRun::kRootBase) / (std::to_string(appPid) + "-" + token);
        EXPECT_NE(readText(own / "sing-box.log").find(c.logPart), std::string::npos)
            << readText(own / "sing-box.log");
        EXPECT_EQ(readText(own / "state"), "stopped");
        EXPECT_FALSE(fs::exists(own / "config.json"));
        EXPECT_TRUE(processesOf(engine).empty());
        fs::remove_all(folder);
    }
}

}  // namespace
}  // namespace harlix
