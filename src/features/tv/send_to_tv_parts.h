#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/state/notifier.h"
#include "data/api/api_exception.h"
#include "features/configs/subscriptions_controller.h"
#include "features/connect/selected_connect.h"

namespace harlix {

class ProviderContainer;

// What the Send to TV page works with: the two sender calls of the pairing API, the stored
// subscriptions (and what tells of their changes), the connect dock's choice and the language.
struct SendToTvParts {
    std::function<QCoro::Task<ApiResult<QString>>(QString code)> resolveCode;  // the session id
    std::function<QCoro::Task<ApiResult<QString>>(QString id, QString url)> submitLink;
    std::function<SubscriptionList()> subs;
    QPointer<NotifierBase> subsChanged;
    std::function<std::optional<SelectedConnect>()> selected;
    QLocale locale;
};

SendToTvParts sendToTvPartsOf(ProviderContainer& container);

// The parts a page made by QML takes; sendToTvPartsOf unless a container says otherwise.
extern ObjectProvider<const SendToTvParts> sendToTvPartsProvider;

}  // namespace harlix
