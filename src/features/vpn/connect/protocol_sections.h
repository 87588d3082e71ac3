#pragma once

#include "features/configs/config_entry.h"
#include "features/vpn/connect/group_rows_model_links.h"
#include "features/vpn/connect/held_order.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

struct ProtocolSection {
    std::vector<PingedConfig> configs;
    QString label;
    int order = 99;
};

// A section as a form shows it.
struct ShownSection {
    QString key;  // group id + "#p_" + label
    QString label;
    int order = 99;
    QStringList rowKeys;

    bool operator==(const ShownSection&) const = default;
};

QString sectionKey(const QString& groupId, const QString& label);

// The smallest known latency; none when no row has one.
std::optional<int> bestPing(const std::vector<PingedConfig>& rows);

// Rows bucketed by protocol (buckets in first-met order, rows keeping theirs), then sorted:
// a known best latency first, lower first; else named protocols before other ones, by label.
std::vector<ProtocolSection> protocolSections(std::vector<PingedConfig> rows, const QString& otherLabel,
                                              RowLinkFacts* facts = nullptr);

struct StableSections {
    std::vector<ProtocolSection> sections;
    bool held = false;  // the user's hold kept an order that has changed
};

// Sections in the order to show: while a row is measured or the user holds, the order last shown
// stays as long as the same sections are there.
StableSections stableProtocolSections(OrderMemory& memory, std::vector<PingedConfig> rows, bool holding,
                                      const QString& otherLabel, RowLinkFacts* facts = nullptr);

// The same over rows whose protocols `facts` numbered (RowLink::kind); the rows are not copied.
struct LinkedSection {
    std::vector<LinkedRow> rows;
    QString label;
    int order = 99;
};
struct StableLinkedSections {
    std::vector<LinkedSection> sections;
    bool held = false;
};
StableLinkedSections stableProtocolSections(OrderMemory& memory, std::vector<LinkedRow> rows,
                                            const RowLinkFacts& facts, bool holding,
                                            const QString& otherLabel);

}  // namespace harlix
