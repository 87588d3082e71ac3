/*
 * Has the openvpn program write a static key to the file and reads it back, giving empty text when
 * the command fails.
 */
#include "support/openvpn_keygen.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace harlix::test {

std::string generateStaticKey(const std::filesystem::path& file) {
    const std::string command = "openvpn --genkey secret '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace harlix::test
