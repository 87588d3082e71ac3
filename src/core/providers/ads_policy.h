#pragma once

#include <QString>

namespace harlix {

// The advertising and free-session policy the connect gate reads. Only the built-in default
// exists; of its fields only freeSessionMinutes changes behaviour, the rest show in the gate's
// diagnostic lines.
struct AdsPolicy {
    bool enabled = false;
    QString unitId;
    QString gateId;
    bool failOpen = false;
    int freeSessionMinutes = 0;  // at least 1: the session limit of a free configuration; 0: none
    bool freeDisconnectFlag = false;
    bool otherDisconnectFlag = false;
    bool useGate = false;

    bool operator==(const AdsPolicy&) const = default;
};

}  // namespace harlix
