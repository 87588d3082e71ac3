#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "design/shell/shell_chrome.h"

namespace harlix {

// The column's sizes for its full height H; the orb shrinks while traffic is shown so that the
// numbers and the chart fit.
struct ColumnLayout {
    double orbSize = 0;
    std::optional<double> chartHeight;  // none: no chart
    QStringList sections;               // top to bottom
    bool operator==(const ColumnLayout&) const = default;
};

struct ColumnLayoutInputs {
    ShellChrome chrome;
    double height = 0;
    bool showTraffic = false;
    bool quota = false;  // the chosen group has a quota bar
};

ColumnLayout columnLayout(const ColumnLayoutInputs& in);

}  // namespace harlix
