#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace harlix::config_builder {
namespace {

using Errors = std::vector<std::pair<std::string, std::string>>;

Errors errorsOf(const ManualConfig& record) {
    Errors out;
    for (const auto& [field, key] : record.fieldErrors())
        out.emplace_back(field.toStdString(), key.toStdString());
    return out;
}

std::string show(const Errors& errors) {
    std::string out = "{";
    for (const auto& [field, key] : errors) out += " " + field + ": " + key;
    return out + " }";
}

QString ovpnFixture(const char* name) {
    return QString::fromStdString(test::fixtureText(std::string("openvpn/") + name));
}

struct Case {
    // Not an aggregate: GCC 12 warns about every field a nested designated initializer leaves out.
    Case(std::string n, ManualConfigFields f, Errors e)
        : name(std::move(n)), fields(std::move(f)), expected(std::move(e)) {}
    std::string name;
    ManualConfigFields fields;
    Errors expected;  // in the order the checks add them
};

TEST(ManualConfigChecks, ReportsEachFieldWithItsMessageKeyInCheckOrder) {
    const std::vector<Case> cases = {
        {"defaults: address, then credential", {}, {{"address", "cfgErrAddress"}, {"authId", "cfgErrAuth"}}},
        {"blank address and bad port come before the credential",
         {.address = "  ", .port = "0"},
         {{"address", "cfgErrAddress"}, {"port", "cfgErrPort"}, {"authId", "cfgErrAuth"}}},
        {"port with blanks around it passes", {.address = "a", .port = " 8080 ", .authId = "id"}, {}},
        {"port 65535 passes", {.address = "a", .port = "65535", .authId = "id"}, {}},
        {"port 65536", {.address = "a", .port = "65536", .authId = "id"}, {{"port", "cfgErrPort"}}},
        {"port 80a", {.address = "a", .port = "80a", .authId = "id"}, {{"port", "cfgErrPort"}}},
        {"empty port", {.address = "a", .port = "", .authId = "id"}, {{"port", "cfgErrPort"}}},
        {"negative port", {.address = "a", .port = "-1", .authId = "id"}, {{"port", "cfgErrPort"}}},
        {"port in Arabic-Indic digits",
         {.address = "a", .port = "٤٤٣", .authId = "id"},
         {{"port", "cfgErrPort"}}},
        {"blank credential counts as none", {.address = "a", .authId = " \t"}, {{"authId", "cfgErrAuth"}}},
        {"vmess needs its UUID", {.kind = ProtoKind::vmess, .address = "a"}, {{"authId", "cfgErrAuth"}}},
        {"trojan needs its password",
         {.kind = ProtoKind::trojan, .address = "a"},
         {{"authId", "cfgErrAuth"}}},
        {"hysteria2 needs its password",
         {.kind = ProtoKind::hysteria2, .address = "a"},
         {{"authId", "cfgErrAuth"}}},
        {"anytls needs its password",
         {.kind = ProtoKind::anytls, .address = "a"},
         {{"authId", "cfgErrAuth"}}},
        {"tuic needs UUID and password",
         {.kind = ProtoKind::tuic, .address = "a"},
         {{"authId", "cfgErrAuth"}, {"tuicPassword", "cfgErrTuicPassword"}}},
        {"tuic with both passes",
         {.kind = ProtoKind::tuic, .address = "a", .authId = "u", .tuicPassword = "p"},
         {}},
        {"shadowsocks: password, method, plugin",
         {.kind = ProtoKind::shadowsocks, .address = "a", .ssMethod = " ", .ssPlugin = "kcptun;mode=fast"},
         {{"authId", "cfgErrSsPassword"}, {"ssMethod", "cfgErrSsMethod"}, {"ssPlugin", "cfgErrSsPlugin"}}},
        {"shadowsocks obfs-local with options passes",
         {.kind = ProtoKind::shadowsocks, .address = "a", .authId = "p", .ssPlugin = "obfs-local;obfs=http"},
         {}},
        {"shadowsocks v2ray-plugin in mixed case with options passes",
         {.kind = ProtoKind::shadowsocks,
          .address = "a",
          .authId = "p",
          .ssPlugin = " V2Ray-Plugin ; tls;host=x"},
         {}},
        {"shadowsocks plugin none passes",
         {.kind = ProtoKind::shadowsocks, .address = "a", .authId = "p", .ssPlugin = "none"},
         {}},
        {"shadowsocks plugin name is only what comes before the first semicolon",
         {.kind = ProtoKind::shadowsocks, .address = "a", .authId = "p", .ssPlugin = "obfs-localx;obfs=http"},
         {{"ssPlugin", "cfgErrSsPlugin"}}},
        {"ssh with a user and a key but no password passes",
         {.kind = ProtoKind::ssh, .address = "a", .port = "22", .username = "root", .sshPrivateKey = "KEY"},
         {}},
        {"ssh with a password but no user",
         {.kind = ProtoKind::ssh, .address = "a", .port = "22", .authId = "pw"},
         {{"username", "cfgErrSshUser"}}},
        {"ssh with neither password nor key",
         {.kind = ProtoKind::ssh, .address = "a", .port = "22", .username = "root"},
         {{"authId", "cfgErrSshAuth"}}},
        {"wireguard needs both keys",
         {.kind = ProtoKind::wireguard, .address = "a", .port = "51820"},
         {{"wgPrivateKey", "cfgErrWgPrivateKey"}, {"wgPeerPublicKey", "cfgErrWgPublicKey"}}},
        {"socks needs only address and port", {.kind = ProtoKind::socks, .address = "a", .port = "1080"}, {}},
        {"http needs only address and port", {.kind = ProtoKind::http, .address = "a", .port = "3128"}, {}},
        {"hysteria needs only address and port", {.kind = ProtoKind::hysteria, .address = "a"}, {}},
        {"socks still checks its port",
         {.kind = ProtoKind::socks, .address = "a", .port = "99999"},
         {{"port", "cfgErrPort"}}},
        {"vless reality without a public key",
         {.address = "a", .authId = "id", .security = SecurityKind::reality},
         {{"publicKey", "cfgErrRealityKey"}}},
        {"vless reality with a public key passes",
         {.address = "a", .authId = "id", .security = SecurityKind::reality, .publicKey = "pbk"},
         {}},
        {"trojan in the same state passes",
         {.kind = ProtoKind::trojan, .address = "a", .authId = "id", .security = SecurityKind::reality},
         {}},
        {"dns with a port that would be bad elsewhere passes",
         {.kind = ProtoKind::dns, .address = "tls://dns.example", .port = "banana"},
         {}},
        {"dns with a bad address",
         {.kind = ProtoKind::dns, .address = "ftp://dns.example"},
         {{"address", "cfgErrDnsAddress"}}},
        {"dns naming no server",
         {.kind = ProtoKind::dns, .address = "local"},
         {{"address", "cfgErrDnsAddress"}}},
        {"dns without an address", {.kind = ProtoKind::dns, .address = " "}, {{"address", "cfgErrAddress"}}},
        {"openvpn with a blank profile, address and port never checked",
         {.kind = ProtoKind::openvpn, .port = "x", .ovpnText = " \n "},
         {{"ovpn", "openVpnBadProfile"}}},
        {"openvpn profile without a remote",
         {.kind = ProtoKind::openvpn, .address = "a", .ovpnText = "client\ndev tun\nproto udp\n"},
         {{"ovpn", "openVpnBadProfile"}}},
        {"openvpn tap profile",
         {.kind = ProtoKind::openvpn, .ovpnText = ovpnFixture("tap.ovpn")},
         {{"ovpn", "openVpnBadProfile"}}},
        {"openvpn usable profile, blank address and port",
         {.kind = ProtoKind::openvpn, .port = "", .ovpnText = ovpnFixture("userpass_tcp.ovpn")},
         {}},
    };
    for (const Case& c : cases) {
        const Errors have = errorsOf(ManualConfig(c.fields));
        EXPECT_EQ(have, c.expected) << c.name << ": " << show(have);
    }
}

TEST(ManualConfigChecks, AcceptsHopPortListsAndRangesOnlyInTheirOneForm) {
    struct Hop {
        std::string name;
        QString hopPorts;
        bool valid;
    };
    const std::vector<Hop> cases = {
        {"one port", "443", true},
        {"port and range", "443,20000-30000", true},
        {"blanks around every number, dash and comma", " 443 , 20000 - 30000 ,5000 ", true},
        {"five digits beyond the port range are not checked", "99999", true},
        {"blank spec is not checked", "   ", true},
        {"semicolon between items", "443;20000-30000", false},
        {"colon as range", "20000:30000", false},
        {"six digits", "443,200000", false},
        {"letters", "443,abc", false},
        {"empty item", "443,,444", false},
        {"trailing comma", "443,", false},
        {"open range", "20000-", false},
        {"Arabic-Indic digits", "٤٤٣", false},
    };
    for (const Hop& c : cases) {
        for (ProtoKind kind : {ProtoKind::hysteria2, ProtoKind::hysteria}) {
            const ManualConfig record({.kind = kind, .address = "a", .authId = "pw", .hopPorts = c.hopPorts});
            const Errors expected = c.valid ? Errors{} : Errors{{"hopPorts", "cfgErrHopPorts"}};
            EXPECT_EQ(errorsOf(record), expected) << c.name << " (" << nameOf(kind).toStdString() << ")";
        }
    }
    // Other kinds never look at the field.
    const ManualConfig vless({.address = "a", .authId = "id", .hopPorts = "not ports"});
    EXPECT_EQ(errorsOf(vless), Errors{});
}

TEST(ManualConfigChecks, GivesTheEnglishTextOfEveryMessageKeyAndPassesOthersThrough) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"cfgErrAddress", "Server address is required"},
        {"cfgErrDnsAddress", "Not a DNS server address"},
        {"cfgErrPort", "Port must be between 1 and 65535"},
        {"cfgErrAuth", "UUID or password is required"},
        {"cfgErrSsPassword", "Shadowsocks password is required"},
        {"cfgErrSshAuth", "SSH needs a password or a private key"},
        {"cfgErrSsMethod", "Encryption method is required"},
        {"cfgErrSsPlugin", "This plugin is not supported (only obfs-local and v2ray-plugin)"},
        {"cfgErrTuicPassword", "TUIC needs a password as well as a UUID"},
        {"cfgErrSshUser", "SSH needs a user name"},
        {"cfgErrWgPrivateKey", "Private key is required"},
        {"cfgErrWgPublicKey", "Peer public key is required"},
        {"cfgErrRealityKey", "Reality needs a public key"},
        {"cfgErrHopPorts", "Ports must look like 443 or 20000-30000"},
        {"openVpnBadProfile", "This .ovpn profile could not be read"},
        {"cfgErrJsonProtocol", "cfgErrJsonProtocol"},
        {"somethingElse", "somethingElse"},
    };
    for (const auto& [key, text] : texts)
        EXPECT_EQ(ManualConfig::_englishFor(QString::fromStdString(key)).toStdString(), text) << key;
}

