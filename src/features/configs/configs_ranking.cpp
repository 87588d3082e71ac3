#include "features/configs/configs_ranking.h"

#include "features/configs/configs_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace harlix {

using namespace std::chrono_literals;

namespace {
// Positions in the given order, measured ones first by latency, then by position; the order is
// total. Each position goes with its latency into one number, so that the sort compares integers:
// measured ones have the top bit clear and the latency (its sign flipped, to sort as unsigned)
// above the position's 31 bits.
std::vector<size_t> latencyOrder(const std::vector<std::optional<int>>& latency) {
    std::vector<std::uint64_t> keys;
    keys.reserve(latency.size());
    for (size_t i = 0; i < latency.size(); ++i) {
        const std::uint64_t at = std::uint64_t(i);
        keys.push_back(latency[i] ? std::uint64_t(std::uint32_t(*latency[i]) ^ 0x80000000u) << 31 | at
                                  : std::uint64_t{1} << 63 | at);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (std::uint64_t k : keys) order.push_back(size_t(k & 0x7fffffffu));
    return order;
}
}  // namespace

std::vector<ConfigEntry> rankByLatency(std::vector<ConfigEntry> entries, const LatencyOfLink& latencyOf) {
    std::vector<std::optional<int>> latency;
    latency.reserve(entries.size());
    for (const ConfigEntry& e : entries) latency.push_back(latencyOf(e.uri));
    std::vector<ConfigEntry> out;
    out.reserve(entries.size());
    for (size_t i : latencyOrder(latency)) out.push_back(std::move(entries[i]));
    return out;
}

std::vector<ConfigEntry> preferGreen(std::vector<ConfigEntry> entries, const IsMarked& marked) {
    std::vector<ConfigEntry> green;
    for (const ConfigEntry& e : entries)
        if (!marked(e.uri)) green.push_back(e);
    if (green.empty()) return entries;
    return green;
}

namespace {
const QString kImportedId = QStringLiteral("imported");
const QString kFreeId = QStringLiteral("free");

// The lists of a state in lookup order: the groups, the free list, the imported rows.
size_t listCount(const ConfigsState& s) { return s.groups.size() + 2; }

const std::vector<PingedConfig>& rowsOf(const ConfigsState& s, size_t list) {
    if (list < s.groups.size()) return s.groups[list].configs;
    return list == s.groups.size() ? s.freeConfigs : s.importedConfigs;
}

const QString& idOf(const ConfigsState& s, size_t list) {
    if (list < s.groups.size()) return s.groups[list].id;
    return list == s.groups.size() ? kFreeId : kImportedId;
}

}  // namespace

// Where each listed row is, by link and by connection key. It depends only on the group ids and
// the links of the list, in order, not on latencies, which are read from the list when asked; so
// it is worked out once and kept while the list keeps that shape (a sweep changes latencies only,
// and a rebuild from unchanged stores gives the same links).
class RowPlaces {
public:
    // A listed link: its group (the first list with a row of the link's connection key, or the
    // earlier list of that list's id, where lookups by the id go), and there the first row with
    // the link, else the first with its key; -1 for none.
    struct Place {
        int list = -1;
        int row = -1;
        int keyRow = -1;
        bool info = false;  // an information line
    };

    // `previous`, the places of an earlier shape of the list, lends its numbering of links and
    // keys: the rows the two share cost no look-up of their text.
    RowPlaces(const ConfigsState& s, const RowPlaces* previous) {
        const size_t lists = listCount(s);
        size_t rows = 0;
        for (size_t j = 0; j < lists; ++j) rows += rowsOf(s, j).size();
        // Links and keys no longer listed stay numbered; start afresh once they are many.
        if (previous && size_t(previous->linkIds_.size()) > 2 * rows + 1024) previous = nullptr;
        if (previous) {
            linkIds_ = previous->linkIds_;
            keyIds_ = previous->keyIds_;
            keyOfLink_ = previous->keyOfLink_;
            infoOf_ = previous->infoOf_;
        } else {
            linkIds_.reserve(qsizetype(rows));
            keyIds_.reserve(qsizetype(rows));
        }
        links_.reserve(rows);
        linkOfRow_.reserve(rows);
        starts_.reserve(lists + 1);
        ids_.reserve(lists);
        places_.assign(size_t(linkIds_.size()), Place{});
        keyPlaces_.assign(size_t(keyIds_.size()), KeyPlace{});
        QHash<QString, int> firstWithId;
        for (size_t j = 0; j < lists; ++j) {
            ids_.push_back(idOf(s, j));
            // The first list with an id is the one every lookup by that id finds.
            const auto first = firstWithId.constFind(ids_.back());
            const int c = first != firstWithId.cend() ? *first : int(j);
            if (first == firstWithId.cend()) firstWithId.insert(ids_.back(), c);
            starts_.push_back(links_.size());
            const std::vector<PingedConfig>& list = rowsOf(s, j);
            for (size_t i = 0; i < list.size(); ++i) {
                const QString& link = list[i].entry.uri;
                links_.push_back(link);
                const int id = numberOf(link, previous);
                linkOfRow_.push_back(id);
                // Both are final once set: a later row never moves a key to an earlier list.
                KeyPlace& k = keyPlaces_[size_t(keyOfLink_[size_t(id)])];
                if (k.list < 0) {
                    k.list = c;
                    if (c == int(j)) k.row = int(i);
                }
                Place& p = places_[size_t(id)];
                if (p.list < 0) p = Place{k.list, -1, k.row, infoOf_[size_t(id)]};
                if (p.row < 0 && p.list == int(j)) p.row = int(i);
            }
        }
        starts_.push_back(links_.size());
        indexTexts();
    }

