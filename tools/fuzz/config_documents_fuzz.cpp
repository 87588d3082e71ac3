// Feeds arbitrary bytes to the JSON, WireGuard INI and container readers, and every profile they
// give to the builder. The first byte picks the form; container bodies are wrapped in base64
// (and once also compressed as the Amnezia packing does) so the fuzzer reaches the document
// readers behind the inflate step.
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/parse/config_parser.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

using harlix::BuildOptions;
using harlix::ConfigParser;
using harlix::ProxyProfile;
using harlix::ProxyType;
using harlix::SingBoxBuilder;

namespace {

QString urlSafe(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Global routing keeps the rule-set cache (and with it the network) out of the run.
void buildAll(const std::vector<ProxyProfile>& profiles, bool variant) {
    BuildOptions options;
    options.ipv6 = variant;
    options.enableFakedns = variant;
    options.enableMux = !variant;
    options.enableFragment = variant;
    for (const ProxyProfile& p : profiles) {
        if (p.type == ProxyType::openvpn) continue;
        const harlix::SingBoxResult doc = SingBoxBuilder::build(options, p);
        if (doc.ok()) SingBoxBuilder::toProxyMode(doc.value(), 9090, QStringLiteral("s"), 2080);
    }
    if (!profiles.empty()) SingBoxBuilder::buildBest(options, profiles);
}

std::vector<ProxyProfile> one(std::optional<ProxyProfile> p) {
    if (!p) return {};
    return {std::move(*p)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString text = QString::fromUtf8(body);
    std::vector<ProxyProfile> profiles;
    switch (data[0] % 6) {
        case 0:
            profiles = one(ConfigParser::parseJson(text));
            break;
        case 1:
            profiles = ConfigParser::parseSubscription(text);
            break;
        case 2:
            profiles = ConfigParser::parseSubscription(QStringLiteral("vpn://") + urlSafe(body));
            break;
        case 3:
            profiles = ConfigParser::parseSubscription(QStringLiteral("ssd://") + urlSafe(body));
            break;
        case 4:
            profiles = one(ConfigParser::parse(QStringLiteral("[Interface]\n[Peer]\n") + text));
            break;
        case 5:  // length prefix + zlib, as the Amnezia client writes its links
            profiles = ConfigParser::parseSubscription(QStringLiteral("vpn://") + urlSafe(qCompress(body)));
            break;
    }
    buildAll(profiles, (data[0] / 6) % 2 == 1);
    return 0;
}
