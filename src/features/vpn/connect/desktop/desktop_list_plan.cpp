/*
 * Turns the state of the connect screen into a flat plan of blocks for one tab, and compares or
 * reads plans already made. planDesktopTab runs a Planner, whose tab methods walk the configs in
 * order and push headers, rows, notes and placeholders under keys. What a link says of itself
 * comes from DesktopLinkCache, which the caller owns and which outlives a plan, so that a later
 * plan parses just the links it has not met. desktopPingChanges and desktopSearchKeepsAll read a
 * plan back by the forms the Planner gives to keys, sections and headers, so a change to those
 * forms has to be carried into them too.
 */
#include "features/vpn/connect/desktop/desktop_list_plan.h"

#include "core/l10n/text_format.h"
#include "design/shell/shell_text.h"
#include "features/configs/configs_controller.h"
#include "features/vpn/blocks/masked_host.h"
#include "vpn_core/parse/config_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <utility>

namespace harlix {

namespace {

using Kind = DesktopBlock::Kind;

// Section values of rows, not shown text. The ticked set is asked by section and link, and
// desktopPingChanges files the free tab's latencies under kFree.
const QString kFree = QStringLiteral("free");
const QString kImported = QStringLiteral("imported");

// A line that restates the quota or the time left, and one that points somewhere the header
// cannot: only the first kind goes when the usage already shows.
const QRegularExpression& usageWords() {
    // Compiled once and kept until the process ends, so no static destructor can take it away from
    // a late caller. The Latin words are in lower case because restatesUsage lowers the remark
    // first.
    static const QRegularExpression& re = *new QRegularExpression(QStringLiteral(
        "(گیگ|مگ|ترابایت|gb|mb|tb|روز|day|ماه|month|حجم|remaining|باقی|مونده|مانده|left|expire|انقضا)"));
    return re;
}
const QRegularExpression& contactWords() {
    // Kept for the life of the process like the words above. A hit here outweighs a hit there.
    static const QRegularExpression& re = *new QRegularExpression(
        QStringLiteral("(تمدید|renew|http|t\\.me|@|پشتیبانی|support|کانال|channel|خرید|buy)"));
    return re;
}

// How often each key was made in this plan: open addressing in one flat array, never more than
// half full, so that a key met once (nearly all of them) costs a probe and no node.
class SeenKeys {
public:
    // Drops whatever was counted and sizes the table for n keys. The size has to be a power of two
    // because the lookups mask the hash instead of dividing: n = 100 asks for 216 and gets 256
    // slots.
    void reserve(size_t n) {
        slots_.assign(std::bit_ceil(2 * n + 16), Slot{});
        used_ = 0;
    }
    // The count of a key, entered as 0 when the key is new; the caller raises it. The reference
    // holds until the next call, which may move the slots to a bigger table.
    int& operator[](const HashedKey& k) {
        // Grown before the search, so that a free slot exists and the probe below ends. With 16
        // slots, eight keys fit and the next call doubles the table.
        if (2 * (used_ + 1) > slots_.size()) {
            // The bigger table is put in place first, because free() looks in slots_. The old keys
            // differ from each other, so they need a free slot and no comparison.
            std::vector<Slot> old =
                std::exchange(slots_, std::vector<Slot>(2 * std::max<size_t>(slots_.size(), 16)));
            for (Slot& o : old)
                if (o.used) slots_[free(o.hash)] = std::move(o);
        }
        const size_t mask = slots_.size() - 1;
        size_t i = k.hash & mask;
        // The hash is compared first as the cheap test; the text decides, since two texts may
        // share a hash.
        while (slots_[i].used && !(slots_[i].hash == k.hash && sameText(slots_[i].text, k.text)))
            i = (i + 1) & mask;
        if (!slots_[i].used) {
            slots_[i] = Slot{k.hash, k.text, 0, true};
            ++used_;
        }
        return slots_[i].n;
    }

private:
    // The hash is kept beside the text so that growing does not have to hash the text again.
    struct Slot {
        size_t hash = 0;
        QString text;
        int n = 0;
        bool used = false;
    };
    // The first free slot on the probe path of a hash. It compares no keys, so it suits only a key
    // known to be absent, and it needs a free slot to end.
    size_t free(size_t hash) const {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i].used) i = (i + 1) & mask;
        return i;
    }
    // Starts with 16 slots and not empty, because the mask is the size less one.
    std::vector<Slot> slots_ = std::vector<Slot>(16);
    size_t used_ = 0;
};

// True for "10 GB left", which matches the first set alone; false for "Renew: 10 GB left", because
// "renew" is something the header cannot stand in for.
bool restatesUsage(const QString& remark) {
    const QString lower = remark.toLower();
    return lower.contains(usageWords()) && !lower.contains(contactWords());
}

// Builds one tab's blocks; keys made twice (a link listed twice in a group) get a count.
class Planner {
public:
    // Both arguments are held by reference and must outlive the Planner. The query is made once
    // here, so that all rows are matched against the same trimmed, lowered text.
    Planner(const DesktopListInputs& in, DesktopLinkCache& cache)
        : in_(in), cache_(cache), query_(desktopQuery(in.searchText)) {}