    // Whether `s` has the group ids and links this was built from, in the same order.
    bool fits(const ConfigsState& s) {
        bool adopted = false;
        const bool same = sameShape(s, adopted);
        // Also when it does not fit: the texts given up must leave the index by address.
        if (adopted) indexTexts();
        return same;
    }

    // The place of a link that some row has as its link exactly; null when none has.
    const Place* listed(const QString& link) const {
        if (const std::optional<size_t> at = rowOf(link)) return &places_[size_t(linkOfRow_[*at])];
        return nullptr;
    }

    bool exists(const QString& link) const { return listed(link) != nullptr; }

    QString groupOf(const QString& link) const {
        if (const Place* p = listed(link)) return ids_[size_t(p->list)];
        if (const auto it = keyIds_.constFind(_connKeyOf(link)); it != keyIds_.cend()) {
            const KeyPlace& k = keyPlaces_[size_t(*it)];
            if (k.list >= 0) return ids_[size_t(k.list)];
        }
        return kImportedId;
    }

    // The latency of a listed link as the row of its group that a lookup finds has it in `s`
    // (which fits): by link first, then by connection key; none without one or when not found.
    std::optional<int> latency(const ConfigsState& s, const Place& p) const {
        const int row = p.row >= 0 ? p.row : p.keyRow;
        if (row < 0) return std::nullopt;
        const std::optional<int>& ping = rowsOf(s, size_t(p.list))[size_t(row)].ping;
        return ping && *ping >= 0 ? ping : std::nullopt;
    }

private:
    // A connection key's first list and there its first row; no row when an earlier list has that
    // list's id (lookups by the id go there).
    struct KeyPlace {
        int list = -1;
        int row = -1;
    };

    // The link's number: the previous places' when they listed the very same text, else by
    // content, else a new one with its key and information-line answer from the remembered table.
    int numberOf(const QString& link, const RowPlaces* previous) {
        if (previous)
            if (const auto it = previous->byText_.constFind(link.constData());
                it != previous->byText_.cend() && previous->links_[*it].size() == link.size())
                return previous->linkOfRow_[*it];
        if (const auto it = linkIds_.constFind(link); it != linkIds_.cend()) return *it;
        LinkFacts facts = _linkFacts(link);
        auto key = keyIds_.constFind(facts.key);
        if (key == keyIds_.cend()) {
            key = keyIds_.insert(std::move(facts.key), int(keyIds_.size()));
            keyPlaces_.push_back(KeyPlace{});
        }
        const int id = int(linkIds_.size());
        linkIds_.insert(link, id);
        keyOfLink_.push_back(*key);
        infoOf_.push_back(facts.info);
        places_.push_back(Place{});
        return id;
    }

    // A row with the link, by position among all rows.
    std::optional<size_t> rowOf(const QString& link) const {
        // Candidates are mostly copies of the rows' links: their characters are the rows' own.
        if (const auto it = byText_.constFind(link.constData());
            it != byText_.cend() && links_[*it].size() == link.size())
            return *it;
        if (const auto it = linkIds_.constFind(link); it != linkIds_.cend() && places_[size_t(*it)].list >= 0)
            return firstRow_[size_t(*it)];
        return std::nullopt;
    }

    bool sameShape(const ConfigsState& s, bool& adopted) {
        if (listCount(s) != ids_.size()) return false;
        for (size_t j = 0; j < ids_.size(); ++j) {
            const std::vector<PingedConfig>& list = rowsOf(s, j);
            if (list.size() != starts_[j + 1] - starts_[j] || !sameText(ids_[j], idOf(s, j), adopted))
                return false;
            QString* kept = links_.data() + starts_[j];
            for (const PingedConfig& r : list)
                if (!sameText(*kept++, r.entry.uri, adopted)) return false;
        }
        return true;
    }

    // The same text: by its shared characters first, else by content, keeping the newer copy so
    // that the next comparison is by identity again.
    static bool sameText(QString& kept, const QString& now, bool& adopted) {
        if (kept.constData() == now.constData() && kept.size() == now.size()) return true;
        if (kept != now) return false;
        kept = now;
        adopted = true;
        return true;
    }

    // Every kept link by the address of its characters, which the copy in links_ keeps from being
    // freed and reused for another text while it is listed here.
    void indexTexts() {
        byText_.clear();
        byText_.reserve(qsizetype(links_.size()));
        firstRow_.assign(places_.size(), 0);
        for (size_t at = links_.size(); at-- > 0;) {
            byText_.insert(links_[at].constData(), at);
            firstRow_[size_t(linkOfRow_[at])] = at;
        }
    }

