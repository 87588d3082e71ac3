#pragma once

#include "support/child_program.h"
#include "support/test_paths.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace harlix::test {

// A real v2ray run with a test's document, stopped by pid when the object goes. Ready once every
// inbound's TCP port accepts. Each "@PORTn@" string in the document becomes a free port first.
class V2rayServer {
public:
    explicit V2rayServer(nlohmann::json document, std::string address = "127.0.0.2", int portCount = 1);
    V2rayServer(const V2rayServer&) = delete;
    V2rayServer& operator=(const V2rayServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // why it did not start, with its log
    const std::string& address() const { return address_; }
    int port(std::size_t index = 0) const { return ports_.at(index); }

    // A VMess inbound over WebSocket on address:@PORT0@, path `path`, for the one client `id`;
    // over TLS with the certificate and key when they are given.
    static nlohmann::json vmessWs(const std::string& address, const std::string& id, const std::string& path,
                                  const std::filesystem::path& cert = {},
                                  const std::filesystem::path& key = {});

private:
    bool start();

    nlohmann::json document_;
    std::string address_;
    int portCount_ = 1;
    std::vector<int> ports_;
    TempDir dir_{"harlix-v2ray"};
    ChildProgram program_;
    std::string error_;
};

}  // namespace harlix::test
