/*
 * Finds the server row and the quota group for the column by resolving keys against the lists.
 * shellPickOf runs the lookup twice, once for the shown server and once for the selection. The
 * comparison then tells a caller whether a new pick differs in the compared fields.
 */
#include "app/column/column_pick.h"

#include "features/configs/selection_resolver.h"

namespace harlix {

namespace {

bool sameRow(const std::optional<PingedConfig>& a, const std::optional<PingedConfig>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->entry.uri == b->entry.uri && a->entry.remark == b->entry.remark && a->ping == b->ping;
}

// A field the column starts to read from the group must be added here, or a change in it alone
// compares as equal.
bool sameGroup(const std::optional<ConfigGroup>& a, const std::optional<ConfigGroup>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->id == b->id && a->name == b->name && a->usedFraction == b->usedFraction &&
           a->endedReason == b->endedReason && a->remainingLabel == b->remainingLabel &&
           a->subtitle == b->subtitle;
}

}  // namespace

bool ShellPick::operator==(const ShellPick& other) const {
    return sameRow(config, other.config) && sameGroup(group, other.group);
}

ColumnLookup _lookup(const ConfigsState& state, const std::optional<QString>& key,
                     const std::optional<QString>& groupId) {
    if (!key || key->isEmpty()) return {};
    const std::optional<SelHit> hit = resolveSelection(*key, state, groupId);
    QString id = hit ? hit->groupId : QString();
    // For "auto:g1" the five-character prefix is cut off and g1 names the group.
    if (id.isEmpty() && key->startsWith(QLatin1String("auto:"))) id = key->mid(5);
    ColumnLookup out;
    for (const ConfigGroup& g : state.groups) {
        if (g.id == id) {
            out.group = g.withConfigs({});  // the quota bar never reads the rows
            break;
        }
    }
    if (hit) out.row = hit->row;
    return out;
}

ShellPick shellPickOf(const ConfigsState& state, const std::optional<QString>& shownKey,
                      const std::optional<QString>& selectionKey,
                      const std::optional<QString>& selectionGroup) {
    const ColumnLookup shown = _lookup(state, shownKey);
    ShellPick pick;
    pick.config = shown.row;
    pick.group = _lookup(state, selectionKey, selectionGroup).group;
    // The selection's group wins; the shown server's group stands in when the selection finds
    // none.
    if (!pick.group) pick.group = shown.group;
    return pick;
}

}  // namespace harlix
