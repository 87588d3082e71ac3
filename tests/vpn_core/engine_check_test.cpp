// Every document the builder can write, checked against the engine's own option definitions by
// the offline checker kept beside the checkout (shared/tools/engine-check/). Each document is a
// file named after its row, so a problem line names the profile and the settings that made it.
#include "vpn_core/singbox_config_builder.h"

#include "support/test_paths.h"
#include "vpn_core/singbox_builder_env.h"
#include "vpn_core/singbox_test_profiles.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace harlix;
using namespace harlix::test;

namespace {

std::filesystem::path checkerPath() {
    return (sourceDir() / ".." / "shared" / "tools" / "engine-check" / "check_config.py").lexically_normal();
}

struct ProfileRow {
    const char* name;
    std::function<ProxyProfile()> make;
};

const ProfileRow kProfiles[] = {
    {"vless-plain", vlessPlain},
    {"vless-reality", vlessReality},
    {"vless-ws", vlessWs},
    {"vless-grpc", vlessGrpc},
    {"vless-xhttp", vlessXhttp},
    {"vmess", vmess},
    {"trojan", trojan},
    {"shadowsocks", shadowsocks},
    {"shadowsocks-plugin", shadowsocksPlugin},
    {"hysteria", hysteria},
    {"hysteria2-hopping", hysteria2Hopping},
    {"tuic", tuic},
    {"anytls", anytls},
    {"socks", socks},
    {"http", http},
    {"ssh", ssh},
    {"wireguard", wireguard},
    {"wireguard-v4", wireguardV4Only},
    {"amneziawg", amneziawg},
    {"raw-outbound", rawOutbound},
    {"dns", dnsEntry},
    {"dnstt", dnstt},
    {"dnstt-socks",
     [] {
         ProxyProfile p = dnstt();
         p.dnsttBackend = QStringLiteral("socks");
         p.dnsttUser = QStringLiteral("u");
         return p;
     }},
    {"detour-chain", detourChain},
    {"ech-query",
     [] {
         ProxyProfile p = vlessWs();
         p.echQueryServerName = QStringLiteral("public.example.com");
         p.tlsFragment = true;
         return p;
     }},
    {"ech-config",
     [] {
         ProxyProfile p = trojan();
         p.tls = true;
         p.echConfig = QString(100, QLatin1Char('A'));
         return p;
     }},
};

struct Settings {
    std::string name;
    BuildOptions options;
};

std::vector<Settings> allSettings() {
    std::vector<Settings> out;
    for (bool smart : {false, true})
        for (bool ipv6 : {false, true})
            for (bool fake : {false, true})
                for (SplitMode split : {SplitMode::off, SplitMode::include, SplitMode::exclude})
                    for (bool mux : {false, true}) {
                        Settings s;
                        BuildOptions& o = s.options;
                        o.routingMode = smart ? RoutingMode::smart : RoutingMode::global;
                        o.ipv6 = ipv6;
                        o.enableFakedns = fake;
                        o.split = {split, {QStringLiteral("org.example.app")}};
                        o.enableMux = mux;
                        o.muxProtocol = QStringLiteral("smux");
                        o.enableFragment = mux;  // rides along so both states are seen
                        o.mtu = ipv6 ? 1420 : 0;
                        o.remoteDns = ipv6 ? QStringLiteral("https://dns.example.net/dns-query")
                                           : QStringLiteral("tls://1.1.1.1");
                        o.localDns = fake ? QStringLiteral("tls://dns.example.org") : QStringLiteral("local");
                        s.name = std::string(smart ? "smart" : "global") + (ipv6 ? "-v6" : "-v4") +
                                 (fake ? "-fake" : "-real") + "-split_" + memberName(split).toStdString() +
                                 (mux ? "-mux" : "-nomux");
                        out.push_back(std::move(s));
                    }
    return out;
}

class EngineCheck : public testing::Test {
protected:
    void SetUp() override {
        BuilderEnvironment::removeRuleSets();
        BuilderEnvironment::layRuleSet("geosite-a");
        BuilderEnvironment::layRuleSet("geoip-a");
    }
    void TearDown() override { BuilderEnvironment::removeRuleSets(); }

    void write(const std::string& name, const Json& doc) {
        std::ofstream(dir_ / (name + ".json")) << doc.dump(2);
        files_.push_back(dir_ / (name + ".json"));
    }

    // Runs the checker over every written file; each problem line becomes a failure.
    void check() {
        const auto checker = checkerPath();
        ASSERT_TRUE(std::filesystem::exists(checker)) << "engine checker not found at " << checker;
        ASSERT_GE(files_.size(), 2u);  // with several files every problem line names its file
        QStringList args = {QString::fromStdString(checker.string())};
        for (const auto& f : files_) args << QString::fromStdString(f.string());
        QProcess p;
        p.start(QStringLiteral("python3"), args);
        ASSERT_TRUE(p.waitForStarted(10000)) << "python3 did not start";
        ASSERT_TRUE(p.waitForFinished(300000)) << "checker did not finish";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.endsWith(QLatin1String(" problems")) || line.endsWith(QLatin1String(" problem")))
                continue;
            ADD_FAILURE() << line.toStdString();
        }
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << err.toStdString();
        // Deprecations are not refusals, but a document of ours should not lean on them either.
        for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            ADD_FAILURE() << "warning: " << line.toStdString();
    }

    TempDir tmp_{"harlix-engine-check"};
    std::filesystem::path dir_ = tmp_.path();
    std::vector<std::filesystem::path> files_;
};

TEST_F(EngineCheck, EveryVariantOfEveryProfileUnderEverySetting) {
    std::vector<ProxyProfile> all;
    for (const ProfileRow& row : kProfiles) all.push_back(row.make());

    for (const Settings& s : allSettings()) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            const ProxyProfile& p = all[i];
            const std::string row = std::string(kProfiles[i].name) + "__" + s.name;
            SingBoxResult built = SingBoxBuilder::build(s.options, p);
            ASSERT_TRUE(built.ok()) << row << ": " << built.error().toStdString();
            write("full__" + row, built.value());
            write("proxy-mode__" + row,
                  SingBoxBuilder::toProxyMode(built.value(), 9090, QStringLiteral("k"), 2080));
            // A group of this profile and a second member exercises the selector with each kind.
            write("best__" + row, SingBoxBuilder::buildBest(s.options, {p, vlessReality()}));
        }
        write("best-all__" + s.name, SingBoxBuilder::buildBest(s.options, all));
        write("dns-only__" + s.name, SingBoxBuilder::buildDnsOnly(s.options, dnsEntry()));
    }

    std::vector<const ProxyProfile*> probeSet = {nullptr};
    for (const ProxyProfile& p : all) probeSet.push_back(&p);
    const ProxyProfile ovpn = openvpn();
    probeSet.push_back(&ovpn);
    for (bool fragment : {false, true}) {
        const std::optional<QString> bind =
            fragment ? std::optional<QString>(QStringLiteral("eth0")) : std::nullopt;
        write(std::string("probe__all-") + (fragment ? "fragment-bound" : "plain"),
              SingBoxBuilder::buildPing(bind, 9090, QStringLiteral("tls://dns.example.org"), fragment, 20800,
                                        QStringLiteral("pw"), probeSet)
                  .config);
    }
    check();
}

}  // namespace
