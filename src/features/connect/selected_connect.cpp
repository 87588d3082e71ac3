/*
 * Keeps the dock's current choice, hands it to the connection controller and decides whether two
 * choices differ. The controller gets its reading through a function plugged in during static
 * initialisation, so it needs no dependency on this code.
 */
#include "features/connect/selected_connect.h"

#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

namespace {

std::optional<DockChoice> dockChoiceOf(ProviderContainer& container) {
    const std::optional<SelectedConnect> s = container.get(selectedConnectProvider);
    if (!s) return std::nullopt;
    return DockChoice{s->key, s->label, s->candidates};
}

// The controller sits below this room; the reading is plugged in from here.
[[maybe_unused]] const bool dockPlugged = (plugDockChoice(&dockChoiceOf), true);

// Joins the links in order, one per line, so a changed order counts as a change. The candidates'
// remarks play no part.
QString candidateLinks(const std::optional<std::vector<ConfigEntry>>& candidates) {
    QString joined;
    if (!candidates) return joined;
    for (size_t i = 0; i < candidates->size(); ++i) {
        if (i) joined += QLatin1Char('\n');
        joined += (*candidates)[i].uri;
    }
    return joined;
}

bool hasCandidates(const std::optional<std::vector<ConfigEntry>>& candidates) {
    return candidates && !candidates->empty();
}

}  // namespace

// Presence is compared besides the joined links, because a list with one entry whose link is empty
// joins to the same empty text as no list at all.
bool SelectedConnect::sameAs(const SelectedConnect& other) const {
    return key == other.key && label == other.label && isFree == other.isFree && persist == other.persist &&
           groupId == other.groupId && hasCandidates(candidates) == hasCandidates(other.candidates) &&
           candidateLinks(candidates) == candidateLinks(other.candidates);
}

bool sameChoice(const std::optional<SelectedConnect>& current, const std::optional<SelectedConnect>& next) {
    // Two absent choices are the same; one absent and one present differ.
    if (!current || !next) return !current && !next;
    return current->sameAs(*next);
}

StateProvider<std::optional<SelectedConnect>> selectedConnectProvider(
    "selectedConnectProvider", [](ProviderRef&) { return std::optional<SelectedConnect>(); });

}  // namespace harlix
