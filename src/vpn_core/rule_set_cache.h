#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "data/models/ordered_map.h"

// The smart-routing rule-set files kept under the app data folder, refreshed from the rules host.
namespace harlix {

class RuleSetCache {
public:
    static RuleSetCache& instance();

    // Rule-set name -> file path, in rule-set order, for each file that is valid now.
    OrderedMap<QString, QString> cachedPaths();

    // Starts a refresh without waiting for it.
    void kick();

    // Completes when the refresh is done; callers during a refresh share it. Never fails.
    QCoro::Task<void> refresh();
};

}  // namespace harlix
