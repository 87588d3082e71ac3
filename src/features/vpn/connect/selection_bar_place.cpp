#include "features/vpn/connect/selection_bar_place.h"

namespace harlix {

SelectionBarPlace SelectionBarRules::place(const SelectionBarInputs& in) {
    SelectionBarPlace out;
    if (!in.selecting || !in.belongsHere) return out;
    const double offset = in.offset.value_or(0);
    const bool scrolledPast = offset > in.distance + kSlack;
    // A subscription page scrolled back up takes the bar into its toolbar again.
    out.backInline = in.subPage && !in.inlineFlag && !scrolledPast;
    const bool inlineFlag = in.inlineFlag || out.backInline;
    out.sticky = scrolledPast || (in.subPage && !inlineFlag);
    // The imported page's toolbar always trades its controls for the bar; a subscription page's
    // keeps room for it while it is put there, also while the band shows it over a list scrolled
    // past: the rows do not jump as the band takes the bar.
    out.inToolbar = !in.subPage || inlineFlag;
    return out;
}

bool SelectionBarRules::startsInline(std::optional<double> offset, double distance) {
    return !offset || *offset <= distance + kSlack;
}

}  // namespace harlix
