#pragma once

#include "features/configs/config_entry.h"
#include "features/configs/configs_state.h"
#include "features/configs/selection_resolver.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace harlix::selection {

// One row of a state in resolver order: the free rows, each group's rows, the imported rows.
struct RowRef {
    const PingedConfig* row;
    SelSource source;
    const QString* groupId;
};

std::vector<RowRef> rowsOf(const ConfigsState& state);

// Connection and server keys of one list's rows, by position. Keeps a reference to every link
// text it was built from: a row whose link still shares that text (same buffer, same length) has
// the same keys, so an unchanged list costs one pointer comparison per row instead of a parse.
class RowKeys {
public:
    // The keys for rows, rebuilt (reusing every text seen last time) when the links changed.
    // One per thread; valid until the next call on the same thread.
    static RowKeys& forRows(const std::vector<RowRef>& rows);

    // Positions whose connection key is key, ascending; empty when none.
    std::vector<int> withConnKey(const QString& key) const;
    // serverKey of the row's link, worked out on first use.
    const QString& serverKeyAt(int position);

private:
    bool matches(const std::vector<RowRef>& rows) const;
    void rebuild(const std::vector<RowRef>& rows);
    void computeConnKeys(const std::vector<size_t>& positions);

    std::vector<QString> links_;
    std::vector<QString> connKeys_;
    std::vector<std::optional<QString>> serverKeys_;
    QHash<QString, int> firstWithKey_;
    std::vector<int> nextWithKey_;
};

}  // namespace harlix::selection