    // Good for one call: the plan is moved out at the end, and the key counts stay behind.
    DesktopPlan run() {
        // About one block per row: growing a plan of large blocks moves them all each time.
        size_t rows = 0;
        if (in_.tab == DesktopTab::free) rows = in_.configs->freeConfigs.size();
        if (in_.tab == DesktopTab::imported)
            rows = in_.configs->importedConfigs.size() + 2 * (in_.imported ? in_.imported->groups.size() : 0);
        // The 4 makes room for the group's header and its possible notes.
        if (in_.tab == DesktopTab::subs)
            for (const ConfigGroup& g : in_.configs->groups) rows += g.configs.size() + 4;
        // An estimate, not a limit. Protocol headers can take the plan past it, and the blocks
        // then move, which is why open sections are remembered by index and not by reference.
        out_.reserve(rows + 16);
        seen_.reserve(rows + 16);
        switch (in_.tab) {
            case DesktopTab::free:
                freeTab();
                break;
            case DesktopTab::subs:
                subsTab();
                break;
            case DesktopTab::imported:
                importedTab();
                break;
        }
        return std::move(out_);
    }

private:
    // Without a text source the key itself is shown.
    QString t(const QString& key) const { return in_.text ? in_.text(key) : key; }
    QString t(const char* key) const { return t(QString::fromLatin1(key)); }
    bool searching() const { return !query_.isEmpty(); }

    // The seed is 0 here, in rowKey and in hashedKey. Hashes from all three are compared with each
    // other, so one text has to give one hash wherever it is made.
    DesktopBlock& push(Kind kind, const QString& key) { return push(kind, HashedKey{key, qHash(key, 0)}); }

    // Adds a block and makes its key differ from earlier equal ones: the first "a" stays "a", the
    // second becomes "a#2", the third "a#3", each counted one hashed anew. The reference returned
    // is good until the next push, which may move the blocks, so callers fill or read the block
    // before adding another.
    DesktopBlock& push(Kind kind, HashedKey key) {
        int& n = seen_[key];
        if (n++ > 0) {
            key.text += QStringLiteral("#") + QString::number(n);
            key.hash = qHash(key.text, 0);
        }
        DesktopBlock& b = out_.emplace_back();
        b.kind = kind;
        b.key = std::move(key.text);
        b.keyHash = key.hash;
        return b;
    }

    // prefix + link, as the link's facts (they are of this link alone) last made it with the same
    // prefix.
    static HashedKey rowKey(const DesktopLinkCache::Facts& f, const QString& prefix, const QString& link) {
        // The facts hold one key with its prefix. A link that stands in two groups makes its key
        // again at each change of prefix, which costs time but gives the right key. A null key
        // means none was made yet.
        if (f.rowKey.isNull() || f.keyPrefix != prefix) {
            f.keyPrefix = prefix;
            f.rowKey = prefix + link;
            f.rowKeyHash = qHash(f.rowKey, 0);
        }
        return {f.rowKey, f.rowKeyHash};
    }

    void note(const QString& key, const QString& text) { push(Kind::note, key).text = text; }

    void noMatch() {
        // Shows the search trimmed but in the case it was typed, unlike query_, which is lowered.
        push(Kind::noMatch, QStringLiteral("noMatch")).text =
            fmt(t("shellNoMatch"), in_.searchText.trimmed());
    }

    // restatesUsage of the row's remark, kept with the remark: two expressions per line.
    static bool restates(const DesktopLinkCache::Facts& f) {
        // -1 means not worked out yet. DesktopLinkCache::of sets it back to -1 when the link comes
        // with another remark.
        if (f.usageLine < 0) f.usageLine = restatesUsage(f.remark) ? 1 : 0;
        return f.usageLine == 1;
    }

    // Asked with the row's own remark each time, because the cache holds one remark per link and
    // two rows may give the same link different names.
    const DesktopLinkCache::Facts& facts(const PingedConfig& row) {
        return cache_.of(row.entry.remark, row.entry.uri);
    }

    // The rows a tab shows, as pointers into the state's own lists, so that state must stay
    // unchanged while the plan is made. `skipInfo` leaves out information lines, which a
    // subscription places by itself; the other tabs keep them here, and row() turns them into info
    // blocks.
    std::vector<const PingedConfig*> visibleOf(const std::vector<PingedConfig>& rows, bool skipInfo) {
        std::vector<const PingedConfig*> out;
        out.reserve(rows.size());
        for (const PingedConfig& r : rows) {
            // With nothing to filter by, the links are not looked up at all.
            if (query_.isEmpty() && !skipInfo) {
                out.push_back(&r);
                continue;
            }
            const DesktopLinkCache::Facts& f = facts(r);
            if (skipInfo && f.info) continue;
            if (desktopMatches(f, query_)) out.push_back(&r);
        }
        return out;
    }

    // Reorders the pointers by latency, or returns them as they came when that sort is off. Key i
    // describes rows[i], so the two vectors must be filled in the same order.
    std::vector<const PingedConfig*> sorted(const std::vector<const PingedConfig*>& rows) {
        if (!in_.sortByPing) return rows;
        std::vector<DesktopSortKey> keys;
        keys.reserve(rows.size());
        for (const PingedConfig* r : rows) keys.push_back({r->ping, facts(*r).dns});
        std::vector<const PingedConfig*> out;
        out.reserve(rows.size());
        for (int i : desktopOrder(keys)) out.push_back(rows[size_t(i)]);
        return out;
    }

