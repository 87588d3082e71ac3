#include "features/vpn/connect/group_rows_model_links.h"

#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <utility>

namespace harlix {

RowLinkFacts::Facts RowLinkFacts::work(const QString& link) {
    Facts f;
    f.info = ConfigParser::isInfoUri(link);
    f.candidate =
        !f.info && !link.startsWith(QLatin1String("dns://")) && !OpenVpnProfile::looksLikeShareUri(link);
    f.protocol = protocolOf(link);
    return f;
}

RowLinkFacts::Held& RowLinkFacts::slotFor(const QChar* at) {
    const std::size_t mask = byAddress_.size() - 1;
    std::size_t i =
        static_cast<std::size_t>((reinterpret_cast<quintptr>(at) * 0x9E3779B97F4A7C15ull) >> 29) & mask;
    while (byAddress_[i].at && byAddress_[i].at != at) i = (i + 1) & mask;
    return byAddress_[i];
}

quint16 RowLinkFacts::kindOf(const ProtocolLabel& p) {
    for (size_t k = 0; k < kinds_.size(); ++k)
        if (kinds_[k].order == p.order && kinds_[k].label == p.label) return static_cast<quint16>(k);
    kinds_.push_back(p);
    return static_cast<quint16>(kinds_.size() - 1);
}

void RowLinkFacts::grow() {
    std::vector<Held> old = std::exchange(byAddress_, std::vector<Held>(2 * byAddress_.size()));
    for (Held& h : old)
        if (h.at) slotFor(h.at) = std::move(h);
}

const RowLinkFacts::Facts& RowLinkFacts::of(const QString& link) {
    // A text at the address of one held here is over the held text's own characters, which it
    // keeps alive: whether the text owns its memory (a read of its header, apart from the
    // table, per row) matters only before holding it.
    if (Held& held = slotFor(link.constData()); held.at && held.text.size() == link.size()) {
        held.used = turn_;
        return held.facts;
    }
    // Only texts that own their memory are held: a raw text's buffer may be freed under us.
    const bool owned = link.capacity() > 0;
    auto it = memo_.find(link);
    if (it == memo_.end()) {
        Facts f = work(link);
        f.id = nextId_++;
        f.kind = kindOf(f.protocol);
        it = memo_.insert(link, {f, 0});
    }
    it->used = turn_;
    if (!owned) return it->facts;
    if (2 * (held_ + 1) > qsizetype(byAddress_.size())) grow();
    Held& slot = slotFor(link.constData());
    if (!slot.at) ++held_;
    slot = Held{link.constData(), link, it->facts, turn_};
    return slot.facts;
}

void RowLinkFacts::prune(qsizetype inUse) {
    if (memo_.size() > 2 * inUse + 64 || held_ > 2 * inUse + 64) {
        // A link found by its address keeps its number too.
        std::vector<Held> old = std::exchange(byAddress_, std::vector<Held>(byAddress_.size()));
        held_ = 0;
        for (Held& h : old) {
            if (!h.at || h.used != turn_) continue;
            if (auto it = memo_.find(h.text); it != memo_.end()) it->used = turn_;
            slotFor(h.at) = std::move(h);
            ++held_;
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
