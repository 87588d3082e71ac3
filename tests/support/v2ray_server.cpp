/*
 * Runs v2ray on ports found at start time. The test's document keeps its port placeholders; each
 * start() picks free ports, writes a configuration with them filled in, launches the program and
 * waits until every port answers. The constructor repeats this up to five times, and error_ keeps
 * the last failure or is empty after success. vmessWs builds a ready document whose placeholder
 * the same path fills in.
 */
#include "support/v2ray_server.h"

#include "support/nginx_server.h"
#include "support/poll.h"
#include "support/socket_probe.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace harlix::test {

namespace {

// A copy of the document with each "@PORTn@" string replaced by the number.
nlohmann::json withPorts(const nlohmann::json& value, const std::vector<int>& ports) {
    // The whole string has to match: with ports {4000}, "@PORT0@" becomes the number 4000, while
    // "@PORT1@" or a longer text around the placeholder stays as it is.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (text == "@PORT" + std::to_string(i) + "@") return ports[i];
        return value;
    }
    if (value.is_array() || value.is_object()) {
        nlohmann::json out = value;
        // Iterating over an object visits its values, so keys are never replaced.
        for (auto& item : out) item = withPorts(item, ports);
        return out;
    }
    return value;
}

}  // namespace

nlohmann::json V2rayServer::vmessWs(const std::string& address, const std::string& id,
                                    const std::string& path, const std::filesystem::path& cert,
                                    const std::filesystem::path& key) {
    nlohmann::json stream = {{"network", "ws"}, {"wsSettings", {{"path", path}}}};
    if (!cert.empty()) {
        stream["security"] = "tls";
        // json::array is spelled out because nlohmann reads a brace list made of pairs that start
        // with a string as an object, not as a list.
        stream["tlsSettings"] = {{"certificates", nlohmann::json::array({{{"certificateFile", cert.string()},
                                                                          {"keyFile", key.string()}}})}};
    }
    return {
        {"log", {{"loglevel", "warning"}}},
        {"inbounds", nlohmann::json::array(
                         {{{"listen", address},
                           {"port", "@PORT0@"},
                           {"protocol", "vmess"},
                           {"settings", {{"clients", nlohmann::json::array({{{"id", id}, {"alterId", 0}}})}}},
                           {"streamSettings", stream}}})},
        {"outbounds", nlohmann::json::array({{{"protocol", "freedom"}}})}};
}

V2rayServer::V2rayServer(nlohmann::json document, std::string address, int portCount)
    : document_(std::move(document)), address_(std::move(address)), portCount_(portCount) {
    // A port picked as free can be taken before v2ray binds it; try again with new ones.
    for (int attempt = 0; attempt < 5 && !start(); ++attempt) {
    }
}

bool V2rayServer::start() {
    ports_.clear();
    for (int i = 0; i < portCount_; ++i) ports_.push_back(freePort(address_));
    const auto config = dir_ / "config.json";
    // The temporary stream closes the file at the end of this statement, before v2ray reads it.
    // document_ itself keeps the placeholders for a further attempt.
    std::ofstream(config, std::ios::trunc) << withPorts(document_, ports_).dump(2);
    const std::string log = (dir_ / "v2ray.log").string();
    if (!program_.start({"v2ray", "-config", config.string()}, log)) {
        error_ = "fork failed";
        return false;
    }
    // Counts the leading ports that have answered and survives from one poll to the next: with the
    // first two of three up, the next poll begins at the third.
    std::size_t up = 0;
    pollUntil(
        [&] {
            while (up < ports_.size() && tcpPortAnswers(address_, ports_[up])) ++up;
            return up == ports_.size() || program_.exited();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(20));
    // Goes by the count, because the wait also ends when the program exits.
    if (up == ports_.size()) {
        // An earlier attempt may have left its message, and ok() looks at nothing else.
        error_.clear();
        return true;
    }
    // The next attempt uses the same program_, configuration file and log.
    program_.stop();
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    error_ = "v2ray did not listen: " + text.str();
    return false;
}

}  // namespace harlix::test
