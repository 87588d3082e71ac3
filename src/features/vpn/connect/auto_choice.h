#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"
#include "features/vpn/connect/group_rows_model_links.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

// The automatic row's second line, in the order the cases are tried.
enum class AutoLine { noInternet, connecting, autoSub, liveNow };

// "noInternetPass", "statusConnecting", "autoRowSub", "liveNow".
QString autoLineKey(AutoLine line);

QString autoKey(const QString& groupId);
// "⚡ " + the group's name; the controller keeps it as the best-of connection's remark.
QString autoLabel(const ConfigGroup& group);

// The group's servers in rank order: information rows, DNS entries and OpenVPN links left out,
// a stalled link counted as unmeasured, ties kept in list order.
std::vector<ConfigEntry> autoCandidates(const ConfigGroup& group, const QMap<QString, QString>& stalled = {},
                                        RowLinkFacts* facts = nullptr);

// Not empty, and every link is one of the group's rows.
bool inGroup(const ConfigGroup& group, const QStringList& uris);

// Two regional indicators after leading blanks.
std::optional<QString> leadingFlag(const QString& text);

struct AutoLineInputs {
    bool selected = false;
    VpnState status = VpnState::disconnected;
    bool reconnecting = false;
    std::optional<bool> internetOk = {};
    std::optional<ConfigEntry> pick = {};  // the engine's member; used only when selected and connected
};

AutoLine autoLineFor(const AutoLineInputs& in);

// The automatic row as a form draws it.
struct AutoRowView {
    bool shown = false;  // no ended reason and at least two candidates
    bool selected = false;
    bool bold = false;  // selected and no multi-selection runs
    AutoLine line = AutoLine::autoSub;
    QString title;
    QString lineText;
    QString actionText;  // "betterServer" on the no-internet line, else empty
    QString flag;        // the shown pick's leading flag, else empty

    bool operator==(const AutoRowView&) const = default;
};

struct AutoRowInputs {
    QString selectedKey = {};
    VpnState status = VpnState::disconnected;
    bool reconnecting = false;
    std::optional<bool> internetOk = {};
    std::optional<ConfigEntry> autoPick = {};
    QMap<QString, QString> stalled = {};
    bool selecting = false;
};

AutoRowView autoRowView(const ConfigGroup& group, const AutoRowInputs& in, const Strings& texts,
                        RowLinkFacts* facts = nullptr);

}  // namespace harlix
