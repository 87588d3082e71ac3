#include "features/vpn/connect/group_rows_model_links.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {

LinkFacts::Facts LinkFacts::work(const QString& link) {
    Facts f;
    f.info = ConfigParser::isInfoUri(link);
    f.candidate =
        !f.info && !link.startsWith(QLatin1String("dns://")) && !OpenVpnProfile::looksLikeShareUri(link);
    f.protocol = protocolOf(link);
    return f;
}

const LinkFacts::Facts& LinkFacts::of(const QString& link) {
    auto it = memo_.find(link);
    if (it == memo_.end()) it = memo_.insert(link, {work(link), 0});
    it->used = turn_;
    return it->facts;
}

void LinkFacts::prune(qsizetype inUse) {
    if (memo_.size() > 2 * inUse + 64) {
        for (auto it = memo_.begin(); it != memo_.end();)
            it = it->used == turn_ ? std::next(it) : memo_.erase(it);
    }
    ++turn_;
}

bool LinkFacts::isInfo(LinkFacts* memo, const QString& link) {
    return memo ? memo->of(link).info : ConfigParser::isInfoUri(link);
}

bool LinkFacts::isCandidate(LinkFacts* memo, const QString& link) {
    return (memo ? memo->of(link) : work(link)).candidate;
}

ProtocolLabel LinkFacts::protocol(LinkFacts* memo, const QString& link, const QString& otherLabel) {
    ProtocolLabel p = memo ? memo->of(link).protocol : protocolOf(link);
    if (p.label.isEmpty()) p.label = otherLabel;
    return p;
}

}  // namespace harlix
