#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

#include "core/http/http_cancel.h"
#include "core/providers/provider_container.h"
#include "data/api/tv_pair_api.h"
#include "features/configs/sub_fetch.h"
#include "features/configs/subscription.h"
#include "features/configs/subscriptions_controller.h"

namespace harlix {

class ProviderContainer;

// What the TV's pairing panel works with: the pairing calls, the clock and its pauses, the
// subscriptions it adds to and the language of its texts.
struct TvPairParts {
    std::function<QCoro::Task<ApiResult<TvPairSession>>()> create;
    std::function<QCoro::Task<ApiResult<TvPairResult>>(TvPairSession, HttpCancel)> wait;
    std::function<QDateTime()> now;
    // Ends early, and at once, when `stop` fires.
    std::function<QCoro::Task<void>(std::chrono::milliseconds, HttpCancel stop)> sleep;
    std::function<QCoro::Task<void>()> subsReady;
    std::function<SubscriptionList()> subs;
    // Downloads the link first; fails when the download fails.
    std::function<QCoro::Task<SubResult<Subscription>>(QString name, QString url)> add;
    std::function<QCoro::Task<bool>(QString id)> remove;
    std::function<void(QSet<QString> ids)> pingNew;  // not awaited
    QLocale locale;
};

// The parts over the app's providers: the backend's pairing calls, the wall clock, the
// subscriptions controller, the connect list's measuring and the language in force.
TvPairParts tvPairPartsOf(ProviderContainer& container);

// The parts a panel made by QML takes; tvPairPartsOf unless a container says otherwise.
extern ObjectProvider<const TvPairParts> tvPairPartsProvider;

}  // namespace harlix
