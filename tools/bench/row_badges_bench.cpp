// The badges of 10,000 rows of mixed kinds (share links of each scheme, vmess JSON in base64,
// WireGuard profiles, JSON profiles, IPv6 endpoints), in mixed measuring states, as a list
// rebuild computes them: the first pass and the median of later passes. Goal: under 150 ms.
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/l10n/strings.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/row_badges.h"

using namespace harlix;

namespace {

constexpr int kRows = 10000;
constexpr int kPasses = 15;

// Turns a row number into one of twelve kinds by its remainder, so the kinds alternate down the
// list. 10,000 rows make 833 full turns and 4 more, so the first four kinds have 834 rows and the
// others 833.
QString link(int i) {
    const QString n = QString::number(i);
    // Spreads the row number over the last three octets: row 9999 gives 0, 39 and 15. No two of
    // the rows get the same address.
    const QString v4 = QStringLiteral("10.%1.%2.%3").arg(i / 65536 % 256).arg(i / 256 % 256).arg(i % 256);
    switch (i % 12) {
        case 0:
            return QStringLiteral("vless://id-%1@%2:443?security=reality&type=tcp#Server %1").arg(n, v4);
        // The row number goes into the JSON before it is encoded, so the host can't be read from
        // the link's text without decoding it.
        case 1: {
            const QByteArray json =
                QStringLiteral(R"({"v":"2","ps":"vm %1","add":"vm%1.example.com","port":"443","id":"u"})")
                    .arg(n)
                    .toUtf8();
            return QStringLiteral("vmess://") + QString::fromLatin1(json.toBase64());
        }
        case 2:
            return QStringLiteral("trojan://pw@tr%1.example.org:443#T%1").arg(n);
        case 3:
            return QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@%1:8388#S%1").arg(v4);
        case 4:
            // The arguments after the value are field width 0 and base 16, so row 100 ends in 64.
            return QStringLiteral("hysteria2://pw@[2001:db8::%1]:443#H").arg(i % 65536, 0, 16);
        case 5:
            return QStringLiteral("tuic://u:p@tu%1.example.net:443").arg(n);
        case 6:
            return QStringLiteral(
                       "[Interface]\nPrivateKey = k\nAddress = 10.8.0.2/32\n\n[Peer]\nPublicKey = p\n"
                       "Endpoint = wg%1.example.com:51820\nAllowedIPs = 0.0.0.0/0\n")
                .arg(n);
        case 7:
            return QStringLiteral(
                       R"({"outbounds":[{"type":"vless","server":"js%1.example.com","server_port":443}]})")
                .arg(n);
        case 8:
            return QStringLiteral("socks://u:p@%1:1080#So").arg(v4);
        case 9:
            return QStringLiteral("ssh://root@ssh%1.example.com:22").arg(n);
        case 10:
            return QStringLiteral("wg://k@[2001:db8::%1]:51820?publickey=p").arg(i % 65536, 0, 16);
        default:
            return QStringLiteral("anytls://pw@at%1.example.com:443#A").arg(n);
    }
}

}  // namespace

int main() {
    TolmarTokens::active = Brightness::dark;
    std::vector<QString> links;
    links.reserve(kRows);
    // The links are built before any clock starts, so formatting them is not part of the timing.
    for (int i = 0; i < kRows; ++i) links.push_back(link(i));
    const Strings strings(QLocale(QStringLiteral("en")));
    std::vector<double> passes;
    // Adds up over all passes and is divided by their number when printed. Every pass works on the
    // same rows, so this gives the hosts of one pass. It also puts each result to use.
    int shown = 0;
    for (int p = 0; p < kPasses; ++p) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRows; ++i) {
            // A third measuring, a third with a value, the rest without; some stalled.
            const bool pinging = i % 3 == 0;
            // Remainder 0 is measuring, 1 has a value and 2 has neither. As 12 is a multiple of 3,
            // each kind of link keeps to one state: the vmess rows, for example, always have a
            // value. Changing either number changes that pairing.
            const std::optional<int> ms = i % 3 == 1 ? std::optional<int>(i % 1500) : std::nullopt;
            // 97 shares no factor with 12, so the 104 stalled rows are spread over all kinds and
            // states.
            const std::optional<QString> stall =
                i % 97 == 0 ? std::optional<QString>(QStringLiteral("slow line")) : std::nullopt;
            const RowBadges b =
                RowBadges::of(links[static_cast<std::size_t>(i)], ms, pinging, stall, strings);
            shown += b.host.isEmpty() ? 0 : 1;
        }
        passes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    // Kept apart because it also pays for whatever is done only once, such as filling cold caches.
    const double first = passes.front();
    // The median and the worst time come from these 14 passes alone, so a slow first pass shows up
    // only in its own figure. There have to be at least two passes, or this list would be empty
    // when it is read below.
    std::vector<double> later(passes.begin() + 1, passes.end());
    std::sort(later.begin(), later.end());
    std::printf(
        "RowBadges for %d mixed rows: first pass %.1f ms, median of %zu later passes %.1f ms, worst %.1f ms "
        "(goal under 150 ms); %d hosts shown\n",
        kRows, first, later.size(), later[later.size() / 2], later.back(), shown / kPasses);
    return 0;
}