    // A connected key settles the matter alone: the automatic pick is looked at only when there is
    // no such key. With a key but no function to make one from a link, no row counts as connected.
    bool connected(const QString& link) const {
        if (in_.connectedKey) return in_.connKey && in_.connKey(link) == *in_.connectedKey;
        return in_.autoPickLink && *in_.autoPickLink == link;
    }

    // The section is part of the key, so the same information link in two groups gives two
    // different keys without a count.
    void infoLine(const PingedConfig& row, const QString& section) {
        DesktopBlock& b =
            push(Kind::info, QStringLiteral("info:") + section + QLatin1Char('|') + row.entry.uri);
        b.text = row.entry.remark;
        b.section = section;
        b.uri = row.entry.uri;
    }

    // A row keyed `prefix` + its link, or its information line.
    void row(const PingedConfig& r, const QString& section, const QString& prefix, bool showProto,
             std::optional<int> drag = std::nullopt, const QString& groupId = QString()) {
        const DesktopLinkCache::Facts& f = facts(r);
        // Decided before any row is pushed; an information line gets no latency, marks or drag
        // place.
        if (f.info) {
            infoLine(r, section);
            return;
        }
        const bool groupable = in_.tab != DesktopTab::free;
        // Ticking belongs to one tab at a time, and the free tab has none.
        const bool selecting = groupable && in_.selectionTab == in_.tab;
        DesktopBlock& b = push(Kind::row, rowKey(f, prefix, r.entry.uri));
        b.section = section;
        b.groupId = groupId;
        b.uri = r.entry.uri;
        b.title = r.entry.remark;
        b.free = in_.tab == DesktopTab::free;
        b.imported = in_.tab == DesktopTab::imported;
        // The free tab leaves the host empty, although the facts hold it.
        b.host = b.free ? QString() : f.host;
        b.proto = showProto ? f.proto : QString();
        b.dns = f.dns;
        b.ping = r.ping;
        b.pinging = r.pinging;
        b.selecting = selecting;
        // Looked up by section and link together, so a link in two subscriptions is ticked in each
        // on its own.
        b.ticked = selecting && in_.ticked.contains({section, r.entry.uri});
        // While rows are being ticked, the selected mark is off, so a row does not carry both.
        b.selected = !selecting && in_.selectedKey && *in_.selectedKey == r.entry.uri;
        b.connected = connected(r.entry.uri);
        b.drag = drag;
    }

    DesktopBlock& header(const QString& key, const QString& title, int count, bool collapsible, bool pinned) {
        DesktopBlock& b = push(Kind::header, key);
        b.title = title;
        b.count = count;
        b.collapsible = collapsible;
        // A header that cannot be collapsed ignores the collapsed set, even if its key is in it.
        b.collapsed = collapsible && in_.collapsed.contains(key);
        b.pinned = pinned;
        return b;
    }

    // Sets the span of the header at `at` to the blocks made since.
    void closeSection(size_t at) { out_[at].span = int(out_.size() - at); }

    // ---- free

    void freeTab() {
        const std::vector<PingedConfig>& rows = in_.configs->freeConfigs;
        // Tested on the full list, before the search: no rows at all gives a placeholder, while
        // rows that the search hides give the no-match block.
        if (rows.empty()) {
            push(Kind::placeholder, QStringLiteral("freeSegment"));
            return;
        }
        const auto visible = visibleOf(rows, false);
        if (visible.empty()) {
            noMatch();
            return;
        }
        bool busy = in_.configs->sweeping || in_.configs->freeLoading;
        // Goes over all rows and not just the visible ones, so a measurement of a row hidden by
        // the search still shows as busy.
        for (const PingedConfig& r : rows) busy = busy || r.pinging;
        DesktopBlock& h =
            header(QStringLiteral("h:free"), t("freeConfigGroupName"), int(visible.size()), false, false);
        h.busy = busy;
        h.actions = {busy ? QStringLiteral("cancel") : QStringLiteral("refresh")};
        // The prefix is the section and one sign, as in a subscription. The length test in
        // desktopPingChanges counts on that form.
        const QString freePrefix = QStringLiteral("free|");
        for (const PingedConfig* r : sorted(visible)) row(*r, kFree, freePrefix, false);
    }

    // ---- configs

    void importedRows(const std::vector<const PingedConfig*>& rows, bool reorderable,
                      const QString& groupId) {
        // The group's id is part of the key, so a link moved to another group comes back as a new
        // row.
        const QString prefix = QStringLiteral("dimp_") + groupId + QLatin1Char('_');
        if (reorderable) {
            // The drag value is the place within this group, not within the tab. An information
            // line uses up a number without getting one: link, information, link gives 0 and 2.
            for (size_t i = 0; i < rows.size(); ++i) row(*rows[i], kImported, prefix, true, int(i), groupId);
            return;
        }
        for (const PingedConfig* r : sorted(rows)) row(*r, kImported, prefix, true, std::nullopt, groupId);
    }

