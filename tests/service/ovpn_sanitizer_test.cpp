#include "service/ovpn_sanitizer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace harlix::service {
namespace {

using Notes = std::vector<std::string>;

struct OvpnCase {
    const char* name;
    std::string in;
    std::string out;
    std::optional<Notes> notes;  // checked when given
};

void PrintTo(const OvpnCase& c, std::ostream* os) { *os << c.name; }

class Filter : public ::testing::TestWithParam<OvpnCase> {};

TEST_P(Filter, WritesBackOnlyAllowedDirectives) {
    SanitizedOvpn got = FilterOvpn(GetParam().in);
    EXPECT_EQ(got.profile, GetParam().out);
    if (GetParam().notes) {
        EXPECT_EQ(got.notes, *GetParam().notes);
    }
    // What was written reads back to itself: nothing in it is dropped or changed again.
    SanitizedOvpn again = FilterOvpn(got.profile);
    EXPECT_EQ(again.profile, got.profile);
    EXPECT_TRUE(again.notes.empty()) << again.notes.front();
}

const std::string kLongA(255, 'A');

INSTANTIATE_TEST_SUITE_P(
    Profiles, Filter,
    ::testing::Values(
        OvpnCase{"rewritten_from_fields", "  remote\ta   1194\nverb 3 # c\n", "remote a 1194\nverb 3\n",
                 Notes{}},
        OvpnCase{"capital_up_with_blanks", "remote a 1\n   Up /bin/x\nverb 3\n", "remote a 1\nverb 3\n",
                 Notes{"dropped Up"}},
        OvpnCase{"management_any_case", "MANAGEMENT 1.2.3.4 5\nmanagement-hold\nnobind\n", "nobind\n",
                 Notes{"dropped MANAGEMENT", "dropped management-hold"}},
        OvpnCase{"comments_not_copied", "# up /bin/x\n; plugin x\n", "", Notes{}},
        OvpnCase{"inline_block_whole", "<ca>\nup /bin/x\n</ca>\nup /bin/y\nverb 1\n",
                 "<ca>\nup /bin/x\n</ca>\nverb 1\n", Notes{"dropped up"}},
        // OpenVPN compares block names and closing tags letter by letter.
        OvpnCase{"block_case_counts", "<CA>\nx\n</CA>\n<key>\ny\n</KEY>\nplugin /x\n</key>\n",
                 "<key>\ny\n</KEY>\nplugin /x\n</key>\n", Notes{"dropped <CA> block"}},
        OvpnCase{"bom_and_crlf", "\xEF\xBB\xBFremote a 1\r\nverb 3\r\r\n", "remote a 1\nverb 3\n", Notes{}},
        OvpnCase{"bom_only_on_the_first_line", "verb 3\n\xEF\xBB\xBFremote a\n", "verb 3\n",
                 Notes{"dropped ???remote"}},
        OvpnCase{"stray_closing_tag_opens_a_block", "</ca>\nremote a\n", "", Notes{"dropped </ca> block"}},
        OvpnCase{"every_file_script_and_mode_directive",
                 "script-security 2\ndown x\ndown-pre\nup-restart\nroute-up x\nroute-pre-down x\nipchange x\n"
                 "tls-verify x\nauth-user-pass-verify x via-file\nclient-connect x\nclient-disconnect x\n"
                 "learn-address x\nplugin x.so\niproute /x\nlog /x\nlog-append /x\nstatus /x\nwritepid /x\n"
                 "tls-export-cert /x\nifconfig-pool-persist /x\nhttp-proxy-user-pass /x\naskpass /x\ndaemon\n"
                 "config /x\nreplay-persist /x\ntmp-dir /x\ncd /x\nchroot /x\nengine /x.so\n"
                 "providers legacy\npkcs11-providers /x.so\ngenkey secret /x\ndev-node /x\nport-share h 1\n"
                 "client-config-dir /x\nauth-gen-token-secret /x\nmktun\nrmtun\ninetd\nshow-ciphers\n"
                 "test-crypto\nsetenv-safe A b\nsetenv A b\nignore-unknown-option x\nlport 5\nlocal 1.2.3.4\n"
                 "user nobody\ncrl-verify /x dir\ncapath /x\ndh none\nsecret /x\nverb 3\n",
                 "verb 3\n", std::nullopt},
        OvpnCase{
            "key_files_dropped_inline_kept",
            "ca /etc/ssl/ca.pem\ncert c\nkey k\ntls-auth ta.key 1\ntls-crypt t\ntls-crypt-v2 t\npkcs12 p\n"
            "extra-certs e\nkey-direction 1\n<tls-auth>\nk\n</tls-auth>\n<secret>\ns\n</secret>\n",
            "key-direction 1\n<tls-auth>\nk\n</tls-auth>\n",
            Notes{"dropped ca with a file (inline blocks only)",
                  "dropped cert with a file (inline blocks only)",
                  "dropped key with a file (inline blocks only)",
                  "dropped tls-auth with a file (inline blocks only)",
                  "dropped tls-crypt with a file (inline blocks only)",
                  "dropped tls-crypt-v2 with a file (inline blocks only)",
                  "dropped pkcs12 with a file (inline blocks only)",
                  "dropped extra-certs with a file (inline blocks only)", "dropped <secret> block"}},
        OvpnCase{"proxy_credential_files_left_out",
                 "http-proxy 192.0.2.1 3128 /etc/shadow basic\nhttp-proxy 192.0.2.1 3128 auto ntlm\n"
                 "socks-proxy 192.0.2.1 1080 /root/auth\nsocks-proxy 192.0.2.1 1080\n",
                 "http-proxy 192.0.2.1 3128\nhttp-proxy 192.0.2.1 3128 auto ntlm\n"
                 "socks-proxy 192.0.2.1 1080\nsocks-proxy 192.0.2.1 1080\n",
                 Notes{"kept http-proxy without its credentials file",
                       "kept socks-proxy without its credentials file"}},
        OvpnCase{"auth_user_pass_file_left_out",
                 "auth-user-pass /etc/shadow\nauth-user-pass\n<auth-user-pass>\nu\np w\n</auth-user-pass>\n",
                 "auth-user-pass\nauth-user-pass\n<auth-user-pass>\nu\np w\n</auth-user-pass>\n",
                 Notes{"kept auth-user-pass without its file"}},
        OvpnCase{
            "connection_block_read_again",
            "<connection>\nremote a 1 tcp\nup /bin/x\nverb 3\nhttp-proxy p 8080 /auth\n</connection>\nup y\n",
            "<connection>\nremote a 1 tcp\nhttp-proxy p 8080\n</connection>\n",
            Notes{"dropped up", "dropped verb inside <connection>",
                  "kept http-proxy without its credentials file"}},
        OvpnCase{"connection_inner_blocks",
                 "<connection>\nremote a\n<tls-crypt>\nk\n</tls-crypt>\n<ca>\nc\n</ca>\n</connection>\n",
                 "<connection>\nremote a\n<tls-crypt>\nk\n</tls-crypt>\n</connection>\n",
                 Notes{"dropped <ca> block inside <connection>"}},
        // OpenVPN ends the connection block at its first closing tag, also one inside a key block.
        OvpnCase{"connection_ends_inside_an_inner_block",
                 "<connection>\nremote a\n<tls-crypt>\n</connection>\nplugin /x.so\n</tls-crypt>\n"
                 "</connection>\nverb 3\n",
                 "<connection>\nremote a\n</connection>\n",
                 Notes{"dropped <tls-crypt> block inside <connection>: no closing tag", "dropped plugin",
                       "dropped </tls-crypt> block"}},
        OvpnCase{"connection_with_nothing_left", "<connection>\nverb 3\n</connection>\n", "",
                 Notes{"dropped verb inside <connection>", "dropped <connection> block: nothing left in it"}},
        OvpnCase{"double_dash_names", "--up /bin/x\n--management 127.0.0.1 1\n--verb 3\n", "verb 3\n",
                 Notes{"dropped up", "dropped management"}},
        OvpnCase{"quoted_names", "\"up\" /bin/x\n'plugin' /x.so\n\"verb\" 3\n", "verb 3\n", std::nullopt},
        OvpnCase{"escaped_name_is_refused_by_openvpn", "u\\p /bin/x\nverb 3\n", "verb 3\n",
                 Notes{"dropped line 1: bad backslash"}},
        OvpnCase{"carriage_return_separator", "up\r/bin/x\nverb 3\n", "verb 3\n", Notes{"dropped up"}},
        OvpnCase{"vertical_tab_separator", "log\v/etc/passwd\nverb\v3\n", "verb 3\n", Notes{"dropped log"}},
        OvpnCase{"block_ends_at_a_prefix", "<ca>\n  </ca> trailing\nup /bin/x\n</ca>\nverb 3\n",
                 "<ca>\n</ca>\n", Notes{"dropped up", "dropped </ca> block"}},
        OvpnCase{"opener_with_a_comment_is_a_block", "<ca> #c\nplugin /x.so\n</ca>\nverb 3\n",
                 "<ca>\nplugin /x.so\n</ca>\nverb 3\n", Notes{}},
        OvpnCase{"opener_with_a_second_field_is_a_directive", "<ca x>\nplugin /x.so\nverb 3\n", "verb 3\n",
                 Notes{"dropped <ca", "dropped plugin"}},
        OvpnCase{"double_dash_opener", "--<ca>\nx\n</ca>\n", "<ca>\nx\n</ca>\n", Notes{}},
        OvpnCase{"nul_byte_ends_a_line", std::string("up\0 x\nverb 3\n", 13), "verb 3\n",
                 Notes{"dropped up"}},
        OvpnCase{"nul_byte_in_a_block", std::string("<ca>\na\0b\n</ca>\nverb 3\n", 22), "verb 3\n",
                 Notes{"dropped <ca> block: a NUL byte or a cut line"}},
        OvpnCase{"unterminated_block", "verb 3\n<ca>\nabc\n", "verb 3\n",
                 Notes{"dropped <ca> block: no closing tag"}},
        OvpnCase{
            "setenv_opt_judged_by_name",
            "setenv opt plugin /x.so\nsetenv opt block-outside-dns\nsetenv opt tun-mtu 1400\n"
            "setenv FORWARD_COMPATIBLE 1\nsetenv opt\nsetenv opt setenv opt plugin /x\n",
            "setenv opt tun-mtu 1400\n",
            Notes{"dropped plugin", "dropped block-outside-dns", "dropped setenv", "dropped setenv opt"}},
        OvpnCase{"setenv_opt_in_a_connection",
                 "<connection>\nsetenv opt remote a\nsetenv opt up x\n</connection>\n",
                 "<connection>\nsetenv opt remote a\n</connection>\n", Notes{"dropped up"}},
        OvpnCase{"tun_devices_only", "dev tap0\ndev-type tap\ndev null\ndev tun/../x\ndev tun0\n",
                 "dev tun0\n",
                 Notes{"dropped dev tap0 (tun only)", "dropped dev-type tap (tun only)",
                       "dropped dev null (tun only)", "dropped dev tun/../x (tun only)"}},
        OvpnCase{"any_plain_name_with_dev_type_tun", "dev ovpn0\ndev tap0\ndev-type tun\n",
                 "dev ovpn0\ndev-type tun\n", Notes{"dropped dev tap0 (tun only)"}},
        OvpnCase{"upper_case_names", "PLUGIN /x.so\nRemote a\nVERB 3\nverb 3\n", "verb 3\n",
                 Notes{"dropped PLUGIN", "dropped Remote", "dropped VERB"}},
        OvpnCase{"fields_requoted", "verify-x509-name 'CN=a b' name\nroute-gateway \"dhcp\"\n",
                 "verify-x509-name \"CN=a b\" name\nroute-gateway dhcp\n", Notes{}},
        OvpnCase{"line_longer_than_openvpn_reads", "#" + std::string(300, 'a') + "\nverb 3\n", "verb 3\n",
                 Notes{"dropped line 1: longer than OpenVPN reads"}},
        OvpnCase{"longest_line_kept", "remote " + std::string(247, 'a') + "\n",
                 "remote " + std::string(247, 'a') + "\n", Notes{}},
        OvpnCase{"escapes_that_make_the_line_too_long", "remote '" + std::string(200, '\\') + "'\n", "",
                 Notes{"dropped remote: cannot be written as one line"}},
        // OpenVPN reads a block in lines of 255 bytes, so the tail "</ca>" ends the block and the
        // plugin line after it is a directive; written back the same way, it reads the same.
        OvpnCase{"closing_tag_after_a_cut", "<ca>\n" + kLongA + "</ca>\nplugin /tmp/x.so\n</ca>\nverb 3\n",
                 "<ca>\n" + kLongA + "</ca>\n", Notes{"dropped plugin", "dropped </ca> block"}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(FilterOvpn, ProviderProfilesLoseOnlyATapDevice) {
    struct Case {
        const char* file;
        Notes notes;
    } cases[] = {
        {"cert_udp.ovpn", {}},  {"connections.ovpn", {}},  {"inline_auth.ovpn", {}},
        {"pkcs12_v2.ovpn", {}}, {"userpass_tcp.ovpn", {}}, {"tap.ovpn", {"dropped dev tap0 (tun only)"}},
    };
    for (const auto& c : cases) {
        std::ifstream in(harlix::test::fixture(std::string("openvpn/") + c.file), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty()) << c.file;
        SanitizedOvpn got = FilterOvpn(text.str());
        EXPECT_EQ(got.notes, c.notes) << c.file;
        EXPECT_TRUE(OvpnHasRemote(got.profile)) << c.file;
    }
}

TEST(SanitizeOvpn, IsTheFilteredProfile) { EXPECT_EQ(SanitizeOvpn("plugin x\nremote a\n"), "remote a\n"); }

TEST(OvpnHasRemote, NeedsARemoteDirectiveWithAnArgument) {
    struct Case {
        const char* name;
        const char* profile;
        bool has;
    } cases[] = {
        {"plain", "remote 192.0.2.1 1194\n", true},
        {"tab", "remote\t192.0.2.1\n", true},
        {"upper_case_is_no_remote", "REMOTE\t192.0.2.1\n", false},
        {"no_argument", "remote\n", false},
        {"blanks_only", "remote   \n", false},
        {"other_name", "remotes x\n", false},
        {"in_a_connection", "<connection>\n  remote 192.0.2.1\n</connection>\n", true},
        {"in_an_unclosed_connection", "<connection>\n  remote 192.0.2.1\n", false},
        {"in_a_key_block", "<ca>\nremote 192.0.2.1\n</ca>\n", false},
        {"setenv_opt", "setenv opt remote 192.0.2.1\n", true},
        {"commented", "# remote x\nremote #x\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OvpnHasRemote(c.profile), c.has) << c.name;
}

}  // namespace
}  // namespace harlix::service
