// harlix-inspect build, run as the program it is: text on standard input, the document on
// standard output, refusals on standard error with exit code 1.
#include "data/models/json.h"
#include "support/nginx_server.h"
#include "support/test_paths.h"
#include "vpn_core/build/singbox_builder_env.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>

using namespace harlix;
using namespace harlix::test;

namespace {

// A run that could not be started or did not end in time keeps code -1, which matches neither the
// 0 nor the 1 a case expects, so it can't pass for a refusal.
struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the tool once and waits for it to end. "build" is put in front of the arguments, so callers
// pass only the variant and, where wanted, the path of an options file.
ToolRun inspect(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(QString::fromStdString((binaryDir() / "bin" / "harlix-inspect").string()),
            QStringList{QStringLiteral("build")} + args);
    ToolRun r;
    if (!p.waitForStarted(10000)) return r;
    p.write(input);
    // Ends the tool's standard input once the pending bytes are written. A tool that reads up to
    // the end of its input would otherwise wait until the limit below.
    p.closeWriteChannel();
    // On a timeout the output is dropped and code stays -1. QProcess kills a process that is still
    // running when it is destroyed.
    if (!p.waitForFinished(30000)) return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The part after # is the entry's name. Only the DNS entry's name, Resolver, is looked for in a
// test; the generated outbounds are checked under tags such as node_0.
const char kVless[] =
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vless.example.com:443?security=tls&sni=vless.example.com"
    "&type=ws&path=%2Fws&host=cdn.example.com#First";
const char kTrojan[] = "trojan://secret@trojan.example.com:443?sni=trojan.example.com#Second";
const char kDns[] = "dns://dns.example.com:853?type=tls#Resolver";
const char kOvpn[] =
    "client\ndev tun\nproto udp\nremote vpn.example.com 1194\n<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n"
    "-----END CERTIFICATE-----\n</ca>\n";

// One run of the tool and the single thing checked about it. The meaning of expected depends on
// code: JSON text to compare with for 0, a piece of the error message for 1. The pointer is null
// for refusals because nothing is looked up then.
struct Case {
    const char* name;
    const char* variant;
    std::string input;
    const char* options;  // contents of OPTIONS.json, nullptr for none
    int code;
    const char* pointer;   // JSON pointer into the printed document (exit 0) ...
    const char* expected;  // ... and its value as JSON text; for exit 1 a text standard error holds
};

// Array positions in the pointers follow the order of the input. With the VLESS and Trojan links
// both given to probe, the second profile has index 1, so its rule pairs u1 with out_1. When a DNS
// entry comes first in best, it takes no number and the Trojan profile becomes node_0.
const Case kCases[] = {
    {"full takes the first profile", "full", std::string(kVless) + "\n" + kTrojan, nullptr, 0,
     "/outbounds/0/type", R"("vless")"},
    {"options by field name, enumerations by member name", "full", kVless,
     R"({"split":{"mode":"include","packages":["org.example.app"]},"mtu":1400,"routingMode":"global",
         "enableMux":true,"muxProtocol":"smux","localDns":"192.0.2.53"})",
     0, "/inbounds/0/include_package", R"(["org.example.app"])"},
    {"missing options keep their defaults", "full", kVless, R"({"enableMux":true})", 0, "/dns/servers/1",
     R"({"tag":"local-dns","type":"local"})"},
    {"best puts every profile into the group", "best", std::string(kVless) + "\n" + kTrojan, nullptr, 0,
     "/outbounds/2/outbounds", R"(["node_0","node_1"])"},
    {"best leaves a DNS entry out and says so", "best", std::string(kDns) + "\n" + kTrojan, nullptr, 0,
     "/outbounds/0/tag", R"("node_0")"},
    {"dns-only", "dns-only", kDns, nullptr, 0, "/dns/servers/0/server", R"("dns.example.com")"},
    {"probe gives every profile its user", "probe", std::string(kVless) + "\n" + kTrojan, nullptr, 0,
     "/route/rules/1", R"({"auth_user":["u1"],"outbound":"out_1"})"},
    {"proxy-mode swaps the TUN for the local proxy", "proxy-mode", kVless, R"({"enableFakedns":true})", 0,
     "/inbounds/0/tag", R"("mixed-in")"},
    {"OpenVPN cannot be built", "full", kOvpn, nullptr, 1, nullptr,
     "OpenVPN profiles have no sing-box config"},
    {"dns-only needs a DNS entry", "dns-only", kVless, nullptr, 1, nullptr, "not a DNS entry"},
    {"a group of nothing but a DNS entry", "best", kDns, nullptr, 1, nullptr, "no member"},
    {"nothing readable on standard input", "full", "no profile here", nullptr, 1, nullptr, "no profile"},
    {"unknown variant", "fastest", kVless, nullptr, 1, nullptr, "unknown variant"},
    {"unknown enumeration member", "full", kVless, R"({"routingMode":"smarter"})", 1, nullptr, "routingMode"},
    {"misspelt option", "full", kVless, R"({"ipV6":true})", 1, nullptr, "unknown option ipV6"},
    {"option of the wrong type", "full", kVless, R"({"mtu":"1400"})", 1, nullptr, "mtu must be an integer"},
    {"options that are not JSON", "full", kVless, "{", 1, nullptr, "is not JSON"},
};