    void importedTab() {
        const std::vector<PingedConfig>& rows = in_.configs->importedConfigs;
        if (rows.empty()) {
            // Until the configs are restored, an empty list does not mean there is nothing, so a
            // placeholder stands in for the empty notice.
            if (in_.configsRestored)
                push(Kind::empty, QStringLiteral("importedEmpty"));
            else
                push(Kind::placeholder, QStringLiteral("placeholder"));
            return;
        }
        const auto visible = visibleOf(rows, false);
        if (visible.empty()) {
            noMatch();
            return;
        }
        // A drag place has to be a place in the stored order, and a search or a sort shows another
        // one. A selection in any tab also turns dragging off.
        const bool reorderable = !searching() && !in_.sortByPing && !in_.selectionTab;
        // Something lasting for the reference below to bind to when there is no imported state.
        static const ImportedState kNone;
        const ImportedState& imp = in_.imported ? *in_.imported : kNone;
        if (imp.groups.empty()) {
            importedRows(visible, reorderable, QString());
            return;
        }
        QHash<QString, QString> groupOf;
        // A later entry for the same link replaces the earlier one, so both of its rows go to the
        // group named last.
        for (const CustomConfig& c : imp.configs) groupOf.insert(c.uri, c.groupId);
        QSet<QString> known;
        for (const ImportGroup& g : imp.groups) known.insert(g.id);
        QHash<QString, std::vector<const PingedConfig*>> byGroup;
        for (const PingedConfig* r : visible) {
            QString id = groupOf.value(r->entry.uri);
            // A row whose group no longer exists is filed under the empty id and shown as
            // ungrouped, rather than dropping out of the plan.
            if (!known.contains(id)) id.clear();
            byGroup[id].push_back(r);
        }
        // Walks the groups in their own order and only looks rows up in the hash, whose order is
        // arbitrary.
        for (size_t i = 0; i < imp.groups.size(); ++i) {
            const ImportGroup& g = imp.groups[i];
            const std::vector<const PingedConfig*> r = byGroup.value(g.id);
            // An empty group is shown with a note, except in a search, where it is left out.
            if (searching() && r.empty()) continue;
            const QString name = g.name.trimmed();
            // An unnamed group is numbered by its place among all groups: the third is 3 even when
            // a search hides the first two.
            const QString title = name.isEmpty() ? fmt(t("groupDefaultName"), int(i + 1)) : name;
            // Taken before the header is pushed, so it is the header's own index. With the header
            // at 10 and three rows after it, closeSection finds 14 blocks and sets a span of 4,
            // the header included.
            const size_t at = out_.size();
            DesktopBlock& h = header(QStringLiteral("impgrp_") + g.id, title, int(r.size()), true, true);
            h.groupId = g.id;
            h.actions = {QStringLiteral("groupMenu")};
            // Read before the next push, after which `h` may point at moved memory.
            if (!h.collapsed) {
                if (r.empty())
                    note(QStringLiteral("note:impgrp_") + g.id, t("emptyGroup"));
                else
                    importedRows(r, reorderable, g.id);
            }
            closeSection(at);
        }
        // Ungrouped rows come last and get a header only if there are any. That header has no
        // group id and no menu.
        const std::vector<const PingedConfig*> loose = byGroup.value(QString());
        if (!loose.empty()) {
            const size_t at = out_.size();
            const DesktopBlock& h =
                header(QStringLiteral("impgrp_"), t("ungrouped"), int(loose.size()), true, true);
            if (!h.collapsed) importedRows(loose, reorderable, QString());
            closeSection(at);
        }
    }

    // ---- subscriptions

    void subsTab() {
        std::vector<const ConfigGroup*> subs;
        for (const ConfigGroup& g : in_.configs->groups)
            if (g.kind == GroupKind::customSub) subs.push_back(&g);
        // Set before the groups are planned, since subGroup reads it. It counts all subscriptions,
        // including those the filter hides.
        subCount_ = subs.size();
        if (subs.empty()) {
            if (in_.configsRestored)
                push(Kind::empty, QStringLiteral("subsEmpty")).text = t("noSubscriptionsYet");
            else
                push(Kind::placeholder, QStringLiteral("placeholder"));
            return;
        }
        // A filter naming a subscription that is not in the list is treated as no filter, so the
        // tab shows all of them instead of none.
        QString filter;
        for (const ConfigGroup* g : subs)
            if (g->id == in_.subFilter) filter = in_.subFilter;
        if (subs.size() >= 2) {
            DesktopBlock& c = push(Kind::chips, QStringLiteral("chips"));
            // The empty id stands for all subscriptions, which is also the value when no filter is
            // on.
            c.options.emplace_back(QString(), t("allConfigs"));
            for (const ConfigGroup* g : subs) c.options.emplace_back(g->id, g->name);
            c.value = filter;
        }
        bool any = false;
        // The call stands before `any` on purpose: the other way round, || would skip subGroup
        // after the first group that had something, and the rest would be missing.
        for (const ConfigGroup* g : subs)
            if (filter.isEmpty() || filter == g->id) any = subGroup(*g) || any;
        if (!any) noMatch();
    }

