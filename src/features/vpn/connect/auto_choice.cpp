/*
 * Ranks a group's servers for automatic choice and works out what the automatic row shows. The
 * functions keep no state: they read the group, the link status and an optional facts object that
 * is handed to the candidate test. autoRowView first decides whether the row is selected, lets
 * autoLineFor choose the case for its second line, and then fills in the texts. It counts
 * candidates itself instead of ranking them.
 */
#include "features/vpn/connect/auto_choice.h"

#include "core/l10n/text_format.h"

#include <QSet>

#include <algorithm>

namespace harlix {

QString autoLineKey(AutoLine line) {
    switch (line) {
        case AutoLine::noInternet:
            return QStringLiteral("noInternetPass");
        case AutoLine::connecting:
            return QStringLiteral("statusConnecting");
        case AutoLine::autoSub:
            return QStringLiteral("autoRowSub");
        case AutoLine::liveNow:
            return QStringLiteral("liveNow");
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn when a new one is not handled.
    return QStringLiteral("autoRowSub");
}

// autoRowView compares the selected key with this result, so code that selects the row has to
// build its key the same way: group "g1" gives "auto:g1".
QString autoKey(const QString& groupId) { return QStringLiteral("auto:") + groupId; }

QString autoLabel(const ConfigGroup& group) { return QStringLiteral("\u26A1 ") + group.name; }

std::vector<ConfigEntry> autoCandidates(const ConfigGroup& group, const QMap<QString, QString>& stalled,
                                        RowLinkFacts* facts) {
    struct Ranked {
        // Points into group.configs, so sorting moves small records instead of whole entries.
        const PingedConfig* row;
        std::optional<int> ping;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(group.configs.size());
    for (const PingedConfig& row : group.configs) {
        const QString& uri = row.entry.uri;
        if (!RowLinkFacts::isCandidate(facts, uri)) continue;
        // A stalled link loses its latency but stays in the list: measured at 40, it still ranks
        // behind a working one at 300.
        ranked.push_back({&row, stalled.contains(uri) ? std::nullopt : row.ping});
    }
    // A stable sort keeps list order for ties and for rows without a latency.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // Measured rows come first, lowest latency leading; two unmeasured rows compare as equal,
        // which the sort's ordering rules require. A none, B 80, C 40, D 80 becomes C, B, D, A.
        if (a.ping && b.ping) return *a.ping < *b.ping;
        return a.ping.has_value() && !b.ping.has_value();
    });
    std::vector<ConfigEntry> out;
    out.reserve(ranked.size());
    for (const Ranked& r : ranked) out.push_back(r.row->entry);
    return out;
}

bool inGroup(const ConfigGroup& group, const QStringList& uris) {
    // std::all_of is true for an empty range, so without this test an empty list would belong to
    // every group.
    if (uris.isEmpty()) return false;
    QSet<QString> links;
    links.reserve(static_cast<qsizetype>(group.configs.size()));
    for (const PingedConfig& row : group.configs) links.insert(row.entry.uri);
    return std::all_of(uris.begin(), uris.end(), [&](const QString& u) { return links.contains(u); });
}

std::optional<QString> leadingFlag(const QString& text) {
    // Regional indicators lie above U+FFFF and take two QChars, so the text is compared by code
    // point.
    const QList<uint> points = text.toUcs4();
    qsizetype i = 0;
    while (i < points.size() && QChar::isSpace(points[i])) ++i;
    const auto regional = [](uint c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    // The bound on i + 1 also covers empty text and a lone indicator. A flag further into the text
    // is not looked for.
    if (i + 1 < points.size() && regional(points[i]) && regional(points[i + 1])) {
        const char32_t pair[2] = {points[i], points[i + 1]};
        return QString::fromUcs4(pair, 2);
    }
    return std::nullopt;
}

AutoLine autoLineFor(const AutoLineInputs& in) {
    const bool connected = in.status == VpnState::connected;
    // An empty internetOk does not equal false, so an unknown result does not raise this line. The
    // case comes first and so wins over reconnecting.
    if (in.selected && connected && in.internetOk == false) return AutoLine::noInternet;
    if (in.selected && (in.status == VpnState::connecting || in.reconnecting)) return AutoLine::connecting;
    if (!(in.selected && connected && in.pick)) return AutoLine::autoSub;
    // Reached only with a pick, which lets autoRowView dereference it on this line.
    return AutoLine::liveNow;
}

AutoRowView autoRowView(const ConfigGroup& group, const AutoRowInputs& in, const Strings& texts,
                        RowLinkFacts* facts) {
    AutoRowView view;
    // Stalled rows only move down the ranking, so counting is enough.
    int usable = 0;
    // Two candidates settle the question, so a long list is not read to its end.
    for (const PingedConfig& row : group.configs)
        if (RowLinkFacts::isCandidate(facts, row.entry.uri) && ++usable == 2) break;
    view.shown = !group.endedReason && usable >= 2;
    view.selected = in.selectedKey == autoKey(group.id);
    view.bold = view.selected && !in.selecting;
    view.title = texts.t("autoRowTitle");
    const bool connected = in.status == VpnState::connected;
    // Dropped unless selected and connected, so neither the line nor the flag shows a server that
    // is not in use.
    const std::optional<ConfigEntry> pick = view.selected && connected ? in.autoPick : std::nullopt;
    view.line = autoLineFor({.selected = view.selected,
                             .status = in.status,
                             .reconnecting = in.reconnecting,
                             .internetOk = in.internetOk,
                             .pick = pick});
    switch (view.line) {
        case AutoLine::noInternet:
            view.lineText = texts.t("noInternetPass");
            view.actionText = texts.t("betterServer");
            break;
        case AutoLine::connecting:
        case AutoLine::autoSub:
            view.lineText = texts.t(autoLineKey(view.line));
            break;
        case AutoLine::liveNow:
            // Isolated, so that a name in another script does not turn the line around.
            view.lineText =
                fmt(texts.t("liveNow"), QStringLiteral("\u2068") + pick->remark + QStringLiteral("\u2069"));
            break;
    }
    if (pick) view.flag = leadingFlag(pick->remark).value_or(QString());
    return view;
}

}  // namespace harlix
