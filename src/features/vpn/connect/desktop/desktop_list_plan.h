#pragma once

#include "features/configs/config_group.h"
#include "features/configs/configs_state.h"
#include "features/configs/custom_config.h"
#include "features/vpn/connect/group_rows_model_links.h"
#include "features/vpn/connect/protocol_sections.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace harlix {

enum class DesktopTab { free, subs, imported };

// One line of a tab body. Its key stays the same across plans while it shows the same thing, so
// the model can tell a moved line from a new one.
struct DesktopBlock {
    enum class Kind { chips, header, note, info, noMatch, empty, row, placeholder };
    Kind kind = Kind::row;
    QString key;
    size_t keyHash = 0;  // qHash(key) as the plan worked it out; 0 when not worked out

    // header
    QString title;
    int count = 0;
    bool collapsible = false;
    bool collapsed = false;
    bool pinned = false;  // a section header that stays on top while its rows scroll under it
    int span = 1;         // the header and the blocks of its section
    std::optional<double> meter;
    QString meta;
    QString ended;
    QStringList actions;  // tooltip keys, in order
    bool busy = false;

    // note, info, noMatch, empty; a row's and an information line's section key
    QString text;
    QString section;
    QString groupId;  // an imported row's import group; a subscription's id for its header

    // row and information line
    QString uri;
    QString host;
    QString proto;
    std::optional<int> ping;
    bool pinging = false;
    bool dns = false;
    bool selected = false;
    bool connected = false;
    bool ticked = false;
    bool selecting = false;
    bool free = false;
    bool imported = false;
    std::optional<int> drag;  // position in a reorderable group

    // chips: (id, label) pairs and the current id
    std::vector<std::pair<QString, QString>> options;
    QString value;

    // Every field; a new one belongs in it too. A model step compares each block that stayed,
    // whose texts are mostly the very ones the last plan made.
    bool operator==(const DesktopBlock&) const;
};

using DesktopPlan = std::vector<DesktopBlock>;

// The same characters, told without a call when they are the very same text (a plan's texts are
// mostly the ones the last plan made).
inline bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// A block key with its hash, worked out once per plan or kept from the last: keys are long,
// and a plan and its model step look each up more than once.
struct HashedKey {
    QString text;
    size_t hash = 0;
    bool operator==(const HashedKey& o) const { return hash == o.hash && text == o.text; }
};
inline size_t qHash(const HashedKey& k, size_t seed) { return k.hash ^ seed; }
// The block's key as a HashedKey, hashing it only when the plan did not.
HashedKey hashedKey(const DesktopBlock& b);

// What the search and the order read of a link, kept across publishes: a keystroke over ten
// thousand rows must not parse a link or mask a host again.
class DesktopLinkCache {
public:
    struct Facts {
        QString remark;       // the remark the rest was worked out for
        QString lowerRemark;  // lower-cased
        QString proto;        // the protocol label, empty for schemes of no known name
        QString lowerProto;
        QString host;  // masked, as the row shows it
        QString lowerHost;
        bool info = false;
        bool dns = false;
        bool named = false;  // the remark's fields are filled in
        // The row key last made for the link, with its prefix and hash: most plans make the
        // same again, and a shared text compares at once.
        mutable QString keyPrefix;
        mutable QString rowKey;
        mutable size_t rowKeyHash = 0;
        // Whether the remark restates a subscription's usage: 1 or 0, -1 until asked.
        mutable signed char usageLine = -1;
    };

    // The reference lasts until the next prune.
    const Facts& of(const QString& remark, const QString& link);
    qsizetype size() const { return qsizetype(facts_.size()); }
    RowLinkFacts& links() { return links_; }
    // Forgets links no longer listed once the cache is well past the rows in use.
    void prune(const QSet<QString>& inUse);

private:
    using Node = std::pair<const QString, Facts>;
    Facts& entry(const QString& link);