    // Plans one subscription and tells whether it added anything. False comes only from a search
    // without a match, and then nothing was pushed; a collapsed or empty group still counts as
    // shown.
    bool subGroup(const ConfigGroup& g) {
        const auto visible = visibleOf(g.configs, true);
        if (searching() && visible.empty()) return false;
        bool busy = in_.configs->sweeping;
        // A selection belongs to this group either as "auto:" with the group's id or as the link
        // of one of its rows.
        bool holdsSelection = in_.selectedKey && *in_.selectedKey == QStringLiteral("auto:") + g.id;
        for (const PingedConfig& r : g.configs) {
            busy = busy || r.pinging;
            holdsSelection = holdsSelection || (in_.selectedKey && *in_.selectedKey == r.entry.uri);
        }
        // With two subscriptions and the selection in the first, only the second shows its meter
        // in the header.
        const bool showUsage = subCount_ >= 2 && !holdsSelection;

        // Not pinned, unlike the protocol headers below; desktopSearchKeepsAll tells the two apart
        // by that. The count leaves out information lines.
        DesktopBlock& h = header(g.id, g.name, int(visible.size()), true, false);
        h.groupId = g.id;
        h.busy = busy;
        if (showUsage) {
            h.meter = g.usedFraction;
            QStringList parts;
            if (g.remainingLabel) parts << ltrRun(latinDigits(*g.remainingLabel));
            if (g.subtitle) parts << latinDigits(*g.subtitle);
            h.meta = parts.join(QStringLiteral("  ·  "));
        }
        // Any reason other than "quota" reads as expired.
        if (g.endedReason)
            h.ended = t("subEnded") + QStringLiteral(" · ") +
                      (*g.endedReason == QStringLiteral("quota") ? t("subEndedQuota") : t("subEndedExpired"));
        if (in_.showSubPage) h.actions << QStringLiteral("openSubPage");
        h.actions << (busy ? QStringLiteral("cancel") : QStringLiteral("refreshAction"))
                  << QStringLiteral("groupMenu");
        if (h.collapsed) return true;

        if (g.announce && !g.announce->isEmpty() && !searching())
            note(g.id + QStringLiteral(":announce"), QStringLiteral("📢 ") + *g.announce);
        if (g.endedReason && !searching()) note(g.id + QStringLiteral(":ended"), t("subEndedHint"));
        // Tests the stored list, not the visible rows. A search cannot get here with an empty
        // list, because it has already returned. An absent fetch state differs from "fetching", so
        // it takes its text from emptySubNoteKey.
        if (g.configs.empty()) {
            const std::optional<QString> state = subFetchStateOf(in_.fetchStates, g.id);
            note(g.id + QStringLiteral(":fetch"), state == QStringLiteral("fetching")
                                                      ? QStringLiteral("⏳ ") + t("subFetching")
                                                      : t(emptySubNoteKey(state)));
        }
        if (!searching()) {
            // The usage shows in the header, or beside the connect control when the selection
            // is in this group; a lone group without the selection shows it nowhere.
            const bool usageShown = g.usedFraction && (showUsage || holdsSelection);
            // Information lines stand above the rows in their stored order, whatever the sort. One
            // that merely restates the usage is dropped while the usage is shown elsewhere.
            for (const PingedConfig& r : g.configs)
                if (const DesktopLinkCache::Facts& f = facts(r); f.info && !(usageShown && restates(f)))
                    infoLine(r, g.id);
        }
        if (visible.empty()) return true;
        const QString prefix = g.id + QLatin1Char('|');
        // Sorting by latency wins over grouping by protocol, so the whole group then becomes one
        // flat list.
        if (!in_.sortByPing && in_.groupByProtocol && g.kind == GroupKind::customSub) {
            std::vector<PingedConfig> rows;
            rows.reserve(visible.size());
            for (const PingedConfig* r : visible) rows.push_back(*r);
            // Only one of the two branches runs, so the rows can be moved in the second. A
            // function given with the inputs takes the place of the plain grouping.
            const std::vector<ProtocolSection> sections =
                in_.sections ? in_.sections(g.id, rows)
                             : protocolSections(std::move(rows), t("protoOther"), &cache_.links());
            for (const ProtocolSection& s : sections) {
                const size_t at = out_.size();
                const DesktopBlock& sh =
                    header(sectionKey(g.id, s.label), s.label, int(s.configs.size()), true, true);
                // Rows keep the group's id as section and prefix, not the protocol. A row thus has
                // the same key with grouping on or off, and desktopPingChanges finds it by the
                // group. The protocol is left off because the section header names it.
                if (!sh.collapsed)
                    for (const PingedConfig& r : s.configs) row(r, g.id, prefix, false);
                closeSection(at);
            }
            return true;
        }
        for (const PingedConfig* r : sorted(visible)) row(*r, g.id, prefix, true);
        return true;
    }

    const DesktopListInputs& in_;
    DesktopLinkCache& cache_;
    const QString query_;
    DesktopPlan out_;
    SeenKeys seen_;
    size_t subCount_ = 0;
};

}  // namespace

// Finds the slot that holds this address, or the free one where it would go; the caller tells them
// apart by `at`. The multiplication and shift spread addresses, whose low bits are much alike. It
// needs a power of two for its size and a free slot, both kept by entry().
DesktopLinkCache::Held& DesktopLinkCache::slotFor(const QChar* at) {
    const std::size_t mask = byAddress_.size() - 1;
    std::size_t i =
        static_cast<std::size_t>((reinterpret_cast<quintptr>(at) * 0x9E3779B97F4A7C15ull) >> 29) & mask;
    while (byAddress_[i].at && byAddress_[i].at != at) i = (i + 1) & mask;
    return byAddress_[i];
}