    std::vector<QString> ids_;
    // Every row's link and its number, list after list; list j's rows from starts_[j].
    std::vector<QString> links_;
    std::vector<int> linkOfRow_;
    std::vector<size_t> starts_;
    // Links and connection keys by number, with what is known of each link.
    QHash<QString, int> linkIds_;
    QHash<QString, int> keyIds_;
    std::vector<int> keyOfLink_;
    std::vector<bool> infoOf_;
    // By link number (no list: not listed now) and by key number; a listed link's first row.
    std::vector<Place> places_;
    std::vector<KeyPlace> keyPlaces_;
    std::vector<size_t> firstRow_;
    QHash<const QChar*, size_t> byText_;
};

std::shared_ptr<const RowPlaces> ConfigsController::_places() const {
    if (!_rowPlaces || !_rowPlaces->fits(current()))
        _rowPlaces = std::make_shared<RowPlaces>(current(), _rowPlaces.get());
    return _rowPlaces;
}

QString ConfigsController::_groupOf(const QString& link) const { return _places()->groupOf(link); }

bool ConfigsController::_exists(const QString& link) const { return _places()->exists(link); }

QCoro::Task<std::vector<ConfigEntry>> ConfigsController::rankForAuto(std::vector<ConfigEntry> entries) {
    auto self = shared_from_this();
    dbg::print(u"sweep", QStringLiteral("rankForAuto %1").arg(entries.size()));
    std::vector<ConfigEntry> candidates;
    {
        // Listed links are told from the rows' index, which the ranking needs anyway.
        const std::shared_ptr<const RowPlaces> places = entries.size() >= 2 ? _places() : nullptr;
        candidates.reserve(entries.size());
        for (ConfigEntry& e : entries) {
            const RowPlaces::Place* place = places ? places->listed(e.uri) : nullptr;
            if (!(place ? place->info : _isInfoLink(e.uri))) candidates.push_back(std::move(e));
        }
    }
    if (candidates.size() < 2) co_return candidates;

    const bool wasBusy = sweeping();
    const std::chrono::milliseconds deadline = parts_.clock.monotonic() + parts_.rankBudget;
    while (sweeping() && parts_.clock.monotonic() < deadline) {
        auto poll = QCoro::sleepFor(100ms);
        co_await std::move(poll);
    }
    const std::chrono::milliseconds budget =
        wasBusy ? deadline - parts_.clock.monotonic() : parts_.rankBudget;

    if (!sweeping() && (!wasBusy || budget > 1s)) {
        std::vector<RowTarget> targets;
        {
            const std::shared_ptr<const RowPlaces> places = _places();
            for (const ConfigEntry& e : candidates) targets.push_back({places->groupOf(e.uri), e.uri});
        }
        SweepRunner::RunOptions options;
        options.yieldIfBusy = true;
        SweepRunner::Body body = [self, targets, budget](PingCancelToken token) -> QCoro::Task<void> {
            return [](std::shared_ptr<ConfigsController> c, std::vector<RowTarget> t, PingCancelToken tok,
                      std::chrono::milliseconds limit) -> QCoro::Task<void> {
                // The measuring never outlasts what is left of the budget.
                auto stop = std::make_shared<QTimer>();
                stop->setSingleShot(true);
                QObject::connect(stop.get(), &QTimer::timeout, [tok]() mutable { tok.cancel(); });
                stop->start(std::max(limit, 0ms));
                try {
                    auto measuring = c->_pingTargets(std::move(t), tok);
                    co_await std::move(measuring);
                } catch (...) {
                    stop->stop();
                    throw;
                }
                stop->stop();
            }(self, targets, std::move(token), budget);
        };
        auto running = runner().run(std::move(body), options);
        co_await std::move(running);
    }
    if (!mounted()) co_return std::vector<ConfigEntry>{};

    // Kept, their latencies and marks with one look-up of each link; the marks read once serve both
    // the latencies and the preference, as no wait comes between them.
    const std::shared_ptr<const RowPlaces> places = _places();
    const ConfigsState& now = current();
    const QMap<QString, QString>& stalled = now.stalled;
    std::vector<ConfigEntry> kept;
    std::vector<std::optional<int>> latency;
    std::vector<bool> marked;
    kept.reserve(candidates.size());
    latency.reserve(candidates.size());
    marked.reserve(candidates.size());
    for (ConfigEntry& e : candidates) {
        const RowPlaces::Place* place = places->listed(e.uri);
        if (!place) continue;
        const bool mark = !stalled.isEmpty() && stalled.contains(e.uri);
        latency.push_back(mark ? std::nullopt : places->latency(now, *place));
        marked.push_back(mark);
        kept.push_back(std::move(e));
    }
    const std::vector<size_t> order = latencyOrder(latency);
    const bool allMarked = std::all_of(marked.begin(), marked.end(), [](bool m) { return m; });
    std::vector<ConfigEntry> ranked;
    ranked.reserve(kept.size());
    for (size_t i : order)
        if (allMarked || !marked[i]) ranked.push_back(std::move(kept[i]));
    co_return ranked;
}

}  // namespace harlix
