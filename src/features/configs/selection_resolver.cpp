#include "features/configs/selection_resolver.h"

#include "features/configs/selection_row_index.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <QHashFunctions>

namespace harlix {

namespace {

using selection::RowKeys;
using selection::RowRef;

const QLatin1StringView kAuto("auto:");

bool _sameRemark(const PingedConfig& row, const QString& key) {
    const QString remark = ConfigEntry::remarkFromUri(key).trimmed();
    return !remark.isEmpty() && remark == row.entry.remark.trimmed();
}

template <typename List, typename Test>
std::optional<typename List::value_type> _first(const List& list, Test test) {
    for (const auto& item : list)
        if (test(item)) return item;
    return std::nullopt;
}

SelHit hitOf(const RowRef& r) { return SelHit{*r.row, r.source, *r.groupId}; }

bool groupExists(const ConfigsState& state, QStringView id) {
    for (const ConfigGroup& g : state.groups)
        if (g.id == id) return true;
    return false;
}

bool listsReady(const SelectionInputs& in) {
    if (!in.state.cacheLoaded || !in.state.subsSettled) return false;
    if (!in.savedGroup.isEmpty() && in.savedGroup != QLatin1StringView("free")) return true;
    if (!in.state.freeLoading) return true;
    return in.state.freeFetchedOnce;
}

bool usableForAuto(const QString& link) {
    return !ConfigParser::isDnsUri(link) && !ConfigParser::isInfoUri(link);
}

std::optional<QString> nonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

QString selSourceName(SelSource source) {
    switch (source) {
        case SelSource::free:
            return QStringLiteral("free");
        case SelSource::group:
            return QStringLiteral("group");
        case SelSource::imported:
            return QStringLiteral("imported");
    }
    return QString();
}

QString SelectionDecision::toString() const {
    const auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    return QStringLiteral("SelectionDecision(") + text(uri) + QStringLiteral(", auto: ") +
           (isAuto ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", persistGroup: ") +
           text(persistGroup) + u')';
}

size_t qHash(const SelectionDecision& d, size_t seed) noexcept {
    return qHashMulti(seed, d.uri.has_value(), d.uri.value_or(QString()), d.isAuto,
                      d.persistGroup.has_value(), d.persistGroup.value_or(QString()));
}

std::optional<SelHit> resolveSelection(const QString& key, const ConfigsState& state,
                                       const std::optional<QString>& savedGroupId) {
    if (key.isEmpty() || key.startsWith(kAuto)) return std::nullopt;
    const std::vector<RowRef> rows = selection::rowsOf(state);
    RowKeys& keys = RowKeys::forRows(rows);

    // Equal links have equal keys, so the exact match is among the same-key rows.
    const std::vector<int> same = keys.withConnKey(connKey(key));
    for (int p : same)
        if (rows[size_t(p)].row->entry.uri == key) return hitOf(rows[size_t(p)]);
    if (!same.empty()) {
        const auto pick = [&](auto test) -> std::optional<SelHit> {
            for (int p : same)
                if (test(rows[size_t(p)])) return hitOf(rows[size_t(p)]);
            return std::nullopt;
        };
        if (auto h = pick([](const RowRef& r) { return r.source == SelSource::free; })) return h;
        if (savedGroupId)
            if (auto h = pick([&](const RowRef& r) { return *r.groupId == *savedGroupId; })) return h;
        if (auto h = pick([&](const RowRef& r) { return _sameRemark(*r.row, key); })) return h;
        return hitOf(rows[size_t(same.front())]);
    }

    if (!savedGroupId || savedGroupId->isEmpty()) return std::nullopt;
    const QString server = serverKey(key);
    if (server == ConfigParser::_trim(key)) return std::nullopt;

    std::vector<int> sameServer;
    for (size_t i = 0; i < rows.size(); ++i)
        if (*rows[i].groupId == *savedGroupId && keys.serverKeyAt(int(i)) == server)
            sameServer.push_back(int(i));
    if (sameServer.size() == 1) return hitOf(rows[size_t(sameServer.front())]);
    if (sameServer.size() > 1) {
        std::vector<int> named;
        for (int p : sameServer)
            if (_sameRemark(*rows[size_t(p)].row, key)) named.push_back(p);
        if (named.size() == 1) return hitOf(rows[size_t(named.front())]);
    }

    std::optional<RowRef> byName;
    int count = 0;
    for (const RowRef& r : rows) {
        if (r.source != SelSource::group || *r.groupId != *savedGroupId) continue;
        if (ConfigParser::isInfoUri(r.row->entry.uri) || !_sameRemark(*r.row, key)) continue;
        if (++count > 1) return std::nullopt;
        byName = r;
    }
    if (byName) return hitOf(*byName);
    return std::nullopt;
}

std::optional<QString> groupIdOf(const QString& key, const ConfigsState& state) {
    if (key.startsWith(kAuto)) return key.mid(kAuto.size());
    if (auto hit = resolveSelection(key, state)) return hit->groupId;
    return std::nullopt;
}

SelectionDecision decideSelection(const SelectionInputs& in) {
    const ConfigsState& state = in.state;
    const bool ready = listsReady(in);
    std::optional<QString> current = in.current;

    if (current && current->startsWith(kAuto)) {
        if (groupExists(state, QStringView(*current).mid(kAuto.size())) || !ready)
            return {current, in.currentAuto, std::nullopt};
        current.reset();  // its group is gone
    }

    if ((in.currentAuto || !current) && in.restored && !in.savedUri.isEmpty() && in.savedUri != current &&
        !in.busy) {
        if (in.savedUri.startsWith(kAuto)) {
            if (groupExists(state, QStringView(in.savedUri).mid(kAuto.size())))
                return {in.savedUri, false, std::nullopt};
        } else if (auto hit = resolveSelection(in.savedUri, state, nonEmpty(in.savedGroup))) {
            const QString& link = hit->row.entry.uri;
            return {link, false, link == in.savedUri ? std::nullopt : std::optional<QString>(hit->groupId)};
        }
    }

    if (current) {
        const bool sameAsSaved = !in.currentAuto && *current == in.savedUri;
        const std::optional<QString> group = sameAsSaved ? nonEmpty(in.savedGroup) : std::nullopt;
        if (auto hit = resolveSelection(*current, state, group)) {
            const QString& link = hit->row.entry.uri;
            return {link, in.currentAuto,
                    sameAsSaved && link != in.savedUri ? std::optional<QString>(hit->groupId) : std::nullopt};
        }
        if (!ready) return {current, in.currentAuto, std::nullopt};
    }

    if (!in.restored || !ready) {
        if (current) return {current, in.currentAuto, std::nullopt};
        return {std::nullopt, false, std::nullopt};
    }

    if (in.connectedUri && !in.connectedUri->isEmpty())
        if (auto hit = resolveSelection(*in.connectedUri, state))
            return {hit->row.entry.uri, true, std::nullopt};

    if (state.groups.size() >= 2) return {std::nullopt, false, std::nullopt};

    if (state.groups.size() == 1) {
        const ConfigGroup& g = state.groups.front();
        if (g.kind == GroupKind::customSub && !g.endedReason) {
            int usable = 0;
            for (const PingedConfig& r : g.configs) {
                const QString& link = r.entry.uri;
                if (!ConfigParser::isInfoUri(link) && !ConfigParser::isDnsUri(link) &&
                    !OpenVpnProfile::looksLikeShareUri(link))
                    ++usable;
            }
            if (usable >= 2) return {QString(kAuto) + g.id, true, std::nullopt};
        }
    }

    if (auto row = autoPickRow(state)) return {row->entry.uri, true, std::nullopt};
    return {std::nullopt, false, std::nullopt};
}

std::optional<PingedConfig> autoPickRow(const ConfigsState& state) {
    std::vector<const PingedConfig*> usable;
    const auto gather = [&](const std::vector<PingedConfig>& rows) {
        for (const PingedConfig& r : rows)
            if (usableForAuto(r.entry.uri)) usable.push_back(&r);
    };
    for (const ConfigGroup& g : state.groups) gather(g.configs);
    gather(state.freeConfigs);
    gather(state.importedConfigs);
    if (auto measured = _first(usable, [](const PingedConfig* r) { return r->ping.has_value(); }))
        return **measured;
    if (!usable.empty()) return *usable.front();
    return std::nullopt;
}

std::optional<ConfigEntry> autoPickEntry(const std::vector<ConfigEntry>& candidates,
                                         const std::optional<QString>& pickTag, const ConfigsState& state,
                                         const QString& groupId) {
    if (candidates.empty()) return std::nullopt;
    size_t index = 0;
    if (pickTag && pickTag->startsWith(QLatin1StringView("node_"))) {
        bool ok = false;
        const int n = QStringView(*pickTag).mid(5).toInt(&ok);
        if (ok && n >= 0 && size_t(n) < candidates.size()) index = size_t(n);
    }
    const ConfigEntry& candidate = candidates[index];
    if (auto hit = resolveSelection(candidate.uri, state, groupId)) return hit->row.entry;
    return candidate;
}

}  // namespace harlix