// The facts of a link, first by the address of its characters and then by its text. The address
// works as a key because the slot holds a QString sharing that buffer: the buffer can neither be
// freed for another text nor changed in place while it is held.
DesktopLinkCache::Facts& DesktopLinkCache::entry(const QString& link) {
    {
        const Held& hit = slotFor(link.constData());
        if (hit.at && hit.text.size() == link.size()) return hit.node->second;
    }
    auto it = facts_.find(link);
    // Only a link not met before is parsed. What depends on the remark is left to of().
    if (it == facts_.end()) {
        Facts f;
        const RowLinkFacts::Facts& lf = links_.of(link);
        f.info = lf.info;
        f.proto = lf.protocol.label;
        f.lowerProto = f.proto.toLower();
        f.dns = ConfigParser::isDnsUri(link);
        f.host = maskedHost(link);
        f.lowerHost = f.host.toLower();
        it = facts_.emplace(link, std::move(f)).first;
    }
    // Doubles the table before it is more than half full: 64 slots hold 32 addresses, and the next
    // one makes it 128. This has to come before the slot is chosen, since growing moves them all.
    if (2 * (held_ + 1) > qsizetype(byAddress_.size())) {
        std::vector<Held> old = std::exchange(byAddress_, std::vector<Held>(2 * byAddress_.size()));
        for (Held& h : old)
            if (h.at) slotFor(h.at) = std::move(h);
    }
    // Looked up again, because `hit` may lie in the old table. A slot already taken by this
    // address is overwritten and not counted twice.
    Held& slot = slotFor(link.constData());
    if (!slot.at) ++held_;
    // A pointer to the map's node stays good while other links are added; only erasing ends it,
    // and prune() clears these slots first.
    slot = Held{link.constData(), link, &*it};
    return it->second;
}

// The facts of a link under a given remark. Asking for the same link with another remark rewrites
// the remark fields behind the reference returned, so read them before the next call.
const DesktopLinkCache::Facts& DesktopLinkCache::of(const QString& remark, const QString& link) {
    Facts& f = entry(link);
    // Texts that share a buffer are compared by length alone, which spares reading the characters
    // when a row comes back unchanged.
    const bool same =
        f.named &&
        (f.remark.constData() == remark.constData() ? f.remark.size() == remark.size() : f.remark == remark);
    if (!same) {
        f.named = true;
        f.remark = remark;
        f.lowerRemark = remark.toLower();
        f.usageLine = -1;
    }
    return f;
}

void DesktopLinkCache::prune(const QSet<QString>& inUse) {
    // Waits until the facts are well past the links in use, so that erasing is rare: with 100
    // links in use, nothing goes below 456 facts.
    if (qsizetype(facts_.size()) < 2 * inUse.size() + 256) return;
    // Emptied before any fact is erased, since its slots point at the facts. It also lets go of
    // the link texts it held; entry() fills it again as links are asked for.
    byAddress_.assign(64, Held{});
    held_ = 0;
    for (auto it = facts_.begin(); it != facts_.end();)
        it = inUse.contains(it->first) ? std::next(it) : facts_.erase(it);
    links_.prune(inUse.size());
}

// Written out for its texts' shortcut; a field added to the block changes its size, and this
// stops the build until the field is compared here too.
static_assert(sizeof(DesktopBlock) == 392, "compare the new field in DesktopBlock::operator==");

// Numbers and flags come first, so most differences are found without touching a text. The key
// hashes are compared as well as the keys, so both blocks must have been hashed the same way.
bool DesktopBlock::operator==(const DesktopBlock& o) const {
    return kind == o.kind && keyHash == o.keyHash && count == o.count && collapsible == o.collapsible &&
           collapsed == o.collapsed && pinned == o.pinned && span == o.span && meter == o.meter &&
           busy == o.busy && ping == o.ping && pinging == o.pinging && dns == o.dns &&
           selected == o.selected && connected == o.connected && ticked == o.ticked &&
           selecting == o.selecting && free == o.free && imported == o.imported && drag == o.drag &&
           sameText(key, o.key) && sameText(title, o.title) && sameText(meta, o.meta) &&
           sameText(ended, o.ended) && actions == o.actions && sameText(text, o.text) &&
           sameText(section, o.section) && sameText(groupId, o.groupId) && sameText(uri, o.uri) &&
           sameText(host, o.host) && sameText(proto, o.proto) && options == o.options &&
           sameText(value, o.value);
}

// A hash of 0 is taken as not set and worked out from the key. A key that truly hashes to 0 gets
// the same answer again.
HashedKey hashedKey(const DesktopBlock& b) { return {b.key, b.keyHash ? b.keyHash : qHash(b.key, 0)}; }

QString desktopQuery(const QString& searchText) { return searchText.trimmed().toLower(); }

// The query must come from desktopQuery: it is looked for as it is in lowered copies, so a capital
// letter in it would match nothing. The host searched is the one maskedHost gives.
bool desktopMatches(const DesktopLinkCache::Facts& facts, const QString& query) {
    if (query.isEmpty()) return true;
    return facts.lowerRemark.contains(query) || facts.lowerProto.contains(query) ||
           facts.lowerHost.contains(query);
}

