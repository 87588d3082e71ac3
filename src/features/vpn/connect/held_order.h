#pragma once

#include "features/configs/config_entry.h"
#include "features/vpn/connect/group_rows_model_links.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

// A list's texts counted by the address of their characters: whether another list holds the
// very same texts, each as often, is then one probe per text, with neither hashing of the texts
// nor sorting. Only texts that own their characters count; a list with others is never matched.
class AddressCounts {
public:
    explicit AddressCounts(const QStringList& texts);
    // True when `texts` are this list's texts at the same addresses, in any order.
    bool sameTexts(const QStringList& texts) const;

private:
    std::size_t slotOf(const QChar* at) const;

    std::vector<const QChar*> keys_;  // null: a free slot
    std::vector<qsizetype> sizes_;
    std::vector<int> counts_;
    mutable std::vector<int> left_;  // counts still to meet, per check
    std::size_t mask_ = 0;
    qsizetype total_ = 0;
    bool usable_ = true;
};

// What one group remembers between builds: the row and section orders last shown and the
// number that tells the row wrappers to slide (raised when a shown order really changes).
struct OrderMemory {
    std::optional<QStringList> rowOrder;      // links
    std::optional<QStringList> sectionOrder;  // protocol labels
    int epoch = 0;
    // rowOrder's texts by address, once a build has needed them; rowOrder keeps the texts
    // alive, so the addresses cannot be reused by other texts.
    std::optional<AddressCounts> rowAddresses;
    // The row order by the links' numbers, for callers that number them (see RowLink).
    std::optional<std::vector<quint32>> rowIds;
};

// Both lists hold the same links the same number of times.
bool sameMembers(const QStringList& a, const QStringList& b);

QStringList linksOf(const std::vector<PingedConfig>& rows);

struct HeldRows {
    std::vector<PingedConfig> rows;
    bool held = false;  // the previous order was shown instead of the new one
};

// The rows in the order to show: while the user holds the list, a pure reorder keeps the order
// last shown (and is not remembered, so the release still sees it); a change of membership
// shows at once.
HeldRows heldOrder(OrderMemory& memory, std::vector<PingedConfig> rows, bool holding);

// A row as a build carries it: the row itself (which outlives the build) and its link's answers.
struct LinkedRow {
    const PingedConfig* row = nullptr;
    RowLink link;
};

struct HeldLinkedRows {
    std::vector<LinkedRow> rows;
    bool held = false;
};

// The same for rows whose links are numbered, one number per link text: the numbers are
// compared instead of the texts, and the rows are not copied. A memory is used with one form.
HeldLinkedRows heldOrder(OrderMemory& memory, std::vector<LinkedRow> rows, bool holding);

// prefix + "|" + link + "|" + n, n counting earlier rows with the same link.
QStringList rowKeys(const QString& prefix, const std::vector<PingedConfig>& rows);

}  // namespace harlix
