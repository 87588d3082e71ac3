#include "features/vpn/connect/group_rows_model_links.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {

RowLinkFacts::Facts RowLinkFacts::work(const QString& link) {
    Facts f;
    f.info = ConfigParser::isInfoUri(link);
    f.candidate =
        !f.info && !link.startsWith(QLatin1String("dns://")) && !OpenVpnProfile::looksLikeShareUri(link);
    f.protocol = protocolOf(link);
    return f;
}

const RowLinkFacts::Facts& RowLinkFacts::of(const QString& link) {
    // Only texts that own their memory: a raw text's buffer may be freed under us.
    const bool owned = link.capacity() > 0;
    if (owned) {
        const auto held = byAddress_.find(link.constData());
        if (held != byAddress_.end() && held->text.size() == link.size()) {
            held->used = turn_;
            return held->facts;
        }
    }
    auto it = memo_.find(link);
    if (it == memo_.end()) {
        Facts f = work(link);
        f.id = nextId_++;
        it = memo_.insert(link, {f, 0});
    }
    it->used = turn_;
    if (owned) return byAddress_.insert(link.constData(), {link, it->facts, turn_})->facts;
    return it->facts;
}

void RowLinkFacts::prune(qsizetype inUse) {
    if (memo_.size() > 2 * inUse + 64 || byAddress_.size() > 2 * inUse + 64) {
        // A link found by its address keeps its number too.
        for (auto held = byAddress_.begin(); held != byAddress_.end();) {
            if (held->used != turn_) {
                held = byAddress_.erase(held);
                continue;
            }
            if (auto it = memo_.find(held->text); it != memo_.end()) it->used = turn_;
            ++held;
        }
        for (auto it = memo_.begin(); it != memo_.end();)
            it = it->used == turn_ ? std::next(it) : memo_.erase(it);
    }
    ++turn_;
}

bool RowLinkFacts::isInfo(RowLinkFacts* memo, const QString& link) {
    return memo ? memo->of(link).info : ConfigParser::isInfoUri(link);
}

bool RowLinkFacts::isCandidate(RowLinkFacts* memo, const QString& link) {
    return (memo ? memo->of(link) : work(link)).candidate;
}

ProtocolLabel RowLinkFacts::protocol(RowLinkFacts* memo, const QString& link, const QString& otherLabel) {
    ProtocolLabel p = memo ? memo->of(link).protocol : protocolOf(link);
    if (p.label.isEmpty()) p.label = otherLabel;
    return p;
}

}  // namespace harlix
