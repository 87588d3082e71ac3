#include "service/config_hardening.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "service/user_rules_folder.h"
#include "support/test_paths.h"

namespace harlix::service {
namespace {

using nlohmann::json;

json harden(const std::string& doc, const std::string& secret = "s3cret") {
    HardenedConfig h = HardenSingbox(doc, "/state/cache.db", 19090, secret);
    EXPECT_FALSE(h.error) << *h.error;
    return json::parse(h.document);
}

struct LevelCase {
    const char* name;
    const char* doc;
    const char* level;
};

// Rows print by name, so that the test list and a failure name them.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class HardenLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(HardenLevel, KeepsOnlyKnownLevelsAndTheServiceLogSettings) {
    json out = harden(GetParam().doc);
    EXPECT_EQ(out["log"], (json{{"level", GetParam().level}, {"timestamp", true}, {"output", ""}}));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, HardenLevel,
    ::testing::Values(LevelCase{"upper_case", R"({"log":{"level":"WARN","output":"/etc/x","disabled":true}})",
                                "warn"},
                      LevelCase{"unknown", R"({"log":{"level":"loud"},"a":1})", "info"},
                      LevelCase{"number", R"({"log":{"level":3},"a":1})", "info"},
                      LevelCase{"absent", R"({"a":1})", "info"},
                      LevelCase{"log_not_object", R"({"log":"debug"})", "info"},
                      LevelCase{"panic", R"({"log":{"level":"Panic"}})", "panic"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(HardenSingbox, ControllerApiIsTheServicesOwn) {
    struct Case {
        const char* name;
        const char* doc;
        const char* secret;
        json experimental;
    } cases[] = {
        {"no_experimental",
         R"({"a":1})",
         "k",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}, {"secret", "k"}}}}},
        {"foreign_controller",
         R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:9","secret":"old","external_ui":"/x","x":1},"debug":{"gc":1}}})",
         "k",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}, {"secret", "k"}}}}},
        {"empty_secret",
         R"({"experimental":{"clash_api":{"secret":"old"}}})",
         "",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}}}}},
        {"cache_file_kept",
         R"({"experimental":{"cache_file":{"enabled":true,"path":"/home/u/x.db","store_fakeip":true}}})",
         "",
         {{"cache_file", {{"enabled", true}, {"path", "/state/cache.db"}, {"store_fakeip", true}}},
          {"clash_api", {{"external_controller", "127.0.0.1:19090"}}}}},
        {"experimental_not_object",
         R"({"experimental":[1]})",
         "",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(harden(c.doc, c.secret)["experimental"], c.experimental);
    }
}

TEST(HardenSingbox, EncodesCompactlyWithSortedKeysAndWholeNumbers) {
    HardenedConfig h =
        HardenSingbox(R"({"z":1.0,"b":{"y":2,"a":[3.5,1e2]},"n":12345678901234567})", "/c", 5, "");
    ASSERT_FALSE(h.error);
    EXPECT_EQ(
        h.document,
        R"({"b":{"a":[3.5,100],"y":2},"experimental":{"clash_api":{"external_controller":"127.0.0.1:5"}},)"
        R"("log":{"level":"info","output":"","timestamp":true},"n":12345678901234567,"z":1})");
}

TEST(HardenSingbox, RefusesDocumentsThatAreNotObjectsOrEmpty) {
    struct Case {
        const char* doc;
        const char* errorStart;
    } cases[] = {
        {"null", "config is empty"},          {"{}", "config is empty"},
        {"[1,2]", "config is not JSON: "},    {"{\"a\":", "config is not JSON: "},
        {"\"text\"", "config is not JSON: "}, {"", "config is not JSON: "},
    };
    for (const auto& c : cases) {
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        ASSERT_TRUE(h.error) << c.doc;
        EXPECT_EQ(h.error->rfind(c.errorStart, 0), 0u) << c.doc << " -> " << *h.error;
        if (std::string(c.errorStart) == "config is empty") {
            EXPECT_EQ(*h.error, "config is empty");
        }
    }
}

TEST(HardenSingbox, RefusesMembersThatReachOutsideFilesOrPrograms) {
    struct Case {
        const char* name;
        const char* doc;
        const char* detailHas;  // empty: accepted
    } cases[] = {
        {"tor_outbound", R"({"outbounds":[{"type":"direct"},{"type":"tor","tag":"t"}]})",
         "outbounds[1] of type tor"},
        {"tor_endpoint", R"({"endpoints":[{"type":"TOR"}]})", "endpoints[0] of type tor"},
        {"executable_path", R"({"outbounds":[{"type":"direct","executable_path":"/bin/sh"}]})",
         "outbounds[0].executable_path"},
        {"extra_args", R"({"outbounds":[{"type":"direct","extra_args":["-x"]}]})", "outbounds[0].extra_args"},
        {"data_directory", R"({"outbounds":[{"type":"direct","tls":{"acme":{"data_directory":"/root"}}}]})",
         "outbounds[0].tls.acme.data_directory"},
        {"torrc", R"({"x":{"torrc":{}}})", "x.torrc"},
        {"external_ui_elsewhere", R"({"route":{"external_ui":"/"}})", "route.external_ui"},
        {"key_path", R"({"outbounds":[{"type":"vless","tls":{"key_path":"/etc/shadow"}}]})",
         "outbounds[0].tls.key_path"},
        {"certificate_path_deep", R"({"dns":{"servers":[{"tls":{"certificate_path":"/x"}}]}})",
         "dns.servers[0].tls.certificate_path"},
        {"mixed_inbound", R"({"inbounds":[{"type":"tun"},{"type":"mixed","listen":"0.0.0.0"}]})",
         "inbounds[1]"},
        {"two_tuns", R"({"inbounds":[{"type":"tun"},{"type":"tun"}]})", "inbounds[1]"},
        {"inbound_without_type", R"({"inbounds":[{"listen":"::"}]})", "inbounds[0]"},
        {"one_tun", R"({"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"]}]})", ""},
        {"http_path_is_fine", R"({"outbounds":[{"type":"vless","transport":{"type":"ws","path":"/ws"}}]})",
         ""},
        {"rule_set_without_user_folder",
         R"({"route":{"rule_set":[{"type":"local","tag":"g","format":"binary","path":"/tmp/g.srs"}]}})",
         "route.rule_set[0].path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        if (*c.detailHas == '\0') {
            EXPECT_FALSE(h.error) << *h.error;
        } else {
            ASSERT_TRUE(h.error);
            EXPECT_NE(h.error->find(c.detailHas), std::string::npos) << *h.error;
        }
    }
}