TEST(ManualConfigChecks, TheWriterReportsTheFirstCheckThatFailsForEachKind) {
    struct Gate {
        Gate(std::string n, ManualConfigFields f, std::string k, std::string t)
            : name(std::move(n)), fields(std::move(f)), key(std::move(k)), text(std::move(t)) {}
        std::string name;
        ManualConfigFields fields;
        std::string key;
        std::string text;  // "ConfigFormatException(key): message"
    };
    const std::vector<Gate> cases = {
        {"shadowsocks without password",
         {.kind = ProtoKind::shadowsocks, .address = "a"},
         "cfgErrSsPassword",
         "ConfigFormatException(cfgErrSsPassword): Shadowsocks password is required"},
        {"ssh without user",
         {.kind = ProtoKind::ssh, .address = "a", .authId = "pw"},
         "cfgErrSshUser",
         "ConfigFormatException(cfgErrSshUser): SSH needs a user name"},
        {"wireguard without keys",
         {.kind = ProtoKind::wireguard, .address = "a"},
         "cfgErrWgPrivateKey",
         "ConfigFormatException(cfgErrWgPrivateKey): Private key is required"},
        {"hysteria2 with bad hop ports",
         {.kind = ProtoKind::hysteria2, .address = "a", .authId = "p", .hopPorts = "x"},
         "cfgErrHopPorts",
         "ConfigFormatException(cfgErrHopPorts): Ports must look like 443 or 20000-30000"},
        {"dns with a bad address",
         {.kind = ProtoKind::dns, .address = "tls://"},
         "cfgErrDnsAddress",
         "ConfigFormatException(cfgErrDnsAddress): Not a DNS server address"},
        {"openvpn unreadable",
         {.kind = ProtoKind::openvpn, .ovpnText = "nothing"},
         "openVpnBadProfile",
         "ConfigFormatException(openVpnBadProfile): This .ovpn profile could not be read"},
    };
    for (const Gate& c : cases) {
        try {
            (void)ManualConfig(c.fields).toShareUri();
            ADD_FAILURE() << c.name << ": written";
        } catch (const ConfigFormatException& e) {
            EXPECT_EQ(e.key().toStdString(), c.key) << c.name;
            EXPECT_EQ(e.toString().toStdString(), c.text) << c.name;
        }
    }
}

TEST(ManualConfigChecks, ReadsTheChangedProfileAfterTheOpenVpnTextChanged) {
    ManualConfig record({.kind = ProtoKind::openvpn, .ovpnText = ovpnFixture("userpass_tcp.ovpn")});
    EXPECT_EQ(errorsOf(record), Errors{});
    record.ovpnText = ovpnFixture("tap.ovpn");
    EXPECT_EQ(errorsOf(record), (Errors{{"ovpn", "openVpnBadProfile"}}));
    record.ovpnText = ovpnFixture("cert_udp.ovpn");
    EXPECT_EQ(errorsOf(record), Errors{});
}

}  // namespace
}  // namespace harlix::config_builder
