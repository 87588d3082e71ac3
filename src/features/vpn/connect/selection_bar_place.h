#pragma once

#include <optional>

namespace harlix {

// What the portrait screen knows when it places its selection bar.
struct SelectionBarInputs {
    bool selecting = false;  // a multi-selection runs
    // The selection's rows are the shown page's: its tab is the shown page's, the imported
    // page counting as the imported tab.
    bool belongsHere = false;
    bool subPage = false;               // the shown page is a subscription's (not free, not imported)
    bool inlineFlag = true;             // the bar was last put in the page's toolbar
    std::optional<double> offset = {};  // the shown page's; none without a list
    double distance = 0;                // the header's collapse distance
};

// Where the bar shows: in the sticky band under the header and whether the shown page's toolbar
// holds it (both while the toolbar is scrolled under the header), or neither; and whether the
// bar goes back to the toolbar, the list having come back up.
struct SelectionBarPlace {
    bool sticky = false;
    bool inToolbar = false;
    bool backInline = false;
    bool operator==(const SelectionBarPlace&) const = default;
};

class SelectionBarRules {
public:
    // Past this much below the collapse distance the toolbar has gone under the header.
    static constexpr double kSlack = 12;

    static SelectionBarPlace place(const SelectionBarInputs& in);
    // Where a new selection's bar starts: in the toolbar unless the list is scrolled past it.
    static bool startsInline(std::optional<double> offset, double distance);
};

}  // namespace harlix
