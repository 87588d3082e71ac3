/*
 * Opens the credentials sheet over the current context item, taking the store and strings from the
 * app's container at each request.
 */
#include "app/shells/sheet_presenter.h"

#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/editor/openvpn_credentials_sheet.h"

namespace harlix {

void SheetPresenter::setContext(QQuickItem* item) {
    if (item == context_) return;
    context_ = item;
    Q_EMIT contextChanged();
}

QCoro::Task<bool> SheetPresenter::askCredentials(QString uri) {
    ProviderContainer* c = AppScope::container();
    // The QPointer turns null when its item is destroyed, so a vanished context gives false here.
    if (!c || !context_) co_return false;
    const bool saved = co_await OpenVpnCredentialsSheet::show(
        context_, c->get(openVpnCredentialStoreProvider), uri, *c->get(stringsProvider));
    co_return saved;
}

}  // namespace harlix
