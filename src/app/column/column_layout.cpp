/*
 * Works out the orb size, the optional chart height and the order of the column's sections from
 * the column height, the chrome and two flags, keeping no state.
 */
#include "app/column/column_layout.h"

#include <algorithm>

namespace harlix {

ColumnLayout columnLayout(const ColumnLayoutInputs& in) {
    ColumnLayout out;
    const bool remote = in.chrome.isRemote();
    const double x = in.chrome.scale();
    const double a = in.height / x;
    // For a = 700 the orb is (700 - 658) * 0.3 + 92 = 104.6 with traffic and 152 without.
    double orb = in.showTraffic ? std::clamp((a - 658) * 0.3 + 92, 84.0, 132.0)
                                : std::clamp((a - 560) * 0.3 + 110, 84.0, 155.76);
    // Applied after the clamp, so a remote layout can pass the upper bound: 132 becomes 145.2.
    if (remote) orb *= 1.1;
    out.orbSize = orb;
    if (in.showTraffic && (!remote || in.height >= 560 * x)) out.chartHeight = (a >= 760 ? 72 : 56) * x;

    QStringList& s = out.sections;
    s << QStringLiteral("flex3") << QStringLiteral("status") << QStringLiteral("note")
      << QStringLiteral("orb");
    if (in.showTraffic) {
        s << QStringLiteral("rule") << QStringLiteral("numbers");
        if (out.chartHeight) s << QStringLiteral("chart");
        if (!remote) s << QStringLiteral("gap");
    } else if (!remote) {
        s << QStringLiteral("rule");
    }
    if (!remote) s << QStringLiteral("details");
    s << QStringLiteral("flex2");
    if (in.quota) s << QStringLiteral("rule") << QStringLiteral("quota");
    s << QStringLiteral("end");
    return out;
}

}  // namespace harlix
