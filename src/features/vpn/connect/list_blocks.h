#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_entry.h"
#include "features/configs/configs_state.h"

#include <QString>
#include <QVariantMap>

namespace harlix {

// The small blocks both forms place around their lists: the free block, the inline empty state,
// the imported page's empty state and a subscription's information line. Each is a description
// the QML looks draw; icons by name.

enum class FreeSegmentKind { spinner, empty, list };

struct FreeSegment {
    FreeSegmentKind kind = FreeSegmentKind::spinner;
    QString icon;     // "cloudOff" or "gift"; empty for the spinner
    QString textKey;  // the empty state's text key
    QString text;
    bool retry = false;  // offer "retry", which pings the free list again
    QString retryText;
    QString title;      // the card's header over the rows
    bool busy = false;  // the header's ping button turns
    int count = 0;
};

FreeSegment freeSegmentOf(const ConfigsState& state, const Strings& texts);
QVariantMap toVariant(const FreeSegment& block);

struct EmptyBlock {
    QString icon;
    QString text;
    QString actionText;  // empty without a button
};

EmptyBlock emptyTabInline(const QString& text);
// Its button opens the add sheet.
EmptyBlock importedEmpty(const Strings& texts);
QVariantMap toVariant(const EmptyBlock& block);

struct InfoLine {
    QString icon;  // "info", drawn faint
    QString text;  // up to two lines
    QString key;   // the row's identity in its list
};

InfoLine infoLineOf(const PingedConfig& row, const QString& key);
QVariantMap toVariant(const InfoLine& line);

}  // namespace harlix