// Returns indices into `keys`, measured rows first, DNS entries after the others among those, then
// by latency. For 80, none, 40 on a DNS entry and 60, the order is 3, 0, 2, 1. The sort is stable,
// so equal rows and unmeasured ones keep their places.
std::vector<int> desktopOrder(const std::vector<DesktopSortKey>& keys) {
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = int(i);
    // The list's own order (compareForList) on keys worked out once per row: asking a row
    // whether it is a DNS entry parses its link.
    std::stable_sort(order.begin(), order.end(), [&](int ia, int ib) {
        const DesktopSortKey& a = keys[size_t(ia)];
        const DesktopSortKey& b = keys[size_t(ib)];
        if (a.ping.has_value() != b.ping.has_value()) return a.ping.has_value();
        // Neither row has a latency here, so they are equal; without this the last line would read
        // an empty optional.
        if (!a.ping) return false;
        if (a.dns != b.dns) return b.dns;
        return *a.ping < *b.ping;
    });
    return order;
}

namespace {

// The latency is left out on purpose: it is the one thing that may differ, and changedPings
// compares it.
bool sameRowFacts(const PingedConfig& a, const PingedConfig& b) {
    return a.pinging == b.pinging && sameText(a.entry.uri, b.entry.uri) &&
           sameText(a.entry.remark, b.entry.remark);
}

bool sameGroupFacts(const ConfigGroup& a, const ConfigGroup& b) {
    // Compares just the number of rows; the rows themselves are left to changedPings. Any other
    // difference shows in a header or note, which a latency change cannot express.
    return a.kind == b.kind && a.endsSoon == b.endsSoon && a.usedFraction == b.usedFraction &&
           a.configs.size() == b.configs.size() && sameText(a.id, b.id) && sameText(a.name, b.name) &&
           a.subtitle == b.subtitle && a.remainingLabel == b.remainingLabel &&
           a.endedReason == b.endedReason && a.announce == b.announce;
}

bool sameListFlags(const ConfigsState& a, const ConfigsState& b) {
    return a.refreshing == b.refreshing && a.freeLoading == b.freeLoading &&
           a.freeFetchedOnce == b.freeFetchedOnce && a.freeFetchFailed == b.freeFetchFailed &&
           a.cacheLoaded == b.cacheLoaded && a.subsSettled == b.subsSettled && a.sweeping == b.sweeping &&
           a.stalled == b.stalled;
}

// Everything but the lists themselves.
bool sameOwnInputs(const DesktopListInputs& a, const DesktopListInputs& b) {
    // `imported` is not compared, since only the imported tab reads it and desktopPingChanges
    // gives no answer for that tab.
    return a.tab == b.tab && a.sortByPing == b.sortByPing && a.groupByProtocol == b.groupByProtocol &&
           a.configsRestored == b.configsRestored && a.showSubPage == b.showSubPage &&
           a.selectionTab == b.selectionTab && a.searchText == b.searchText && a.subFilter == b.subFilter &&
           a.selectedKey == b.selectedKey && a.collapsed == b.collapsed && a.ticked == b.ticked &&
           a.connectedKey == b.connectedKey && a.autoPickLink == b.autoPickLink &&
           a.fetchStates == b.fetchStates && a.language == b.language;
}

using LinkPings = QHash<QString, std::optional<int>>;

// The new latencies by link of a list whose rows are the same links, remarks and measuring
// flags, in the same order or, when `reorderable`, in any; false when the rows are not the same.
bool changedPings(const std::vector<PingedConfig>& was, const std::vector<PingedConfig>& now,
                  bool reorderable, LinkPings& changed) {
    // After a false, `changed` may already hold some entries and must be thrown away.
    if (was.size() != now.size()) return false;
    size_t i = 0;
    // Stops at the first row that does not line up, with `i` telling how far the lists agree.
    for (; i < now.size() && sameRowFacts(was[i], now[i]); ++i)
        if (was[i].ping != now[i].ping) changed.insert(now[i].entry.uri, now[i].ping);
    if (i == now.size()) return true;
    if (!reorderable) return false;
    // Reordered: matched by link, each listed once.
    QHash<QString, const PingedConfig*> before;
    before.reserve(qsizetype(was.size()));
    for (const PingedConfig& r : was) {
        const PingedConfig*& slot = before[r.entry.uri];
        // A link listed twice cannot be matched by link, as it is not clear which row became
        // which.
        if (slot) return false;
        slot = &r;
    }
    for (const PingedConfig& r : now) {
        // Taken out once matched, so a link repeated in the new list finds nothing the second
        // time. As the lists are equally long, no old row is left over after a full pass.
        const PingedConfig* b = before.take(r.entry.uri);
        if (!b || b->pinging != r.pinging || !sameText(b->entry.remark, r.entry.remark)) return false;
        if (b->ping != r.ping) changed.insert(r.entry.uri, r.ping);
    }
    return true;
}

}  // namespace

