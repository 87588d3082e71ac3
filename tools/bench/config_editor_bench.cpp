// The editor model on one core: read-and-write round trips over mixed texts against the link
// parser's reading of the same texts, then what the Link tab does per keystroke on two large
// texts (a 64 KB ovpn link, a vless link with 500 query keys).

#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using harlix::ConfigParser;
using harlix::OpenVpnProfile;
using harlix::config_builder::ManualConfig;

namespace {

QString vmessLink(int i) {
    const QByteArray json =
        QByteArray(R"({"v":"2","ps":"vmess node )") + QByteArray::number(i) +
        R"(","add":"203.0.113.5","port":"443","id":"a3482e88-686a-4a58-8126-99c9df64b7bf",)"
        R"("aid":"0","scy":"auto","net":"ws","type":"none","host":"cdn.example.com",)"
        R"("path":"/vm","tls":"tls","sni":"cdn.example.com","alpn":"h2,http/1.1","fp":"chrome","xudp":true})";
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64());
}

QString ovpnProfile(int certificateLines) {
    QString text = QStringLiteral(
        "client\ndev tun\nproto udp\nremote vpn.example.com 1194\nremote 198.51.100.7 443 tcp\n"
        "resolv-retry infinite\nnobind\nauth-user-pass\ncipher AES-256-GCM\nauth SHA256\n<ca>\n"
        "-----BEGIN CERTIFICATE-----\n");
    for (int i = 0; i < certificateLines; ++i)
        text += QStringLiteral("MIIBxzCCAW6gAwIBAgIUBuz28mes6/ngy+sF3Q/3ZL6c0hwwCgYIKoZIzj0EAwIw\n");
    text += QStringLiteral("-----END CERTIFICATE-----\n</ca>\n");
    return text;
}

// One text of each kind the editor reads, told apart by i.
QString mixedText(int i) {
    const QString n = QString::number(i);
    switch (i % 14) {
        case 0:
            return QStringLiteral(
                       "vless://b831381d-6324-4d53-ad4f-8cda48b30811@203.0.113.10:443?encryption=none&"
                       "flow=xtls-rprx-vision&security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOE"
                       "MjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2&type=tcp#node%20") +
                   n;
        case 1:
            return QStringLiteral(
                       "vless://id@cdn.example.com:443?security=tls&type=ws&host=cdn.example.com&path=%2Fws"
                       "&peer=cdn.example.com&ed=2048#ws") +
                   n;
        case 2:
            return vmessLink(i);
        case 3:
            return QStringLiteral(
                       "trojan://secret@203.0.113.4:443?security=tls&sni=t.example.com&type=grpc&"
                       "serviceName=svc#t") +
                   n;
        case 4:
            return QStringLiteral(
                       "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpQYT8_dzByZD4-@192.0.2.1:8388/?plugin=obfs-local"
                       "%3Bobfs%3Dhttp#ss") +
                   n;
        case 5:
            return QStringLiteral(
                       "hysteria2://letmein@hy.example.com:443,20000-30000?sni=hy.example.com&"
                       "obfs=salamander&obfs-password=x&insecure=1#hy") +
                   n;
        case 6:
            return QStringLiteral(
                       "hysteria://h1.example.com:36712?auth=token&peer=h1.example.com&upmbps=20&"
                       "obfs=xplus&obfsParam=xp#h1") +
                   n;
        case 7:
            return QStringLiteral(
                       "tuic://2DD61D93-75D8-4DA4-AC0E-6AECE7EAC365:pass@tuic.example.com:443?"
                       "sni=tuic.example.com&alpn=h3&congestion_control=bbr#tuic") +
                   n;
        case 8:
            return QStringLiteral("anytls://pw@a.example.com:443?sni=a.example.com&fp=firefox#a") + n;
        case 9:
            return QStringLiteral("socks5://Ym9iOnA6dw@198.51.100.9:1080#socks") + n;
        case 10:
            return QStringLiteral("https://u:p@proxy.example:443?sni=proxy.example#http") + n;
        case 11:
            return QStringLiteral("ssh://root:pw@ssh.example.com:22?hk=ssh-ed25519%20AAAA#ssh") + n;
        case 12:
            return QStringLiteral(
                       "awg://eIAhCjz2JdCgwDpd%2BWOeOChY%2FLQhjJXQ9oLHklYaBkI%3D@wg.example.com:51820?"
                       "publickey=THRT%2B8O7ycbWa%2B6lV8BAly%2B2AU69iq%2FTjBv9APgpe0U%3D&address=10.0.0.2%"
                       "2F32"
                       "&jc=4&jmin=40&jmax=70#wg") +
                   n;
        default:
            return QStringLiteral("# Name = conf ") + n +
                   QStringLiteral(
                       "\n[Interface]\nPrivateKey = eIAhCjz2JdCgwDpd+WOeOChY/LQhjJXQ9oLHklYaBkI=\n"
                       "Address = 10.8.1.3/32\nDNS = 1.1.1.1\nJc = 4\nJmin = 40\nH1 = 1063471385\n\n"
                       "[Peer]\nPublicKey = THRT+8O7ycbWa+6lV8BAly+2AU69iq/TjBv9APgpe0U=\n"
                       "AllowedIPs = 0.0.0.0/0\nEndpoint = 198.51.100.10:32100\n");
    }
}