    // Node-based, so that the address index can point into it. A list's links are the same
    // shared texts publish after publish: their buffer's address finds them without hashing the
    // text. The index holds the text, so its buffer cannot be freed and given to another link.
    // It is open addressing in one flat array, never more than half full: one probe per row.
    std::unordered_map<QString, Facts> facts_;
    struct Held {
        const QChar* at = nullptr;  // null: a free slot
        QString text;
        Node* node = nullptr;
    };
    Held& slotFor(const QChar* at);
    std::vector<Held> byAddress_ = std::vector<Held>(64);
    qsizetype held_ = 0;
    RowLinkFacts links_;
};

// The query: the search text trimmed and lower-cased; empty means no search.
QString desktopQuery(const QString& searchText);

// Plain substring tests of the lower-cased query against remark, protocol label and masked host.
bool desktopMatches(const DesktopLinkCache::Facts& facts, const QString& query);

// What the latency order reads of a row.
struct DesktopSortKey {
    std::optional<int> ping;
    bool dns = false;
};

// Positions in latency order: measured rows first (DNS entries after the other measured ones),
// lower latency first, ties by position.
std::vector<int> desktopOrder(const std::vector<DesktopSortKey>& keys);

// Everything a tab's blocks are made from. Texts come through `text`; the connect screen hands
// in its stable protocol sections.
struct DesktopListInputs {
    DesktopTab tab = DesktopTab::subs;
    const ConfigsState* configs = nullptr;
    const ImportedState* imported = nullptr;
    QString searchText;
    bool sortByPing = false;
    QString subFilter;
    std::optional<QString> selectedKey;
    QSet<QString> collapsed;
    bool groupByProtocol = true;
    bool configsRestored = true;
    bool showSubPage = true;  // a browser address exists for subscriptions (none on a TV)
    // The tab with an active multi-selection and what it holds as (section key, link).
    std::optional<DesktopTab> selectionTab;
    QSet<std::pair<QString, QString>> ticked;
    // The live connection's key (connKey of its link), or none; with a best-of-group connection,
    // the link it currently uses.
    std::optional<QString> connectedKey;
    std::optional<QString> autoPickLink;
    QHash<QString, QString> fetchStates;  // subscription group id -> fetch state
    std::function<QString(const QString& key)> text;
    std::function<std::vector<ProtocolSection>(const QString& groupId, const std::vector<PingedConfig>& rows)>
        sections;
    std::function<QString(const QString& link)> connKey;
    // A group's sections as the plan without a search showed them, shown again without asking
    // `sections`: it remembers them as it did when that plan asked.
    std::function<void(const QString& groupId)> sectionsAsBare;
    // The list moves or a pointer is down: `sections` keeps the rows and sections where they are.
    bool holding = false;
    QString language;  // of `text`
};

// One row block's new latency.
struct DesktopPingChange {
    int at = 0;  // the block's index in the plan
    std::optional<int> ping;
};

// A publish that changed latencies and nothing else, against the inputs (and their lists,
// `wasConfigs`) the bare plan `shown` was made from: the row blocks whose latency changed, with
// the rest of the plan as a full plan of `now` would make it. None when anything else changed,
// or an order could move: a latency order, a group whose sections re-sort while nobody holds
// the list, a reorder the hold does not keep.
std::optional<std::vector<DesktopPingChange>> desktopPingChanges(const DesktopPlan& shown,
                                                                 const DesktopListInputs& was,
                                                                 const ConfigsState& wasConfigs,
                                                                 const DesktopListInputs& now);

// The blocks of one tab, in order.
DesktopPlan planDesktopTab(const DesktopListInputs& in, DesktopLinkCache& cache);

// Whether the subscriptions tab's plan without a search, `bare`, is also its plan for `query`
// (lower-cased, not empty): every row matches, no group or section is folded (a folded one
// hides rows not tested here), none measures (its sections keep a remembered order), and
// nothing a search drops is there: notes, information lines, groups without rows. The first
// letter of a search mostly keeps every row, and planning them all again was its cost.
bool desktopSearchKeepsAll(const DesktopPlan& bare, const QString& query, DesktopLinkCache& cache);

// For each block, the header shown over the top of the tab when the block is the first visible
// one: the pinned header of the innermost section holding it, or -1.
std::vector<int> pinnedHeaders(const DesktopPlan& plan);

}  // namespace harlix
