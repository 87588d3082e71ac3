// Reads a large base64-wrapped subscription body and prints the rate of links read, next to the
// time that plain base64 decoding and line splitting of the same body take.
#include "vpn_core/parse/config_parser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

QString b64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QString uuid(std::mt19937& rng) {
    static const char* hex = "0123456789abcdef";
    QString out;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out += u'-';
        out += QChar::fromLatin1(hex[rng() % 16]);
    }
    return out;
}

QString host(std::mt19937& rng) {
    if (rng() % 3 == 0) return QStringLiteral("203.0.113.%1").arg(rng() % 254 + 1);
    static const char* words[] = {"nl", "de", "fi", "jp", "us", "tr", "ae", "sg"};
    return QStringLiteral("%1-%2.edge.example.com")
        .arg(QLatin1StringView(words[rng() % 8]))
        .arg(rng() % 900 + 100);
}

QString name(std::mt19937& rng, int i) {
    static const char* flags[] = {"%F0%9F%87%B3%F0%9F%87%B1%20Amsterdam",
                                  "%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt", "Helsinki%20%7C%20Premium",
                                  "Tokyo-Gaming", "%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"};
    return QLatin1StringView(flags[rng() % 5]) + QStringLiteral("%20%23") + QString::number(i);
}

// Templates name their parts {U} (a user id), {V} (another one), {H} (the host), {N} (the name),
// {P} (a port).
QString fill(const char* pattern, std::mt19937& rng, int i) {
    QString out = QString::fromLatin1(pattern);
    const QString h = host(rng);
    out.replace(QStringLiteral("{U}"), uuid(rng));
    out.replace(QStringLiteral("{V}"), uuid(rng));
    out.replace(QStringLiteral("{H}"), h);
    out.replace(QStringLiteral("{P}"), QString::number(rng() % 50000 + 1000));
    out.replace(QStringLiteral("{N}"), name(rng, i));
    return out;
}

QString link(std::mt19937& rng, int i) {
    switch (i % 10) {
        case 0:
        case 1:
            return fill(
                "vless://{U}@{H}:443?encryption=none&security=reality&sni=www.example.org&fp=chrome"
                "&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2&type=tcp"
                "&flow=xtls-rprx-vision#{N}",
                rng, i);
        case 2:
            return fill(
                "vless://{U}@{H}:8443?encryption=none&security=tls&sni={H}&type=ws&host={H}"
                "&path=%2Fws%3Fed%3D2048&alpn=h2%2Chttp%2F1.1#{N}",
                rng, i);
        case 3:
            return QStringLiteral("vmess://") +
                   b64(fill(R"({"v":"2","ps":"VM {P}","add":"{H}","port":"443","id":"{U}","aid":"0",)"
                            R"("scy":"auto","net":"ws","type":"none","host":"{H}","path":"/vm",)"
                            R"("tls":"tls","sni":"{H}","alpn":"h2,http/1.1","fp":"chrome"})",
                            rng, i));
        case 4:
            return fill("trojan://{U}@{H}:443?security=tls&sni={H}&type=grpc&serviceName=tr&alpn=h2#{N}", rng,
                        i);
        case 5:
            return QStringLiteral("ss://") +
                   QString::fromLatin1(
                       QStringLiteral("chacha20-ietf-poly1305:%1")
                           .arg(uuid(rng))
                           .toUtf8()
                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                   fill("@{H}:{P}#{N}", rng, i);
        case 6:
            return fill("hy2://{U}@{H}:443?sni={H}&obfs=salamander&obfs-password={V}&insecure=0#{N}", rng, i);
        case 7:
            return fill("hysteria2://{U}@{H}:20000-20100,30000?sni={H}&hopInterval=30#{N}", rng, i);
        case 8:
            return fill(
                "tuic://{U}:{V}@{H}:443?congestion_control=bbr&udp_relay_mode=native&alpn=h3&sni={H}#{N}",
                rng, i);
        default:
            if (i % 500 == 9)
                return QStringLiteral(
                    "vless://"
                    "00000000-0000-0000-0000-000000000000@127.0.0.1:1?security=none#Expires%202026-12-31");
            return fill("anytls://{U}@{H}:443?sni={H}&fp=chrome#{N}", rng, i);
    }
}

template <typename F>
double bestSeconds(int runs, F&& f) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::mt19937 rng(20260131);
    QString plain;
    for (int i = 0; i < lines; ++i) plain += link(rng, i) + QStringLiteral("\n");
    const QString body = b64(plain);

    std::size_t profiles = 0;
    const double parseTime =
        bestSeconds(runs, [&] { profiles = harlix::ConfigParser::parseSubscription(body).size(); });

    qsizetype splitLines = 0;
    const double baseTime = bestSeconds(runs, [&] {
        const QString decoded = QString::fromUtf8(QByteArray::fromBase64(body.toLatin1()));
        splitLines = 0;
        for (const QStringView line : QStringView(decoded).split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty()) ++splitLines;
    });

    std::printf("body: %d lines, %lld characters of base64\n", lines, static_cast<long long>(body.size()));
    std::printf("profiles read: %zu (lines split: %lld)\n", profiles, static_cast<long long>(splitLines));
    std::printf("parseSubscription: %.1f ms, %.0f links/s\n", parseTime * 1000, lines / parseTime);
    std::printf("base64 decoding + line splitting: %.1f ms\n", baseTime * 1000);
    std::printf("ratio: %.1fx\n", parseTime / baseTime);
    return 0;
}