// Milliseconds per call: the median of the runs.
template <typename F>
double medianMs(int runs, F&& call) {
    std::vector<double> times;
    times.reserve(runs);
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        call();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void keystroke(const char* name, const QString& text) {
    const std::optional<ManualConfig> first = ManualConfig::fromUri(text);
    if (!first) {
        std::printf("%s: not read\n", name);
        return;
    }
    std::size_t sink = 0;
    const double read = medianMs(200, [&] { sink += ManualConfig::fromUri(text) ? 1 : 0; });
    const double write = medianMs(200, [&] { sink += static_cast<std::size_t>(first->toShareUri().size()); });
    const double json = medianMs(200, [&] { sink += first->toJson().size(); });
    std::printf("%-28s %7lld chars   fromUri %.3f ms   toShareUri %.3f ms   toJson %.3f ms   (%zu)\n", name,
                static_cast<long long>(text.size()), read, write, json, sink % 10);
}

}  // namespace

int main() {
    constexpr int kTexts = 50000;
    std::vector<QString> texts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) texts.push_back(mixedText(i));

    // Warm both paths once so that first-use costs (regular expressions, tables) stay out.
    for (int i = 0; i < 14; ++i) {
        (void)ConfigParser::parse(texts[i]);
        if (auto r = ManualConfig::fromUri(texts[i])) (void)r->toShareUri();
    }

    // Best of three rounds, the two taken in turn, so that a busy machine weighs on both alike.
    std::size_t written = 0;
    int unread = 0;
    int parsed = 0;
    double roundTrip = 1e9, read = 1e9, parse = 1e9;
    std::vector<ManualConfig> records;
    records.reserve(kTexts);
    for (int round = 0; round < 3; ++round) {
        written = 0;
        unread = 0;
        parsed = 0;
        QElapsedTimer t;
        t.start();
        for (const QString& text : texts) {
            const std::optional<ManualConfig> record = ManualConfig::fromUri(text);
            if (!record) {
                ++unread;
                continue;
            }
            written += static_cast<std::size_t>(record->toShareUri().size());
        }
        roundTrip = std::min(roundTrip, static_cast<double>(t.nsecsElapsed()) / 1e9);

        t.restart();
        for (const QString& text : texts) parsed += ConfigParser::parse(text) ? 1 : 0;
        parse = std::min(parse, static_cast<double>(t.nsecsElapsed()) / 1e9);

        records.clear();
        t.restart();
        for (const QString& text : texts)
            if (std::optional<ManualConfig> record = ManualConfig::fromUri(text))
                records.push_back(std::move(*record));
        read = std::min(read, static_cast<double>(t.nsecsElapsed()) / 1e9);
    }

    std::printf("%d mixed texts of 14 kinds (%d unread by the editor, %d unread by the parser)\n", kTexts,
                unread, kTexts - parsed);
    std::printf("fromUri + toShareUri  %.3f s   %.0f round trips/s   (%zu chars written)\n", roundTrip,
                kTexts / roundTrip, written);
    std::printf("  of which fromUri    %.3f s, toShareUri %.3f s\n", read, roundTrip - read);
    std::printf("ConfigParser::parse   %.3f s   %.0f texts/s\n", parse, kTexts / parse);
    std::printf("round trip / parse    %.2f (goal: at most 3)\n\n", roundTrip / parse);

    // About 48 KB of profile text, which its base64 link makes 64 KB.
    const QString profile = ovpnProfile(735);
    keystroke("ovpn link, 64 KB", OpenVpnProfile::toShareUri(profile, QStringLiteral("Office")));
    QString vless = QStringLiteral(
        "vless://b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example.com:443?"
        "encryption=none&security=tls&type=ws&path=%2Fws&sni=vpn.example.com");
    for (int i = 0; i < 500 - 5; ++i)
        vless += QStringLiteral("&key") + QString::number(i) + QStringLiteral("=value");
    vless += QStringLiteral("#big");
    keystroke("vless link, 500 query keys", vless);
    return 0;
}
