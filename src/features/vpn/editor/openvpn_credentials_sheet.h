#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>

#include "core/l10n/strings.h"

namespace harlix {

class OpenVpnCredentialStore;

// The sheet that asks for the user name and password of one OpenVPN link and keeps them in the
// credential store. True only when credentials were saved; false when cancelled, dismissed,
// cleared, when `context` is in no window, and when the store could not be written.
class OpenVpnCredentialsSheet {
public:
    static QCoro::Task<bool> show(QPointer<QQuickItem> context, std::shared_ptr<OpenVpnCredentialStore> store,
                                  QString link, Strings strings);
};

}  // namespace harlix
