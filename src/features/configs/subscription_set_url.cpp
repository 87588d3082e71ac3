#include "features/configs/subscriptions_controller.h"

namespace harlix {

QCoro::Task<bool> SubscriptionsController::setUrl(QString id, QString link) {
    auto self = shared_from_this();
    co_await ready_;
    const std::optional<qsizetype> at = _indexOf(id);
    if (!at) co_return true;
    SubscriptionList list = *state();
    Subscription& s = list[std::size_t(*at)];
    if (s.url == link) co_return true;
    s = s.copyWith({.url = link});
    _setState(std::move(list));
    co_return co_await _persist();
}

}  // namespace harlix
