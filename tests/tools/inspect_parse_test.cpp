#include "data/models/json.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace harlix {
namespace {

// Runs "harlix-inspect <command>" on the input and gives its standard output.
std::string inspect(const char* command, const std::string& input, int* exitCode) {
    test::TempDir dir("inspect-parse");
    const auto in = dir / "in.txt";
    const auto out = dir / "out.json";
    std::ofstream(in, std::ios::binary) << input;
    const std::string line = (test::binaryDir() / "bin" / "harlix-inspect").string() + " " + command +
                             " < '" + in.string() + "' > '" + out.string() + "'";
    const int status = std::system(line.c_str());
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream text;
    text << std::ifstream(out, std::ios::binary).rdbuf();
    return text.str();
}

std::string inspectParse(const std::string& input, int* exitCode) {
    return inspect("parse", input, exitCode);
}

TEST(InspectParse, PrintsEveryFieldInRecordOrderWithTheKeys) {
    int code = 0;
    const std::string text = inspectParse(
        "\xEF\xBB\xBFvless://id@VPN.example.com:443?type=ws&security=tls&alpn=h2,h3#One\n"
        "this line is not a link\n"
        "socks5://u:p@198.51.100.30:1080\n",
        &code);
    ASSERT_EQ(code, 0);
    const Json doc = Json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_array()) << text;
    ASSERT_EQ(doc.size(), 2u);

    const Json& vless = doc[0];
    std::vector<std::string> keys;
    for (auto it = vless.begin(); it != vless.end(); ++it) keys.push_back(it.key());
    ASSERT_EQ(keys.size(), 70u);
    const std::vector<std::pair<std::size_t, std::string>> anchors = {
        {0, "type"},     {1, "tag"},        {3, "port"},         {11, "network"},          {18, "alpn"},
        {43, "headers"}, {57, "awgParams"}, {64, "rawOutbound"}, {65, "supportOutbounds"}, {66, "raw"},
        {67, "hasName"}, {68, "connKey"},   {69, "serverKey"},
    };
    for (const auto& [index, name] : anchors) EXPECT_EQ(keys[index], name) << index;

    EXPECT_EQ(vless["type"], "vless");
    EXPECT_EQ(vless["tag"], "One");
    EXPECT_EQ(vless["server"], "vpn.example.com");
    EXPECT_EQ(vless["port"], 443);
    EXPECT_EQ(vless["alpn"], Json::array({"h2", "h3"}));
    EXPECT_TRUE(vless["password"].is_null());
    EXPECT_TRUE(vless["upMbps"].is_null());
    EXPECT_EQ(vless["headers"], Json::object());
    EXPECT_EQ(vless["connKey"], "vless://id@vpn.example.com:443?alpn=h2,h3&security=tls&type=ws");
    EXPECT_EQ(vless["serverKey"], "vless://vpn.example.com:443");

    EXPECT_EQ(doc[1]["type"], "socks");
    EXPECT_EQ(doc[1]["serverKey"], "socks://198.51.100.30:1080");
}

TEST(InspectParse, PrintsAnEmptyListForNothingReadable) {
    int code = 0;
    const Json doc = Json::parse(inspectParse("nothing here\n", &code), nullptr, false);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(doc, Json::array());
}

const char kProfile[] =
    "client\n"
    "dev tun\n"
    "proto tcp\n"
    "remote 203.0.113.70 443\n"
    "remote [2001:db8::70] 1194 udp\n"
    "cipher AES-256-GCM\n"
    "<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n"
    "<auth-user-pass>\nalice\nsecret-password\n</auth-user-pass>\n";

TEST(InspectOvpn, PrintsTheProfileFieldsButNoSecrets) {
    int code = 0;
    const std::string text = inspect("ovpn", kProfile, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(text.find("secret-password"), std::string::npos) << text;
    const Json doc = Json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text;
    EXPECT_EQ(doc["looksLikeOvpn"], true);
    EXPECT_EQ(doc["remotes"], Json::parse(R"([{"host":"203.0.113.70","port":443,"proto":"tcp"},
                                               {"host":"2001:db8::70","port":1194,"proto":"udp"}])"));
    EXPECT_EQ(doc["needsAuth"], true);
    EXPECT_EQ(doc["inlineUser"], "alice");
    EXPECT_EQ(doc["hasInlinePassword"], true);
    EXPECT_EQ(doc["ca"], true);
    EXPECT_EQ(doc["cipher"], "AES-256-GCM");
    EXPECT_TRUE(doc["validationError"].is_null());
    EXPECT_EQ(doc["entry"]["type"], "openvpn");
    EXPECT_EQ(doc["entry"]["server"], "203.0.113.70");
    EXPECT_EQ(doc["entry"]["port"], 443);
}

TEST(InspectOvpn, ReadsAShareLinkAndNamesWhatIsWrong) {
    const struct {
        std::string input;
        Json validationError;
    } cases[] = {
        {"ovpn://" +
             std::string(QByteArray("client\ndev tap\nremote 198.51.100.9\n")
                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                             .constData()) +
             "#Office",
         "TAP mode (`dev tap`) is not supported: only routed `dev tun` profiles run on mobile OpenVPN cores"},
        {"client\nremote 198.51.100.9\n<ca>\nx\n</ca>\n",
         "nothing to authenticate with: no inline `<cert>`/`<key>`, no `pkcs12` and no `auth-user-pass`"},
        {"[Interface]\n[Peer]\n", nullptr},
    };
    for (const auto& c : cases) {
        int code = 0;
        const Json doc = Json::parse(inspect("ovpn", c.input, &code), nullptr, false);
        EXPECT_EQ(code, 0) << c.input;
        EXPECT_EQ(doc["validationError"], c.validationError) << c.input;
    }
}

}  // namespace
}  // namespace harlix
