#pragma once

#include <QString>

namespace harlix {

// A link's protocol as the lists show it: its display name and its section's place.
struct ProtocolLabel {
    QString label;
    int order = 99;
};

// Unknown schemes and links without one give otherLabel and 99. Callers that show the label
// pass their word for other protocols; callers that only compare pass nothing.
ProtocolLabel protocolOf(const QString& link, const QString& otherLabel = QString());

}  // namespace harlix