// The rows of `shown` whose latency changed, when nothing else did. An empty list means that no
// shown row changes; nullopt means this cannot be told and a full plan is needed. The earlier
// state comes in as `wasConfigs`, and was.configs is not read.
std::optional<std::vector<DesktopPingChange>> desktopPingChanges(const DesktopPlan& shown,
                                                                 const DesktopListInputs& was,
                                                                 const ConfigsState& wasConfigs,
                                                                 const DesktopListInputs& now) {
    // With a sort by latency, a new latency could move the row, not just change it.
    if (!now.configs || now.sortByPing || !desktopQuery(now.searchText).isEmpty() || !sameOwnInputs(was, now))
        return std::nullopt;
    const ConfigsState& a = wasConfigs;
    const ConfigsState& b = *now.configs;
    if (!sameListFlags(a, b)) return std::nullopt;
    QHash<QString, LinkPings> bySection;  // a row block's section -> link -> new latency
    switch (now.tab) {
        case DesktopTab::free:
            if (!changedPings(a.freeConfigs, b.freeConfigs, false, bySection[kFree])) return std::nullopt;
            break;
        case DesktopTab::subs:
            if (a.groups.size() != b.groups.size()) return std::nullopt;
            // Groups are compared by place, including those that are collapsed or filtered out.
            for (size_t i = 0; i < b.groups.size(); ++i) {
                const ConfigGroup& g = b.groups[i];
                if (!sameGroupFacts(a.groups[i], g)) return std::nullopt;
                const bool sectioned = now.groupByProtocol && g.kind == GroupKind::customSub;
                const bool measuring = std::any_of(g.configs.begin(), g.configs.end(),
                                                   [](const PingedConfig& r) { return r.pinging; });
                // Sections go by their best latency unless a hold or a measurement keeps them.
                if (sectioned && !now.holding && !measuring) return std::nullopt;
                // While the list is held its sections keep the rows in the order last shown.
                if (!changedPings(a.groups[i].configs, g.configs, sectioned && now.holding, bySection[g.id]))
                    return std::nullopt;
            }
            break;
        case DesktopTab::imported:
            return std::nullopt;
    }
    std::vector<DesktopPingChange> out;
    // Goes through the plan from the top, so the indices come out ascending, as
    // DesktopListModel::setPings expects.
    for (size_t i = 0; i < shown.size(); ++i) {
        const DesktopBlock& blk = shown[i];
        if (blk.kind != Kind::row) continue;
        const auto section = bySection.constFind(blk.section);
        if (section == bySection.cend()) continue;
        const auto hit = section->constFind(blk.uri);
        // The hash holds only links whose latency changed, so a missing one means the row stays as
        // it is.
        if (hit == section->cend()) continue;
        // A link listed twice has a counted key, and which of its rows changed is not told.
        if (blk.key.size() != blk.section.size() + 1 + blk.uri.size()) return std::nullopt;
        if (blk.ping != *hit) out.push_back({int(i), *hit});
    }
    return out;
}

// The Planner lives for this call alone; only the cache carries anything over to the next plan.
DesktopPlan planDesktopTab(const DesktopListInputs& in, DesktopLinkCache& cache) {
    return Planner(in, cache).run();
}

// Tells from a plan made without a search whether the query would leave all its rows in place. It
// says yes only for subscription rows that all match, and no whenever the plan holds something a
// search could change.
bool desktopSearchKeepsAll(const DesktopPlan& bare, const QString& query, DesktopLinkCache& cache) {
    if (query.isEmpty()) return false;
    bool anyRow = false;
    for (const DesktopBlock& b : bare) {
        switch (b.kind) {
            case Kind::chips:
                continue;
            // A collapsed header hides rows that cannot be asked here, and a subscription with no
            // rows would vanish in a search.
            case Kind::header:
                // A subscription's header counts its rows; a section's is pinned.
                if (b.collapsed || b.busy || (!b.pinned && b.count == 0)) return false;
                continue;
            case Kind::row:
                // The title is the row's remark, so this asks the cache for the same facts the
                // Planner used.
                if (b.free || b.imported || !desktopMatches(cache.of(b.title, b.uri), query)) return false;
                anyRow = true;
                continue;
            // Notes and information lines are among these: a search leaves them out of a
            // subscription, so the plan would not stay the same.
            default:
                return false;
        }
    }
    // A plan without rows proves nothing about the query, so the answer is no.
    return anyRow;
}

// For each block, the index of the pinned header that covers it, or -1. A pinned header at 0 with
// a span of 3, followed by an unpinned one, gives 0, 0, 0, -1.
std::vector<int> pinnedHeaders(const DesktopPlan& plan) {
    // The innermost pinned section still open at each block: sections nest, so a stack of them.
    std::vector<int> out(plan.size(), -1);
    std::vector<std::pair<int, int>> open;  // (header, end)
    for (int i = 0; i < int(plan.size()); ++i) {
        while (!open.empty() && open.back().second <= i) open.pop_back();
        const DesktopBlock& b = plan[size_t(i)];
        // A header covers at least itself, even if its span was left at 0. The end is the first
        // index past the section, which is why the loop above closes a section whose end equals i.
        if (b.kind == DesktopBlock::Kind::header && b.pinned) open.emplace_back(i, i + std::max(1, b.span));
        out[size_t(i)] = open.empty() ? -1 : open.back().first;
    }
    return out;
}

}  // namespace harlix
