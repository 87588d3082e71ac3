#include "features/configs/new_id.h"
#include "features/configs/subscriptions_controller.h"

#include <QSet>

namespace harlix {

QCoro::Task<std::optional<int>> SubscriptionsController::importBackup(Json items) {
    auto self = shared_from_this();
    co_await ready_;
    QSet<QString> urls, ids;
    for (const Subscription& s : *state()) {
        urls.insert(s.url);
        ids.insert(s.id);
    }
    SubscriptionList taken;
    if (items.is_array()) {
        for (const Json& item : items) {
            if (!item.is_object()) continue;
            // A link this store has is skipped before its record is read.
            const auto url = item.find("url");
            if (url != item.end() && url->is_string() && urls.contains(toQ(url->get<std::string>())))
                continue;
            Subscription s = Subscription::fromJson(item);
            if (!item.contains("userNamed")) s.userNamed = true;
            if (s.url.isEmpty() || urls.contains(s.url)) continue;
            urls.insert(s.url);
            if (ids.contains(s.id)) s = s.copyWith({.id = newId()});
            ids.insert(s.id);
            // A pasted text skips the download's check of the link a tap opens.
            if (s.supportUrl) {
                const std::optional<QString> checked = supportUrlOf(s.supportUrl);
                s = checked ? s.copyWith({.supportUrl = *checked}) : s.copyWith({.clearSupportUrl = true});
            }
            taken.push_back(std::move(s));
        }
    }
    const int added = int(taken.size());
    if (added == 0) co_return 0;
    SubscriptionList list = std::move(taken);
    list.insert(list.end(), state()->begin(), state()->end());
    _setState(std::move(list));
    if (!co_await _persist()) co_return std::nullopt;
    co_return added;
}

}  // namespace harlix
