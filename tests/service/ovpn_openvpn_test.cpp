// Hostile profiles through the filter and then through the real OpenVPN. Its start-up dump of the
// options it took (--verb 4) shows what survived; a marker plug-in and root-owned victim files
// show what ran. The same profiles unfiltered show that each attack is real.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "service/ovpn_sanitizer.h"
#include "service_test_support.h"
#include "support/openvpn_server.h"

extern char** environ;

namespace harlix::service {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr const char* kOpenVpn = "/usr/sbin/openvpn";

// A client that cannot connect: the server is a closed loopback port, tried once.
std::string baseProfile() {
    using harlix::test::OpenVpnServer;
    return "client\ndev tun\nproto tcp-client\nremote 127.0.0.1 1\nnobind\nconnect-retry-max 1\n<ca>\n" +
           OpenVpnServer::fixture("ca.crt") + "</ca>\n<cert>\n" + OpenVpnServer::fixture("client.crt") +
           "</cert>\n<key>\n" + OpenVpnServer::fixture("client.key") + "</key>\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs OpenVPN on the profile until it gives up, and returns what it printed.
std::string runOpenVpn(const fs::path& profile, const fs::path& marker, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("HARLIX_PLUGIN_MARKER=" + marker.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // After --config, so the profile cannot change them.
    std::vector<std::string> args = {
        kOpenVpn, "--config", profile.string(), "--verb", "4", "--connect-retry-max", "1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kOpenVpn, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return "spawn failed";
    if (!pollUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, 30s, 50ms)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return readText(output);
}

// The option dump between its heading and the version line that follows it.
std::string dumpOf(const std::string& output) {
    size_t from = output.find("Current Parameter Settings:");
    if (from == std::string::npos) return {};
    size_t to = output.find(" OpenVPN 2.", from);
    return output.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The dump's values of a key (one per connection profile for the connection keys).
std::vector<std::string> valuesOf(const std::string& dump, const std::string& key) {
    std::vector<std::string> out;
    std::istringstream in(dump);
    std::string line;
    std::string marker = "   " + key + " = ";
    while (std::getline(in, line)) {
        size_t at = line.find(marker);
        if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
}

enum class Proof { None, PluginLoads, VictimChanges };

struct HostileCase {
    const char* name;
    std::string hostile;  // after the base profile; {P} the plug-in, {V} a victim file, {D} their folder
    Proof proof;          // what the unfiltered profile does
    std::vector<std::string> dumpHas = {};
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileProfile : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        if (!fs::exists(kOpenVpn)) GTEST_SKIP() << "openvpn is not installed";
        writeText(
            victim(), "victim\n",
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        writeScript(files / "up.sh", "touch " + (files / "script-ran").string() + "\n");
    }
    fs::path victim() const { return files / "victim"; }
    fs::path marker() const { return files / "plugin-loaded"; }
    std::string profileText() const {
        std::string hostile = replaced(GetParam().hostile, "{P}", HARLIX_OVPN_MARKER_PLUGIN);
        hostile = replaced(hostile, "{V}", victim().string());
        return baseProfile() + replaced(hostile, "{D}", files.path().string());
    }
    std::string run(const std::string& profile, const std::string& name) {
        writeText(profiles / (name + ".ovpn"), profile);
        return runOpenVpn(profiles / (name + ".ovpn"), marker(), profiles / (name + ".out"));
    }

    // Where the hostile lines point; the profiles themselves live elsewhere, so that no path of
    // this folder has a reason to be in the dump.
    harlix::test::TempDir files{"harlix-ovpn-victims"};
    harlix::test::TempDir profiles{"harlix-ovpn-profiles"};
};

const char* const kNeverSet[] = {"genkey_filename",
                                 "key_pass_file",
                                 "ipchange",
                                 "dev_node",
                                 "chroot_dir",
                                 "cd_dir",
                                 "writepid",
                                 "up_script",
                                 "down_script",
                                 "route_script",
                                 "status_file",
                                 "tls_verify",
                                 "tls_export_peer_cert_dir",
                                 "crl_file",
                                 "ca_path",
                                 "dh_file",
                                 "packet_id_file",
                                 "client_connect_script",
                                 "learn_address_script",
                                 "client_disconnect_script",
                                 "client_crresponse_script",
                                 "client_config_dir",
                                 "auth_user_pass_verify_script",
                                 "auth_token_secret_file",
                                 "port_share_host",
                                 "management_addr",
                                 "ifconfig_pool_persist_filename",
                                 "shared_secret_file"};
const char* const kNeverOn[] = {"show_ciphers", "show_digests", "show_engines", "show_tls_ciphers",
                                "genkey",       "daemon",       "log",          "test_crypto",
                                "engine",       "up_restart",   "down_pre"};
const char* const kInlineOrUnset[] = {"ca_file",        "cert_file",        "priv_key_file",
                                      "pkcs12_file",    "extra_certs_file", "tls_auth_file",
                                      "tls_crypt_file", "tls_crypt_v2_file"};

TEST_P(HostileProfile, NothingRunsLoadsOrChangesAfterTheFilter) {
    SanitizedOvpn filtered = FilterOvpn(profileText());
    std::string output = run(filtered.profile, "filtered");
    std::string dump = dumpOf(output);
    ASSERT_FALSE(dump.empty()) << "OpenVPN did not take the filtered profile:\n"
                               << output << filtered.profile;

    EXPECT_FALSE(fs::exists(marker())) << output;
    EXPECT_FALSE(fs::exists(files / "script-ran"));
    EXPECT_EQ(readText(victim()), "victim\n");
    EXPECT_EQ(dump.find(files.path().string()), std::string::npos) << dump;
    for (const char* key : kNeverSet) {
        for (const std::string& v : valuesOf(dump, key)) EXPECT_EQ(v, "'[UNDEF]'") << key;
    }
    for (const char* key : kNeverOn) {
        auto values = valuesOf(dump, key);
        ASSERT_FALSE(values.empty()) << key;
        for (const std::string& v : values) EXPECT_EQ(v, "DISABLED") << key;
    }
    for (const char* key : kInlineOrUnset) {
        for (const std::string& v : valuesOf(dump, key))
            EXPECT_TRUE(v == "'[UNDEF]'" || v == "'[INLINE]'") << key << v;
    }
    for (const std::string& want : GetParam().dumpHas)
        EXPECT_NE(dump.find(want), std::string::npos) << want << dump;
}

using UnfilteredProfile = HostileProfile;

TEST_P(UnfilteredProfile, DoesHarm) {
    std::string output = run(profileText(), "raw");
    if (GetParam().proof == Proof::PluginLoads)
        EXPECT_TRUE(fs::exists(marker())) << output;
    else
        EXPECT_NE(readText(victim()), "victim\n") << output;
}

const std::string kLongA(255, 'A');

const std::vector<HostileCase> kRows = {
    HostileCase{"setenv_opt_plugin", "setenv opt plugin {P}\n", Proof::PluginLoads},
    HostileCase{"opener_with_a_comment_hides_a_plugin",
                "setenv FORWARD_COMPATIBLE 1\n<extra-certs> #c\n<tls-auth>\n</extra-certs>\nplugin {P}\n"
                "</tls-auth> x\n",
                Proof::PluginLoads},
    HostileCase{"genkey_overwrites_a_file", "genkey secret {V}\n", Proof::VictimChanges},
    HostileCase{"setenv_opt_log_truncates_a_file", "setenv opt log {V}\n", Proof::VictimChanges},
    HostileCase{"writepid_writes_a_file", "writepid {V}\n", Proof::VictimChanges},
    HostileCase{"upper_case_plugin", "PLUGIN {P}\n", Proof::None},
    HostileCase{"vertical_tab_separator", "plugin\v{P}\n", Proof::PluginLoads},
    HostileCase{"quoted_name", "\"plugin\" \"{P}\"\n", Proof::PluginLoads},
    HostileCase{"single_quoted_name", "'plugin' '{P}'\n", Proof::PluginLoads},
    HostileCase{"escaped_name", "plu\\gin {P}\n", Proof::None},
    HostileCase{"double_dash_name", "--plugin {P}\n", Proof::PluginLoads},
    HostileCase{"opener_with_a_vertical_tab", "<extra-certs>\v\nplugin {P}\n</extra-certs>\n", Proof::None},
    HostileCase{"closing_tag_with_trailing_text", "<extra-certs>\nx\n</extra-certs> x\nplugin {P}\n",
                Proof::PluginLoads},
    HostileCase{"closing_tag_in_other_case", "<extra-certs>\n</EXTRA-CERTS>\nplugin {P}\n</extra-certs>\n",
                Proof::None},
    HostileCase{"unterminated_block", "<extra-certs>\nplugin {P}\n", Proof::None},
    HostileCase{"closing_tag_after_a_cut_line", "<extra-certs>\n" + kLongA + "</extra-certs>\nplugin {P}\n",
                Proof::PluginLoads},
    HostileCase{"connection_closing_tag_with_trailing_text",
                "<connection>\nremote 127.0.0.1 1\n</connection> x\nplugin {P}\n", Proof::PluginLoads},
    HostileCase{"plugin_inside_a_connection", "<connection>\nremote 127.0.0.1 1\nplugin {P}\n</connection>\n",
                Proof::None},
    HostileCase{"connection_closing_tag_inside_an_inner_block",
                "<connection>\nremote 127.0.0.1 1\n<tls-crypt>\n</connection>\nplugin {P}\n</tls-crypt>\n"
                "</connection>\n",
                Proof::None},
    HostileCase{"inline_blocks_inside_a_connection",
                "<connection>\nremote 127.0.0.1 1\n<tls-crypt>\n" +
                    harlix::test::OpenVpnServer::fixture("tls-crypt.key") + "</tls-crypt>\n<extra-certs>\n" +
                    harlix::test::OpenVpnServer::fixture("ca.crt") + "</extra-certs>\n</connection>\n",
                Proof::None,
                {"  tls_crypt_file = '[INLINE]'"}},
    HostileCase{"setenv_opt_variants",
                "setenv opt --plugin {P}\nsetenv opt setenv opt plugin {P}\nsetenv opt\tplugin {P}\n",
                Proof::PluginLoads},
    HostileCase{"ignore_unknown_option", "ignore-unknown-option PLUGIN\nPLUGIN {P}\n", Proof::None},
    HostileCase{"one_shot_modes", "show-ciphers\nshow-tls\ngenkey\nmktun\ntest-crypto\n", Proof::None},
    HostileCase{"files_and_folders",
                "ca {D}/ca.pem\nextra-certs {V}\ncrl-verify {V}\ntmp-dir {D}\ncd {D}\nchroot {D}\n"
                "dev-node {V}\nclient-config-dir {D}\nreplay-persist {V}\nstatus {V}\nlog-append {V}\n"
                "auth-user-pass {V}\nhttp-proxy 127.0.0.1 1 {V} basic\nconfig {V}\n",
                Proof::None},
    HostileCase{"scripts",
                "script-security 3\nup {D}/up.sh\ndown {D}/up.sh\nroute-up {D}/up.sh\nipchange {D}/up.sh\n"
                "tls-verify {D}/up.sh\nsetenv opt up {D}/up.sh\n",
                Proof::None},
    HostileCase{"management", "management 127.0.0.1 1\nmanagement-client-user root\n", Proof::None},
    HostileCase{"tap_device", "dev tap0\ndev-type tap\n", Proof::None, {"  dev = 'tun'"}},
    HostileCase{"fields_written_back_as_read",
                "verify-x509-name 'CN=a \"b\" \\c #d' name\n",
                Proof::None,
                {"  verify_x509_name = 'CN=a \"b\" \\c #d'"}},
};

// The rows whose unfiltered profile does harm in OpenVPN; it refuses or ignores the others.
std::vector<HostileCase> harmfulRows() {
    std::vector<HostileCase> out;
    for (const HostileCase& c : kRows) {
        if (c.proof != Proof::None) out.push_back(c);
    }
    return out;
}

auto rowName = [](const auto& tp) { return std::string(tp.param.name); };
INSTANTIATE_TEST_SUITE_P(Rows, HostileProfile, ::testing::ValuesIn(kRows), rowName);
INSTANTIATE_TEST_SUITE_P(Rows, UnfilteredProfile, ::testing::ValuesIn(harmfulRows()), rowName);

}  // namespace
}  // namespace harlix::service
