#include "features/configs/selection_row_index.h"

#include "vpn_core/parse/connection_keys.h"

#include <algorithm>
#include <thread>

namespace harlix::selection {

namespace {

const QString kFree = QStringLiteral("free");
const QString kImported = QStringLiteral("imported");

bool sameText(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

}  // namespace

std::vector<RowRef> rowsOf(const ConfigsState& state) {
    size_t n = state.freeConfigs.size() + state.importedConfigs.size();
    for (const ConfigGroup& g : state.groups) n += g.configs.size();
    std::vector<RowRef> rows;
    rows.reserve(n);
    for (const PingedConfig& r : state.freeConfigs) rows.push_back({&r, SelSource::free, &kFree});
    for (const ConfigGroup& g : state.groups)
        for (const PingedConfig& r : g.configs) rows.push_back({&r, SelSource::group, &g.id});
    for (const PingedConfig& r : state.importedConfigs) rows.push_back({&r, SelSource::imported, &kImported});
    return rows;
}

RowKeys& RowKeys::forRows(const std::vector<RowRef>& rows) {
    thread_local RowKeys keys;
    if (!keys.matches(rows)) keys.rebuild(rows);
    return keys;
}

bool RowKeys::matches(const std::vector<RowRef>& rows) const {
    if (rows.size() != links_.size()) return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!sameText(rows[i].row->entry.uri, links_[i])) return false;
    return true;
}

void RowKeys::rebuild(const std::vector<RowRef>& rows) {
    std::vector<QString> oldLinks = std::move(links_);
    std::vector<QString> oldConn = std::move(connKeys_);
    std::vector<std::optional<QString>> oldServer = std::move(serverKeys_);
    // Texts that moved to another position are found by their buffer.
    QHash<const QChar*, size_t> oldAt;
    bool oldAtBuilt = false;
    const auto previous = [&](const QString& link) -> std::optional<size_t> {
        if (!oldAtBuilt) {
            oldAt.reserve(qsizetype(oldLinks.size()));
            for (size_t i = 0; i < oldLinks.size(); ++i) oldAt.insert(oldLinks[i].constData(), i);
            oldAtBuilt = true;
        }
        const auto it = oldAt.constFind(link.constData());
        if (it == oldAt.constEnd() || oldLinks[*it].size() != link.size()) return std::nullopt;
        return *it;
    };

    links_.clear();
    connKeys_.clear();
    serverKeys_.clear();
    firstWithKey_.clear();
    links_.reserve(rows.size());
    connKeys_.reserve(rows.size());
    serverKeys_.reserve(rows.size());
    std::vector<size_t> fresh;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString& link = rows[i].row->entry.uri;
        std::optional<size_t> from;
        if (i < oldLinks.size() && sameText(oldLinks[i], link))
            from = i;
        else if (!oldLinks.empty())
            from = previous(link);
        links_.push_back(link);
        if (from) {
            connKeys_.push_back(oldConn[*from]);
            serverKeys_.push_back(oldServer[*from]);
        } else {
            connKeys_.emplace_back();
            serverKeys_.push_back(std::nullopt);
            fresh.push_back(i);
        }
    }
    computeConnKeys(fresh);
    // Chains of equal keys, built backwards so that each runs in ascending order; no list per key.
    firstWithKey_.reserve(qsizetype(rows.size()));
    nextWithKey_.assign(rows.size(), -1);
    // The hash holds position + 1, so that its default 0 means "none yet".
    for (size_t i = connKeys_.size(); i-- > 0;) {
        int& head = firstWithKey_[connKeys_[i]];
        nextWithKey_[i] = head - 1;
        head = int(i) + 1;
    }
}

void RowKeys::computeConnKeys(const std::vector<size_t>& positions) {
    // A first list of many thousand rows is worth a few threads: the parse is pure, and each
    // thread writes its own positions only.
    constexpr size_t kPerThread = 2500;
    const size_t threads = std::min<size_t>(
        {positions.size() / kPerThread, std::max(1u, std::thread::hardware_concurrency()), 8});
    const auto work = [this, &positions](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) connKeys_[positions[k]] = connKey(links_[positions[k]]);
    };
    if (threads < 2) {
        work(0, positions.size());
        return;
    }
    std::vector<std::thread> pool;
    const size_t chunk = (positions.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work, std::min(t * chunk, positions.size()),
                          std::min((t + 1) * chunk, positions.size()));
    work(0, std::min(chunk, positions.size()));
    for (std::thread& th : pool) th.join();
}

std::vector<int> RowKeys::withConnKey(const QString& key) const {
    std::vector<int> positions;
    const auto it = firstWithKey_.constFind(key);
    for (int p = it == firstWithKey_.constEnd() ? -1 : *it - 1; p >= 0; p = nextWithKey_[size_t(p)])
        positions.push_back(p);
    return positions;
}

const QString& RowKeys::serverKeyAt(int position) {
    std::optional<QString>& key = serverKeys_[size_t(position)];
    if (!key) key = serverKey(links_[size_t(position)]);
    return *key;
}

}  // namespace harlix::selection
