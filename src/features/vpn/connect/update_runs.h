#pragma once

#include "features/configs/config_group.h"
#include "features/vpn/connect/action_context.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace harlix {

struct UpdateResult {
    bool ok = false;
    int servers = 0;
};

// What a subscription card's status line says: busy, a result for a while, else its own line.
struct UpdateLine {
    bool busy = false;
    QString key;  // "updatingNow", "updatedCount", "updateFailedShort" or empty
    QString text;
    bool again = false;  // the failure offers "again"
};

// One-off updates of a subscription group, their cancel and the result shown on the card.
class UpdateRuns : public std::enable_shared_from_this<UpdateRuns> {
public:
    explicit UpdateRuns(ActionContextPtr context) : context_(std::move(context)) {}

    bool busy(const ConfigGroup& group) const;
    UpdateLine line(const ConfigGroup& group) const;
    QCoro::Task<void> run(ConfigGroup group);
    void cancel(const ConfigGroup& group);

    const std::map<QString, UpdateResult>& updateResults() const { return updateResults_; }
    const QSet<QString>& cancelledUpdates() const { return cancelledUpdates_; }
    bool timerRunning(const QString& groupId) const;
    // Called after every change of the shown results.
    std::function<void()> onChange;

private:
    void _changed() const;

    ActionContextPtr context_;
    std::map<QString, UpdateResult> updateResults_;
    // Children of the screen: they go with it.
    std::map<QString, QPointer<QTimer>> updateTimers_;
    QSet<QString> cancelledUpdates_;
};

}  // namespace harlix