TEST(InspectBuild, Variants) {
    TempDir dir("harlix-inspect-build");
    for (const Case& c : kCases) {
        QStringList args = {QString::fromLatin1(c.variant)};
        if (c.options) {
            const auto path = dir / "options.json";
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the tool starts. Each case with options truncates the same file, and nothing
            // of the case before remains.
            std::ofstream(path) << c.options;
            args << QString::fromStdString(path.string());
        }
        const ToolRun r = inspect(args, QByteArray::fromStdString(c.input));
        // An unexpected exit code ends the whole table, not just this case, because the output
        // can't be judged any further.
        ASSERT_EQ(r.code, c.code) << c.name << "\n" << r.err;
        if (c.code != 0) {
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << ": " << r.err;
            // A refusal must leave standard output empty, so that a caller who redirects it never
            // gets half a document.
            EXPECT_TRUE(r.out.empty()) << c.name;
            continue;
        }
        const auto doc = parseJson(QByteArray::fromStdString(r.out));
        ASSERT_TRUE(doc) << c.name;
        const Json::json_pointer at(c.pointer);
        // Checked first because at() throws on a path that does not exist, which would hide the
        // name of the case.
        ASSERT_TRUE(doc->contains(at)) << c.name << ": no " << c.pointer;
        // Both sides are printed by the same serializer, so spacing in the expected text does not
        // matter.
        EXPECT_EQ(doc->at(at).dump(), Json::parse(c.expected).dump()) << c.name;
    }
}

// Leaving an entry out is not an error: the exit code stays 0 and the note on standard error gives
// the entry's name and type.
TEST(InspectBuild, SaysWhichEntriesAGroupLeftOut) {
    const ToolRun r = inspect({QStringLiteral("best")}, QByteArray(kDns) + "\n" + kTrojan);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("Resolver (ProxyType.dns)"), std::string::npos) << r.err;
}

// A smart-routing build asks the rule-set cache for a refresh; the tool has no event loop to run
// one, so it must neither start a download nor leave a partial file in the rules folder.
TEST(InspectBuild, SmartRoutingLeavesTheRulesFolderAlone) {
    TempDir dir("harlix-inspect-smart");
    const auto builtin = dir / "builtin.json";
    // The rules origin is a loopback port picked as free, so an attempted download would stay on
    // this machine.
    std::ofstream(builtin) << R"({"rulesOrigin":"https://127.0.0.2:)" << freePort("127.0.0.2") << "\"}\n";
    const auto options = dir / "options.json";
    std::ofstream(options) << R"({"routingMode":"smart"})";
    // The child process inherits this environment, so both variables must stay set until inspect
    // returns.
    ScopedEnv builtinEnv("HARLIX_BUILTIN", builtin.string());
    ScopedEnv appData("APPDATA", (dir / "appdata").string());

    const ToolRun r = inspect({QStringLiteral("full"), QString::fromStdString(options.string())}, kTrojan);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto doc = parseJson(QByteArray::fromStdString(r.out));
    ASSERT_TRUE(doc);
    // Ties the test to the order of the route rules and to the number of suffixes in the fourth
    // one. A change to either in the builder has to be repeated here.
    EXPECT_EQ(doc->at(Json::json_pointer("/route/rules/3/domain_suffix")).size(), 12u) << r.out;
    // Qt starts warnings about timers and threads with "QObject::", so this catches work that was
    // begun without an event loop.
    EXPECT_EQ(r.err.find("QObject"), std::string::npos) << r.err;
    // A rules folder that was never created passes as well as an empty one. Each entry found is
    // reported on its own, so a failure lists them all.
    const auto rules = dir / "appdata" / "Harlix" / "rules";
    if (std::filesystem::exists(rules))
        for (const auto& entry : std::filesystem::directory_iterator(rules))
            ADD_FAILURE() << "left behind: " << entry.path();
}

}  // namespace
