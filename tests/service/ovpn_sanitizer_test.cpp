#include "service/ovpn_sanitizer.h"

#include <gtest/gtest.h>

#include <string>

namespace harlix::service {
namespace {

struct OvpnCase {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const OvpnCase& c, std::ostream* os) { *os << c.name; }

class Sanitize : public ::testing::TestWithParam<OvpnCase> {};

TEST_P(Sanitize, DropsWhatOpenVpnWouldRunOrOpen) { EXPECT_EQ(SanitizeOvpn(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Profiles, Sanitize,
    ::testing::Values(
        OvpnCase{"capital_up_with_blanks", "remote a 1\n   Up /bin/x\nverb 3\n", "remote a 1\nverb 3\n"},
        OvpnCase{"management_any_case", "MANAGEMENT 1.2.3.4 5\nmanagement-hold\nmanagementx\nnobind\n",
                 "nobind\n"},
        OvpnCase{"comments_copied", "# up /bin/x\n; plugin x\n", "# up /bin/x\n; plugin x\n"},
        OvpnCase{"inline_block_whole", "<ca>\nup /bin/x\n</ca>\nup /bin/y\nverb 1\n",
                 "<ca>\nup /bin/x\n</ca>\nverb 1\n"},
        OvpnCase{"block_closing_case", "<CA>\nx\n</CA>\nup z\n<Key>\ny\n</key>\nup q\n",
                 "<CA>\nx\n</CA>\n<Key>\ny\n</key>\n"},
        OvpnCase{"bom_and_crlf", "\xEF\xBB\xBFremote a 1\r\nverb 3\r\r\n", "remote a 1\nverb 3\n"},
        OvpnCase{"leading_blanks_kept", "  remote a 1\n", "  remote a 1\n"},
        OvpnCase{"stray_closing_tag", "</ca>\nremote a\n", "</ca>\nremote a\n"},
        OvpnCase{
            "every_listed_directive",
            "script-security 2\ndown x\ndown-pre\nup-restart\nroute-up x\nroute-pre-down x\nipchange x\n"
            "tls-verify x\nauth-user-pass-verify x via-file\nclient-connect x\nclient-disconnect x\n"
            "client-crresponse x\nlearn-address x\nplugin x.so\niproute /x\nlog /x\nlog-append /x\nstatus "
            "/x\n"
            "write-pid /x\nwritepid /x\ntls-export-cert /x\nifconfig-pool-persist /x\nauth-user-pass /x\n"
            "http-proxy-user-pass /x\naskpass /x\ndaemon\nservice x\nconfig /x\nreplay-persist /x\n"
            "tmp-dir /x\ncd /x\nchroot /x\nengine /x.so\nproviders legacy /x\npkcs11-providers /x.so\nkeep\n",
            "keep\n"},
        OvpnCase{
            "key_files_dropped_inline_kept",
            "ca /etc/ssl/ca.pem\ncert c\nkey k\ntls-auth ta.key 1\ntls-crypt t\ntls-crypt-v2 t\npkcs12 p\n"
            "secret s\ncrl-verify c dir\ndh dh.pem\nextra-certs e\ncapath /d\ndh none\nkey-direction 1\n"
            "<tls-auth>\nk\n</tls-auth>\n",
            "dh none\nkey-direction 1\n<tls-auth>\nk\n</tls-auth>\n"},
        OvpnCase{"proxy_auth_files_dropped",
                 "http-proxy 192.0.2.1 3128 /etc/shadow basic\nhttp-proxy 192.0.2.1 3128 auto ntlm\n"
                 "socks-proxy 192.0.2.1 1080 /root/auth\nsocks-proxy 192.0.2.1 1080\n",
                 "http-proxy \"192.0.2.1\" \"3128\"\nhttp-proxy 192.0.2.1 3128 auto ntlm\n"
                 "socks-proxy \"192.0.2.1\" \"1080\"\nsocks-proxy 192.0.2.1 1080\n"},
        OvpnCase{"connection_block_filtered",
                 "<connection>\nremote a 1 tcp\nup /bin/x\nhttp-proxy p 8080 /auth\n</connection>\nup y\n",
                 "<connection>\nremote a 1 tcp\nhttp-proxy \"p\" \"8080\"\n</connection>\n"},
        // OpenVPN reads these spellings as the directive itself; each must go.
        OvpnCase{"double_dash_name", "--up /bin/x\n--management 127.0.0.1 1\nverb 3\n", "verb 3\n"},
        OvpnCase{"quoted_name", "\"up\" /bin/x\n'plugin' /x.so\nverb 3\n", "verb 3\n"},
        OvpnCase{"escaped_name", "u\\p /bin/x\nverb 3\n", "verb 3\n"},
        OvpnCase{"carriage_return_separator", "up\r/bin/x\nverb 3\n", "verb 3\n"},
        OvpnCase{"vertical_tab_separator", "log\v/etc/passwd\nverb 3\n", "verb 3\n"},
        OvpnCase{"block_ends_at_prefix", "<ca>\n  </ca> trailing\nup /bin/x\n</ca>\nverb 3\n",
                 "<ca>\n  </ca> trailing\n</ca>\nverb 3\n"},
        OvpnCase{"opener_with_blank_is_not_a_block", "<ca x>\nplugin /x.so\nverb 3\n", "<ca x>\nverb 3\n"},
        OvpnCase{"nul_byte_line", std::string("up\0 x\nverb 3\n", 13), "verb 3\n"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(SanitizeOvpn, DropsLinesLongerThanOpenVpnReadsAsOne) {
    // OpenVPN splits such a line, so its tail "</ca>" would end the block early and the plugin line
    // would be read as a directive. Without the long line OpenVPN reads the block as we do.
    std::string hidden = "<ca>\n" + std::string(255, 'A') + "</ca>\nplugin /tmp/x.so\n</ca>\nverb 3\n";
    EXPECT_EQ(SanitizeOvpn(hidden), "<ca>\nplugin /tmp/x.so\n</ca>\nverb 3\n");
    std::string comment = "#" + std::string(300, 'a') + "\nverb 3\n";
    EXPECT_EQ(SanitizeOvpn(comment), "verb 3\n");
    std::string fits = std::string(254, 'b');
    EXPECT_EQ(SanitizeOvpn(fits + "\n"), fits + "\n");
}

TEST(OvpnHasRemote, NeedsARemoteLineWithAnArgument) {
    struct Case {
        const char* profile;
        bool has;
    } cases[] = {
        {"remote 192.0.2.1 1194\n", true},
        {"REMOTE\t192.0.2.1\n", true},
        {"remote\n", false},
        {"remote   \n", false},
        {"remotes x\n", false},
        {"<connection>\n  remote 192.0.2.1\n</connection>\n", true},
        {"# remote x\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OvpnHasRemote(c.profile), c.has) << c.profile;
}

}  // namespace
}  // namespace harlix::service
