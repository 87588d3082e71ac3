#include "features/vpn/connect/row_moves.h"

#include <QHash>

namespace harlix {

std::optional<std::vector<int>> newPlaces(const QStringList& now, const QStringList& next) {
    if (now.size() != next.size()) return std::nullopt;
    QHash<QString, int> placeOf;
    placeOf.reserve(next.size());
    for (int i = 0; i < next.size(); ++i) {
        if (placeOf.contains(next[i])) return std::nullopt;
        placeOf.insert(next[i], i);
    }
    std::vector<int> places(size_t(now.size()), -1);
    std::vector<bool> taken(size_t(now.size()), false);
    for (int i = 0; i < now.size(); ++i) {
        const auto it = placeOf.constFind(now[i]);
        if (it == placeOf.constEnd() || taken[size_t(*it)]) return std::nullopt;
        taken[size_t(*it)] = true;
        places[size_t(i)] = *it;
    }
    return places;
}

namespace {

// Per new place: whether its row belongs to the longest increasing run of `places`.
std::vector<bool> staying(const std::vector<int>& places) {
    const size_t n = places.size();
    std::vector<int> tails;  // per run length, the row ending the best run of that length
    std::vector<int> before(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), places[i],
                                         [&](int row, int place) { return places[size_t(row)] < place; });
        if (at != tails.begin()) before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(int(i));
        else
            *at = int(i);
    }
    std::vector<bool> stays(n, false);
    for (int row = tails.empty() ? -1 : tails.back(); row >= 0; row = before[size_t(row)])
        stays[size_t(places[size_t(row)])] = true;
    return stays;
}

}  // namespace

std::optional<std::vector<RowMove>> rowMoves(const std::vector<int>& places, std::size_t most) {
    const int n = int(places.size());
    const std::vector<bool> stays = staying(places);
    std::vector<int> order = places;              // the new places in the rows' current order
    std::vector<int> at(static_cast<size_t>(n));  // per new place, its row's current index
    for (int i = 0; i < n; ++i) at[size_t(order[size_t(i)])] = i;

    // Places are settled from the top: each moving row goes right after the row of the place
    // before it, which stays or was settled already, so the settled rows are always in order.
    std::vector<RowMove> moves;
    for (int place = 0; place < n; ++place) {
        if (stays[size_t(place)]) continue;
        const int from = at[size_t(place)];
        int count = 1;
        while (place + count < n && !stays[size_t(place + count)] &&
               at[size_t(place + count)] == from + count)
            ++count;
        const int to = place == 0 ? 0 : at[size_t(place - 1)] + 1;
        if (to < from || to > from + count) {
            const RowMove m{from, from + count - 1, to};
            applyRowMove(order, m);
            const int lo = std::min(from, to);
            const int hi = std::max(from + count, to);
            for (int i = lo; i < hi; ++i) at[size_t(order[size_t(i)])] = i;
            if (moves.size() == most) return std::nullopt;
            moves.push_back(m);
        }
        place += count - 1;
    }
    return moves;
}

}  // namespace harlix
