/*
 * Sets up an OpenVPN server that accepts one user name and password, by giving the base class a
 * setup whose extra config names a checking script. The script's exit status is the answer: 0 only
 * when both lines match.
 */
#include "support/openvpn_auth_server.h"

#include <sys/stat.h>

#include <fstream>

namespace harlix::test {

namespace {

// Compares the pair OpenVPN hands over in a file with the expected one beside the script.
constexpr const char* kCheckScript =
    "#!/bin/sh\n"
    "{ IFS= read -r u; IFS= read -r p; } < \"$1\"\n"
    "{ IFS= read -r eu; IFS= read -r ep; } < \"$(dirname \"$0\")/expected\"\n"
    "[ \"$u\" = \"$eu\" ] && [ \"$p\" = \"$ep\" ]\n";

OpenVpnServerSetup authSetup(std::string user, std::string password) {
    OpenVpnServerSetup setup;
    setup.tag = "a";
    setup.linkNet = 215;
    setup.tunnelNet = 216;
    // The callback owns both strings, because it runs after authSetup has returned.
    setup.extraConfig = [user = std::move(user),
                         password = std::move(password)](const std::filesystem::path& dir) {
        std::ofstream(dir / "expected") << user << "\n" << password << "\n";
        std::ofstream(dir / "check.sh") << kCheckScript;
        ::chmod((dir / "check.sh").c_str(), 0700);
        // OpenVPN runs such a script only from script-security 2 on. With via-file it passes the
        // path of a file in tmp-dir as the first argument.
        return "script-security 2\nauth-user-pass-verify " + (dir / "check.sh").string() +
               " via-file\ntmp-dir " + dir.string() + "\n";
    };
    return setup;
}

}  // namespace

OpenVpnAuthServer::OpenVpnAuthServer(std::string user, std::string password)
    : OpenVpnServer(authSetup(std::move(user), std::move(password))) {}

}  // namespace harlix::test
