/*
 * Feeds links, conf texts and JSON documents to the edit command of harlix-inspect and checks the
 * text it prints and its exit code. The changes asked for with --set and --awg are applied to the
 * configuration read from the input, or to a blank one with --blank, and the result is written as
 * a link, as JSON, as a full record or as a list of field errors. Each run stands alone, so the
 * tests share no state and can go in whatever order.
 */
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix {
namespace {

// Leaves the exit code to the caller, since several tests expect a failing run.
test::RunResult edit(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {(test::binaryDir() / "bin" / "harlix-inspect").string(), "edit"});
    return test::runProgram(args, input);
}

// Reports output that is not JSON together with the error text, then still returns the discarded
// value, so the caller's own checks run on it.
Json jsonOf(const test::RunResult& r) {
    Json doc = Json::parse(r.output, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << r.output << r.errors;
    return doc;
}

// Known keys in the writer's order (it puts them in that order); an unknown key after them.
const char kVless[] =
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example.com:443?encryption=none&security=tls&type=ws&"
    "path=%2Fws%3Fed%3D2048&host=vpn.example.com&sni=vpn.example.com&fp=chrome&ED=2048#Edge%201";

TEST(InspectEdit, RenamingAPastedLinkChangesOnlyItsName) {
    const test::RunResult r = edit({"to-link", "--set", "remark=Büro 2"}, std::string(kVless) + "\n");
    ASSERT_EQ(r.code, 0) << r.output << r.errors;
    const std::string source = kVless;
    // Compares bytes: everything before the # must be the pasted text itself. In the new name ü
    // becomes its two UTF-8 bytes, %C3%BC, and the blank becomes %20.
    EXPECT_EQ(r.output, source.substr(0, source.find('#')) + "#B%C3%BCro%202\n");
}

TEST(InspectEdit, ChangesAnAmneziaParameterOfAConfTextInItsPlaceAndSpelling) {
    const std::string conf = test::fixtureText("wireguard/amneziawg.conf");
    // Parameter names match without regard to case: JC changes the line spelt Jc where it stands,
    // and i1 is written as I1 at the end of the [Interface] section. An empty value, as in s2=,
    // asks for the parameter to be absent.
    const test::RunResult r =
        edit({"to-link", "--awg", "JC=5", "--awg", "s2=", "--awg", "i1=<b 0x01>"}, conf);
    ASSERT_EQ(r.code, 0) << r.output << r.errors;
    EXPECT_NE(
        r.output.find("DNS = 1.1.1.1, 1.0.0.1\nJc = 5\nJmin = 40\nJmax = 70\nS1 = 52\nH1 = 1063471385\n"),
        std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("H4 = 1346416390\nI1 = <b 0x01>\n\n[Peer]\n"), std::string::npos) << r.output;
    // Searches for the bare name, so an emptied line such as "S2 = " would fail as well.
    EXPECT_EQ(r.output.find("S2"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Endpoint = [2001:db8::10]:32100\n"), std::string::npos) << r.output;

    const Json read = jsonOf(edit({"read", "--awg", "JC=5"}, conf));
    // The same change seen twice: awgParams uses lower-case names, while wgIniExtra in the record
    // keeps the file's spelling, Jc.
    EXPECT_EQ(read["awgParams"]["jc"], "5");
    EXPECT_EQ(read["record"]["wgIniExtra"]["Jc"], "5");
    EXPECT_EQ(read["record"]["wgFormat"], "ini");
}

TEST(InspectEdit, TheJsonFormAppliesBackToTheSameLink) {
    const std::vector<std::string> links = {
        kVless,
        "hy2://letmein@hy.example.com:443,20000-30000?sni=hy.example.com&insecure=1&obfs=salamander&"
        "obfs-password=obfspw&hop_interval=30s&x-extra=1#HY",
        "socks5://Ym9iOnA6dw@198.51.100.9:1080#Proxy",
        "tuic://"
        "2DD61D93-75D8-4DA4-AC0E-6AECE7EAC365:pa%3Ass@tuic.example.com:443?sni=tuic.example.com&alpn=h3&"
        "congestion=bbr&udp_relay_mode=native#tuic.example.com",
    };
    for (const std::string& link : links) {
        // The reference is what to-link writes for the unedited link, not the pasted text, so a
        // different parameter order or encoding chosen by the writer does not count as a loss on
        // the way through JSON.
        const test::RunResult first = edit({"to-link"}, link);
        ASSERT_EQ(first.code, 0) << link << first.errors;
        const test::RunResult json = edit({"to-json"}, link);
        ASSERT_EQ(json.code, 0) << link << json.errors;
        EXPECT_NE(json.output.find("\n  \"protocol\": "), std::string::npos) << "two-blank indentation";
        // to-link takes the JSON form as input just as it takes a link.
        const test::RunResult back = edit({"to-link"}, json.output);
        EXPECT_EQ(back.code, 0) << back.output;
        EXPECT_EQ(back.output, first.output) << json.output;
    }
}

TEST(InspectEdit, ValidatesFieldByFieldInCheckOrder) {
    // Field errors are a normal result: they are printed and the exit code stays 0. The text is
    // compared whole, so address has to come before authId.
    const test::RunResult blank = edit({"validate", "--blank"});
    EXPECT_EQ(blank.code, 0);
    EXPECT_EQ(blank.output, "{\n  \"address\": \"cfgErrAddress\",\n  \"authId\": \"cfgErrAuth\"\n}\n");

    // The port is 8 followed by the letter o, so it is no number. The authId error depends on the
    // kind: cfgErrSsPassword for shadowsocks, cfgErrAuth for the blank record above.
    const test::RunResult ss = edit({"validate", "--blank", "--set", "kind=shadowsocks", "--set",
                                     "address=ss.example", "--set", "port=8o", "--set", "ssPlugin=kcptun"});
    EXPECT_EQ(
        jsonOf(ss),
        Json::parse(R"({"port":"cfgErrPort","authId":"cfgErrSsPassword","ssPlugin":"cfgErrSsPlugin"})"));

    const test::RunResult valid = edit({"validate"}, kVless);
    EXPECT_EQ(valid.output, "{}\n");
}

TEST(InspectEdit, ReadsEveryFieldInSlotOrderWithEnumerationsByName) {
    const test::RunResult r = edit({"read", "--set", "allowInsecure=true", "--set", "transport=httpUpgrade",
                                    "--set", R"(vmessExtra={"xudp":true,"n":1})"},
                                   kVless);
    ASSERT_EQ(r.code, 0) << r.errors;
    const Json doc = jsonOf(r);
    const Json& record = doc["record"];
    std::vector<std::string> names;
    for (auto it = record.begin(); it != record.end(); ++it) names.push_back(it.key());
    // Fatal because fixed positions are read below. A field inserted before security moves it from
    // 16 and wgFormat from 45, so a new field means changing these numbers along with the count.
    ASSERT_EQ(names.size(), 60u);
    EXPECT_EQ(names.front(), "kind");
    EXPECT_EQ(names[16], "security");
    EXPECT_EQ(names[45], "wgFormat");
    EXPECT_EQ(names.back(), "paramAliases");
    EXPECT_EQ(record["kind"], "vless");
    EXPECT_EQ(record["transport"], "httpUpgrade");
    EXPECT_EQ(record["security"], "tls");
    EXPECT_EQ(record["allowInsecure"], true);
    EXPECT_EQ(record["hopInAuthority"], false);
    // The path is stored decoded: %2Fws%3Fed%3D2048 in the link becomes /ws?ed=2048.
    EXPECT_EQ(record["wsPath"], "/ws?ed=2048");
    // The upper-case ED is not a known parameter, so it is kept with its case, and its value stays
    // a string.
    EXPECT_EQ(record["extra"], Json::parse(R"({"ED":"2048"})"));
    EXPECT_EQ(record["vmessExtra"], Json::parse(R"({"xudp":true,"n":1})"));
    EXPECT_EQ(doc["awgParams"], Json::object());
}

TEST(InspectEdit, ExitsWithTheCodeOfWhatWentWrong) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string output;  // exact standard output, "" when not checked
    };
    // Code 3 means the input could not be read, 1 that the configuration was understood but
    // refused, and 2 that the command line was wrong. So port=0 passes as an argument and fails in
    // the writer with 1, while kind=VLESS is already refused with 2, as enumeration names are
    // case-sensitive.
    const std::vector<Case> cases = {
        {"text the editor cannot read",
         {"to-link"},
         "not a configuration",
         3,
         "{\n  \"unreadable\": true\n}\n"},
        {"a JSON document that is no object", {"to-json"}, "  [1, 2]", 3, "{\n  \"unreadable\": true\n}\n"},
        {"a broken JSON document", {"to-json"}, "{\"protocol\": ", 3, ""},
        {"unknown protocol in the JSON form",
         {"to-json"},
         R"({"protocol":"V2Ray"})",
         1,
         "{\n  \"key\": \"cfgErrJsonProtocol\",\n  \"message\": \"Unknown protocol \\\"v2ray\\\"\",\n"
         "  \"text\": \"ConfigFormatException(cfgErrJsonProtocol): Unknown protocol \\\"v2ray\\\"\"\n}\n"},
        {"the writer refuses the record",
         {"to-link", "--set", "port=0"},
         kVless,
         1,
         "{\n  \"key\": \"cfgErrPort\",\n  \"message\": \"Port must be between 1 and 65535\",\n"
         "  \"text\": \"ConfigFormatException(cfgErrPort): Port must be between 1 and 65535\"\n}\n"},
        {"no action", {}, "", 2, ""},
        {"unknown action", {"to-qr", "--blank"}, "", 2, ""},
        {"unknown field", {"read", "--blank", "--set", "uuid=x"}, "", 2, ""},
        {"a change without a value", {"read", "--blank", "--set", "remark"}, "", 2, ""},
        {"a flag that is neither true nor false",
         {"read", "--blank", "--set", "allowInsecure=yes"},
         "",
         2,
         ""},
        {"an enumeration by another name", {"read", "--blank", "--set", "kind=VLESS"}, "", 2, ""},
        {"a map that is no JSON object", {"read", "--blank", "--set", "extra=[1]"}, "", 2, ""},
    };
    for (const Case& c : cases) {
        const test::RunResult r = edit(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.output << r.errors;
        if (!c.output.empty()) {
            EXPECT_EQ(r.output, c.output) << c.name;
        }
    }
}

}  // namespace
}  // namespace harlix