TEST(HardenSingbox, AcceptsRuleSetFilesOnlyInsideTheUsersRulesFolder) {
    harlix::test::TempDir dir;
    std::filesystem::path rules = dir / "Harlix/rules";
    std::filesystem::create_directories(rules);
    std::ofstream(rules / "geosite-a.srs") << "SRS....";
    std::ofstream(dir / "outside.srs") << "SRS....";
    std::filesystem::create_symlink(dir / "outside.srs", rules / "link.srs");
    struct Case {
        const char* name;
        std::string path;
        bool accepted;
    } cases[] = {
        {"inside", (rules / "geosite-a.srs").string(), true},
        {"dot_dot_out", (rules / "../../outside.srs").string(), false},
        {"symlink_out", (rules / "link.srs").string(), false},
        {"missing", (rules / "geoip-a.srs").string(), false},
        {"relative", "Harlix/rules/geosite-a.srs", false},
        {"sibling_prefix", (dir / "Harlix/rules2/x.srs").string(), false},
        {"folder_itself", rules.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = {
            {"route", {{"rule_set", json::array({{{"type", "local"}, {"tag", "g"}, {"path", c.path}}})}}}};
        HardenedConfig h = HardenSingbox(doc.dump(), "/c", 1, "", UserRules{rules, ::geteuid()});
        EXPECT_EQ(!h.error, c.accepted) << (h.error ? *h.error : "");
    }
}

// A rules folder that is a link to a folder of the system's must not lend the engine (root) the
// files there: only the caller's own files count.
TEST(HardenSingbox, RuleSetFileMustBeTheCallersOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
    const uid_t user = 65534;
    harlix::test::TempDir dir;
    std::filesystem::create_directories(dir / "system");
    std::ofstream(dir / "system/roots.srs") << "secret";
    std::ofstream(dir / "system/theirs.srs") << "SRS....";
    ASSERT_EQ(::chown((dir / "system/theirs.srs").c_str(), user, user), 0);
    std::filesystem::create_directories(dir / "home/Harlix");
    std::filesystem::create_symlink(dir / "system", dir / "home/Harlix/rules");
    std::filesystem::path rules = dir / "home/Harlix/rules";
    struct Case {
        const char* file;
        bool accepted;
    } cases[] = {{"theirs.srs", true}, {"roots.srs", false}};
    for (const auto& c : cases) {
        json doc = {
            {"route",
             {{"rule_set",
               json::array({{{"type", "local"}, {"tag", "g"}, {"path", (rules / c.file).string()}}})}}}};
        HardenedConfig h = HardenSingbox(doc.dump(), "/c", 1, "", UserRules{rules, user});
        EXPECT_EQ(!h.error, c.accepted) << c.file << ": " << h.error.value_or("");
    }
}

// The rules folder follows the calling process's own environment, as the app computes it.
TEST(UserRulesFolder, ReadFromTheCallersEnvironment) {
    struct Case {
        std::vector<std::string> env;
        std::optional<std::string> folder;
    } cases[] = {
        {{"APPDATA=/a/roam", "XDG_DATA_HOME=/x", "HOME=/h"}, "/a/roam/Harlix/rules"},
        {{"XDG_DATA_HOME=/x/data", "HOME=/h"}, "/x/data/Harlix/rules"},
        {{"APPDATA=", "HOME=/h"}, "/h/.local/share/Harlix/rules"},
        {{"APPDATA=relative/roam", "HOME=/h"}, std::nullopt},
    };
    for (const auto& c : cases) {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> env;
            for (const auto& e : c.env) env.push_back(const_cast<char*>(e.c_str()));
            env.push_back(nullptr);
            char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
            ::execve("/bin/sleep", argv, env.data());
            ::_exit(127);
        }
        // The environment is the new program's once /proc shows its image and its environment
        // (the kernel sets the two one after the other).
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            std::string proc = "/proc/" + std::to_string(pid);
            std::ifstream environ(proc + "/environ");
            std::string first;
            std::getline(environ, first, '\0');
            if (std::filesystem::read_symlink(proc + "/exe", ec).filename() == "sleep" && first == c.env[0])
                break;
            ::usleep(1000);
        }
        PeerInfo peer;
        peer.pid = pid;
        peer.uid = ::geteuid();
        std::optional<std::filesystem::path> got = userRulesFolder(peer);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.folder) << c.env[0];
    }
}

}  // namespace
}  // namespace harlix::service
