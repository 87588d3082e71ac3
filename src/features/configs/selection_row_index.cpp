#include "features/configs/selection_row_index.h"

#include "vpn_core/parse/connection_keys.h"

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
    byConnKey_.clear();
    links_.reserve(rows.size());
    connKeys_.reserve(rows.size());
    serverKeys_.reserve(rows.size());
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
            connKeys_.push_back(connKey(link));
            serverKeys_.push_back(std::nullopt);
        }
    }
    byConnKey_.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < connKeys_.size(); ++i) byConnKey_[connKeys_[i]].push_back(int(i));
}

const std::vector<int>& RowKeys::withConnKey(const QString& key) const {
    static const std::vector<int> none;
    const auto it = byConnKey_.constFind(key);
    return it == byConnKey_.constEnd() ? none : *it;
}

const QString& RowKeys::serverKeyAt(int position) {
    std::optional<QString>& key = serverKeys_[size_t(position)];
    if (!key) key = serverKey(links_[size_t(position)]);
    return *key;
}

}  // namespace harlix::selection
