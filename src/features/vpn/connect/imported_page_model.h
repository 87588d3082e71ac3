#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_entry.h"
#include "features/configs/custom_config.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace harlix {

struct ImportedRow {
    QString uri;
    QString key;                   // "imp_" + group id + "_" + link
    std::optional<int> dragIndex;  // its place among the section's movable rows; none: no handle
};

// One collapsible card of the imported page: an import group or the ungrouped rows.
struct ImportedSection {
    QString key;      // "impgrp_" + group id; "impgrp_" for the ungrouped rows
    QString groupId;  // empty for the ungrouped rows
    QString label;
    int count = 0;
    bool collapsed = false;
    bool group = false;  // a group: its menu and an open folder
    std::vector<ImportedRow> rows;
};

// The imported page: empty, one plain card (no import groups: `sections` holds one section
// without a header) or a card per group and one for the rest.
struct ImportedPage {
    bool empty = false;
    bool plain = false;
    std::vector<ImportedSection> sections;
};

// A drop in a section, as the imported store's reorder takes it.
struct ImportedMove {
    QString groupId;
    int from = 0;
    int to = 0;  // the row's final place among the section's movable rows
};

class ImportedPageModel {
public:
    // `label`: an import group's shown name at its position.
    static ImportedPage page(const std::vector<PingedConfig>& rows, const ImportedState& store,
                             const QSet<QString>& collapsed, const Strings& texts,
                             const std::function<QString(const ImportGroup&, int)>& label);
    // An import group's shown name: its own, else the numbered default of its position.
    static QString groupLabel(const ImportGroup& group, int index, const Strings& texts);
    // A drag of row `fromRow` to the place of row `toRow` (both positions among the section's
    // shown rows); none when either row has no handle or nothing moves.
    static std::optional<ImportedMove> drop(const ImportedSection& section, int fromRow, int toRow);
};

}  // namespace harlix
