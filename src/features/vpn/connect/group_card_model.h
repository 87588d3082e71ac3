#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_group.h"
#include "features/configs/subscription.h"
#include "features/vpn/connect/update_runs.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace harlix {

struct MetaBar {
    double fraction = 0;  // clamped to 0..1, filled from the left in any direction
    QString tone;
    bool operator==(const MetaBar&) const = default;
};

// The card header's 18 px line: "busy", "ok", "fail" or "meta"; tones by token name.
struct GroupMeta {
    QString key;
    QString text;
    QString tone;
    std::optional<MetaBar> bar;
    QString againText;  // "fail" only: the tap that updates again
};

struct CardNote {
    QString key;
    QString text;
    bool spinner = false;
};

// What a subscription's group card shows above and inside its rows (the rows are the group's
// rows model).
struct GroupCard {
    GroupMeta meta;
    bool busy = false;
    std::optional<QString> browser;  // the open-in-browser button's link
    QString announce;                // empty for none
    // An ended subscription's renewal: asked of the seller without a usable link.
    bool renew = false;
    std::optional<QString> renewTarget;
    std::optional<CardNote> note;  // a group without rows: its fetch state's note
    bool rowsShown = true;         // the automatic row, information and server rows follow
};

struct GroupCardInputs {
    ConfigGroup group;
    std::optional<Subscription> subscription;
    bool busy = false;
    std::optional<UpdateResult> result;
    std::optional<QString> fetchState;
    // The subscription's page as the group actions give it (none on a TV).
    std::optional<QString> browserUrl;
    bool onTv = false;
    bool lightTheme = false;
    QDateTime now;
};

// The group card's header and notes, on a clock handed in.
class GroupCardModel {
public:
    static GroupMeta metaLine(const ConfigGroup& group, const std::optional<Subscription>& sub,
                              const QDateTime& now, const Strings& texts);
    static GroupCard card(const GroupCardInputs& in, const Strings& texts);
    // The remaining traffic as the line writes it: GB with one decimal from 1 GiB, else bytes.
    static QString remainingText(qint64 remaining, const Strings& texts);
};

}  // namespace harlix
