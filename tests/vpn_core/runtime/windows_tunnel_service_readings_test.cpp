/*
 * Checks the parts of the tunnel client that need neither a socket nor a running service: building
 * the start request, reading the service's replies, and deciding whether a folder counts as a
 * program folder. Each test walks a table, and the trace set in the loop names the failing row.
 * The replies are parsed from literal text, so the readers meet wrong types and missing fields
 * just as they would come off the wire.
 */
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace harlix {
namespace {

// Optional fields appear only when they are given, and an empty string counts as given. The keys
// are compared in sequence, so the request also has to keep the order in which they were added.
TEST(TunnelServiceRequests, StartRequestKeys) {
    struct Case {
        const char* name;
        std::optional<QString> mgmtPassword;
        std::optional<QString> secret;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, {"op", "engine", "config", "clientPid"}},
        {"both",
         QString("pw"),
         QString("s"),
         {"op", "engine", "config", "mgmtPassword", "secret", "clientPid"}},
        {"empty secret is still sent",
         std::nullopt,
         QString(""),
         {"op", "engine", "config", "secret", "clientPid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = WindowsTunnelService::startRequest("{}", "singbox", c.mgmtPassword, c.secret, 42);
        std::vector<std::string> keys;
        for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, c.keys);
        // The configuration travels as base64: the two bytes of "{}" become "e30=".
        EXPECT_EQ(r["config"], "e30=");
        EXPECT_EQ(r["clientPid"], 42);
    }
}

// Only the JSON value true means ok; the number 1 does not. A port that is text or does not fit an
// int, such as 99999999999, is dropped without turning success into failure. An error beside ok is
// ignored, and a refusal without a code gets errCoreLaunchFailed.
TEST(TunnelServiceReadings, StartAndStopReplies) {
    struct Case {
        const char* name;
        // Unset stands for a service that gave no answer, which is different from an answer that
        // refuses.
        std::optional<std::string> reply;
        ServiceReply expected;
    };
    const Case cases[] = {
        {"no reply", std::nullopt, ServiceReply::noReply()},
        {"ok with port",
         R"({"ok":true,"port":19090,"running":true,"engine":"singbox"})",
         {true, 19090, std::nullopt, std::nullopt}},
        {"ok without port",
         R"({"ok":true,"running":false})",
         {true, std::nullopt, std::nullopt, std::nullopt}},
        {"ok with an error is still ok",
         R"({"ok":true,"error":"x"})",
         {true, std::nullopt, std::nullopt, std::nullopt}},
        {"port of the wrong type",
         R"({"ok":true,"port":"19090"})",
         {true, std::nullopt, std::nullopt, std::nullopt}},
        {"port beyond int", R"({"ok":true,"port":1e300})", {true, std::nullopt, std::nullopt, std::nullopt}},
        {"port beyond int, integer",
         R"({"ok":true,"port":99999999999})",
         {true, std::nullopt, std::nullopt, std::nullopt}},
        {"refusal with code and detail",
         R"({"ok":false,"error":"openVpnBadProfile","detail":"no remote"})",
         {false, std::nullopt, QString("openVpnBadProfile"), QString("no remote")}},
        {"refusal without a code",
         R"({"ok":false})",
         {false, std::nullopt, QString("errCoreLaunchFailed"), std::nullopt}},
        {"ok not a boolean",
         R"({"ok":1,"error":"errTunAdapterFailed"})",
         {false, std::nullopt, QString("errTunAdapterFailed"), std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Json> reply;
        if (c.reply) reply = Json::parse(*c.reply);
        EXPECT_EQ(ServiceReply::fromReply(reply), c.expected);
    }
    // Silence has its own code, so callers can tell an unreachable service from one that refused
    // without giving a reason.
    EXPECT_EQ(ServiceReply::noReply().error, QString("errServiceUnavailable"));
}

// A reply that is not ok gives no status even if it says running, and a missing log reads as empty
// text.
TEST(TunnelServiceReadings, StatusReplies) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<ServiceStatus> expected;
    };
    const Case cases[] = {
        {"running with log", R"({"ok":true,"running":true,"engine":"singbox","log":"a\nb"})",
         ServiceStatus{true, "a\nb"}},
        {"ended", R"({"ok":true,"running":false,"engine":"singbox","exitCode":1})", ServiceStatus{false, ""}},
        {"not ok", R"({"ok":false,"error":"errCoreLaunchFailed","running":true})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ServiceStatus::fromReply(Json::parse(c.reply)), c.expected);
    }
    EXPECT_FALSE(ServiceStatus::fromReply(std::nullopt).has_value());
}

// Paths are compared without regard to letter case or slash direction, but only by whole folder
// names, so "Program Files Extra" is not inside "Program Files". /opt and /usr count only while
// the variables are unset: once ProgramFiles points to /srv/apps, /opt/harlix is outside.
TEST(TunnelServiceFolders, IsProgramFiles) {
    struct Case {
        const char* name;
        QString folder;
        std::vector<std::pair<QString, QString>> env;
        bool expected;
    };
    const Case cases[] = {
        {"inside ProgramFiles", "C:\\Program Files\\Harlix", {{"ProgramFiles", "C:\\Program Files"}}, true},
        {"other letter case and slashes",
         "c:/PROGRAM FILES/harlix",
         {{"ProgramFiles", "C:\\Program Files"}},
         true},
        {"the folder itself", "C:\\Program Files", {{"ProgramFiles", "C:\\Program Files"}}, true},
        {"a sibling with the same beginning",
         "C:\\Program Files Extra\\Harlix",
         {{"ProgramFiles", "C:\\Program Files"}},
         false},
        {"ProgramW6432", "D:\\Apps\\Harlix", {{"ProgramFiles", "C:\\x"}, {"ProgramW6432", "D:\\Apps"}}, true},
        {"upper-case name", "D:\\Apps\\Harlix", {{"PROGRAMFILES(X86)", "D:\\Apps"}}, true},
        {"empty value", "D:\\Apps\\Harlix", {{"ProgramFiles", ""}}, false},
        {"ProgramFiles set on Linux", "/srv/apps/harlix", {{"ProgramFiles", "/srv/apps"}}, true},
        {"set elsewhere, so /opt is not it", "/opt/harlix", {{"ProgramFiles", "/srv/apps"}}, false},
        {"unset: /opt", "/opt/harlix", {}, true},
        {"unset: /usr", "/usr/lib/harlix", {}, true},
        {"unset: a home folder", "/home/user/Harlix", {}, false},
        {"unset: /optional is not /opt", "/optional/harlix", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled from the row alone. On Linux, QProcessEnvironment tells letter case apart, so the
        // row with the upper-case name shows that the lookup itself copes with either spelling.
        QProcessEnvironment env;
        for (const auto& [k, v] : c.env) env.insert(k, v);
        EXPECT_EQ(WindowsTunnelService::isProgramFiles(c.folder, env), c.expected);
    }
}

}  // namespace
}  // namespace harlix
