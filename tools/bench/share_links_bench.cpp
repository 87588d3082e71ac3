// Reading speed of share links, one core: every link kind on its own, then a mixed
// subscription body through parseSubscription.

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_bounds.h"
#include "vpn_core/parse/connection_keys.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

using harlix::ConfigParser;

namespace {

QString vmessLink(int i) {
    const QByteArray json =
        QByteArray(R"({"v":"2","ps":"vmess node )") + QByteArray::number(i) +
        R"(","add":"203.0.113.5","port":"443","id":"a3482e88-686a-4a58-8126-99c9df64b7bf",)"
        R"("aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com",)"
        R"("path":"/vm","tls":"tls","sni":"","alpn":"h2,http/1.1","fp":"chrome"})";
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64());
}

struct Kind {
    const char* name;
    QString (*make)(int);
};

const Kind kKinds[] = {
    {"vless reality",
     [](int i) {
         return QStringLiteral(
                    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@203.0.113.10:443?encryption=none&"
                    "flow=xtls-rprx-vision&security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOE"
                    "MjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2&type=tcp#node%20") +
                QString::number(i);
     }},
    {"vless ws",
     [](int i) {
         return QStringLiteral(
                    "vless://id@cdn.example.com:443?security=tls&type=ws&host=cdn.example.com&path=%2Fws"
                    "&sni=cdn.example.com#ws") +
                QString::number(i);
     }},
    {"vmess", vmessLink},
    {"trojan",
     [](int i) {
         return QStringLiteral("trojan://secret@203.0.113.4:443?security=tls&sni=t.example.com#t") +
                QString::number(i);
     }},
    {"shadowsocks",
     [](int i) {
         return QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@192.0.2.1:8888#ss") + QString::number(i);
     }},
    {"hysteria2",
     [](int i) {
         return QStringLiteral(
                    "hysteria2://letmein@example.com:443,5000-6000/?insecure=1&obfs=salamander&"
                    "obfs-password=gawrgura&sni=real.example.com#h") +
                QString::number(i);
     }},
    {"tuic",
     [](int i) {
         return QStringLiteral(
                    "tuic://a0f0b8a5-7a1e-4c0a-9b0e-1b2c3d4e5f60:pw@203.0.113.20:443?congestion_control="
                    "bbr&udp_relay_mode=native&alpn=h3&sni=tuic.example.com#t") +
                QString::number(i);
     }},
    {"wireguard",
     [](int i) {
         return QStringLiteral(
                    "wg://cPrivKey%3D@203.0.113.30:51820?publickey=PeerPub%3D&address=10.0.0.2/32&"
                    "reserved=1,2,3&mtu=1280&dns=1.1.1.1&jc=4&jmin=40#wg") +
                QString::number(i);
     }},
    {"socks",
     [](int i) { return QStringLiteral("socks5://user:pass@203.0.113.50:1080#s") + QString::number(i); }},
    {"http",
     [](int i) { return QStringLiteral("http://user:pass@203.0.113.60:8080#h") + QString::number(i); }},
    {"ssh", [](int i) { return QStringLiteral("ssh://root:secret@203.0.113.70:22#s") + QString::number(i); }},
};

double rate(const QStringList& links) {
    QElapsedTimer timer;
    timer.start();
    int read = 0;
    for (const QString& l : links) read += ConfigParser::parse(l).has_value() ? 1 : 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (read != links.size())
        std::printf("  (only %d of %lld read)\n", read, static_cast<long long>(links.size()));
    return links.size() / seconds;
}

}  // namespace

// A link with many distinct query keys must stay linear to read.
void longLinks() {
    constexpr int kKeys = 50000;
    QString query;
    for (int i = 0; i < kKeys; ++i) query += QStringLiteral("k%1=v&").arg(i);
    const QString links[] = {
        QStringLiteral("vless://id@example.com:443?") + query + QStringLiteral("security=tls#long"),
        QStringLiteral("wg://k@203.0.113.30?") + query + QStringLiteral("j_c=1"),
        QStringLiteral("hysteria://203.0.113.9?") + query + QStringLiteral("auth=a"),
        QStringLiteral("ss://YWVzLTEyOC1nY206dGVzdA@192.0.2.1:8888?") + query,
        QStringLiteral("socks5://u:p@203.0.113.50:1080?") + query,
    };
    for (const QString& link : links) {
        QElapsedTimer timer;
        timer.start();
        const bool read = ConfigParser::parse(link).has_value();
        std::printf("%-14s %10.1f ms for %d query keys%s\n",
                    link.left(link.indexOf(QLatin1Char(':'))).toUtf8().constData(),
                    timer.nsecsElapsed() / 1e6, kKeys, read ? "" : " (not read)");
    }
}

// The same for a JSON body with many distinct members (VMess, DNS tunnel).
void wideJson() {
    constexpr int kMembers = 50000;
    QByteArray members;
    for (int i = 0; i < kMembers; ++i) members += "\"m" + QByteArray::number(i) + "\":\"v\",";
    const QByteArray vmess = "{" + members + R"("add":"198.51.100.7","port":443,"id":"u"})";
    const QByteArray dnst =
        "{" + members + R"("transport":{"type":"dnstt","domain":"t.example.com",)" +
        R"("pubkey":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},)" +
        R"("backend":{"type":"socks"}})";
    const QString links[] = {
        QStringLiteral("vmess://") + QString::fromLatin1(vmess.toBase64()),
        QStringLiteral("dnst://") + QString::fromLatin1(dnst.toBase64(QByteArray::Base64UrlEncoding)),
    };
    for (const QString& link : links) {
        QElapsedTimer timer;
        timer.start();
        const bool read = ConfigParser::parse(link).has_value();
        const double parseMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        harlix::connKey(link);
        std::printf("%-14s %10.1f ms to read, %.1f ms to key, %d JSON members%s\n",
                    link.left(link.indexOf(QLatin1Char(':'))).toUtf8().constData(), parseMs,
                    timer.nsecsElapsed() / 1e6, kMembers, read ? "" : " (not read)");
    }
}

int main(int argc, char** argv) {
    // An optional argument names the one kind to measure (for a profiler run).
    const char* only = argc > 1 ? argv[1] : nullptr;
    constexpr int kPerKind = 50000;
    QStringList all;
    for (const Kind& k : kKinds) {
        if (only && std::strcmp(only, k.name) != 0) continue;
        QStringList links;
        for (int i = 0; i < kPerKind; ++i) links.append(k.make(i));
        std::printf("%-14s %10.0f links/s\n", k.name, rate(links));
        all += links;
    }
    if (only) return 0;
    // The mixed body takes every kind in turn, as many links as a subscription body may hold.
    QStringList mixed;
    qsizetype size = 0;
    for (qsizetype i = 0; i < kPerKind && size < harlix::parse_bounds::kMaxBody; ++i)
        for (qsizetype k = i; k < all.size(); k += kPerKind) {
            size += all[k].size() + 1;
            if (size > harlix::parse_bounds::kMaxBody) break;
            mixed.append(all[k]);
        }
    all = mixed;
    const QString body = all.join(QLatin1Char('\n'));
    QElapsedTimer timer;
    timer.start();
    const auto profiles = ConfigParser::parseSubscription(body);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("subscription   %10.0f links/s (%zu of %lld read)\n", all.size() / seconds, profiles.size(),
                static_cast<long long>(all.size()));
    longLinks();
    wideJson();
    return 0;
}
