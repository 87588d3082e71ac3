#pragma once

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace harlix {

// One block of rows moved, as beginMoveRows takes it: rows `first`..`last` go before row `before`
// of the list as it stands just before this move.
struct RowMove {
    int first = 0;
    int last = 0;
    int before = 0;
    bool operator==(const RowMove&) const = default;
};

// The new place of each row of `now` in `next`; none when `next` is not `now` reordered (another
// length, other keys, or a key listed twice, whose rows could not be told apart).
std::optional<std::vector<int>> newPlaces(const QStringList& now, const QStringList& next);

// The moves that put the rows in their new places (`places[i]`: where the row now at i goes), in
// order. The longest run of rows already in their relative order stays put, so a dropped row is
// one move, and rows that travel together move as one block: a view keeps every delegate. None
// when it takes more than `most` moves.
std::optional<std::vector<RowMove>> rowMoves(const std::vector<int>& places,
                                             std::size_t most = std::numeric_limits<std::size_t>::max());

// Does to `rows` what the move does to a model's rows.
template <class T>
void applyRowMove(std::vector<T>& rows, const RowMove& m) {
    const auto first = rows.begin() + m.first;
    const auto end = rows.begin() + m.last + 1;
    const auto to = rows.begin() + m.before;
    if (m.before < m.first)
        std::rotate(to, first, end);
    else
        std::rotate(first, end, to);
}

}  // namespace harlix
