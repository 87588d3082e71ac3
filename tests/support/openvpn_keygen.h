#pragma once

#include <filesystem>
#include <string>

namespace harlix::test {

// A fresh OpenVPN static key made by `openvpn --genkey secret` into file; its text, or empty when
// openvpn could not make one.
std::string generateStaticKey(const std::filesystem::path& file);

}  // namespace harlix::test
