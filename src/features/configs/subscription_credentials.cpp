/*
 * Moves and deletes saved OpenVPN credentials when subscription links change or disappear. Links
 * are compared by connection key, not by text. Deletion first gathers every key still used by
 * current subscriptions or the imported list, and drops only what neither holds.
 */
#include "core/app_storage.h"
#include "features/configs/stored_document.h"
#include "features/configs/subscriptions_controller.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/connection_keys.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <QSet>

namespace harlix {

// Gives true when newLink has credentials at the end, whether they were there before or were just
// written. Existing ones are never overwritten, and the entry of oldLink is left in place.
QCoro::Task<bool> _carryOvpnCredentials(OpenVpnCredentialStore& creds, QString oldLink, QString newLink) {
    if (!OpenVpnProfile::looksLikeShareUri(oldLink) || !OpenVpnProfile::looksLikeShareUri(newLink))
        co_return false;
    if (connKey(oldLink) == connKey(newLink)) co_return false;
    const std::optional<OpenVpnCredentials> old = co_await creds.read(oldLink);
    if (!old) co_return false;
    const std::optional<OpenVpnCredentials> present = co_await creds.read(newLink);
    if (present) co_return true;
    co_return co_await creds.write(newLink, *old);
}

// The dropped subscriptions must already be gone from state(), or their links count as kept and
// nothing is removed.
QCoro::Task<void> SubscriptionsController::_forgetCredentials(SubscriptionList dropped) {
    // Keeps the controller alive across the waits below.
    auto self = shared_from_this();
    QStringList candidates;
    QSet<QString> seen;
    for (const Subscription& s : dropped)
        for (const QString& link : s.configUris)
            if (OpenVpnProfile::looksLikeShareUri(link) && !seen.contains(link)) {
                seen.insert(link);
                candidates.append(link);
            }
    if (candidates.isEmpty()) co_return;

    const StoredDocument imported = co_await readStoredDocument(*_storage, QString::fromLatin1(kImportedKey));
    // A document that is there but does not read may still hold the links: delete nothing.
    if (imported.unreadable()) co_return;
    // Kept after the wait, so that a link published meanwhile counts.
    QSet<QString> kept;
    for (const Subscription& s : *state())
        for (const QString& link : s.configUris)
            if (OpenVpnProfile::looksLikeShareUri(link)) kept.insert(connKey(link));
    if (imported.readable())
        for (const Json& item : imported.object.at("items")) {
            if (!item.is_object()) continue;
            const auto uri = item.find("uri");
            const QString link = uri == item.end() ? QString() : asString(*uri);
            if (OpenVpnProfile::looksLikeShareUri(link)) kept.insert(connKey(link));
        }
    OpenVpnCredentialStore& creds = _credentials();
    // A dropped link keeps its credentials if another link with the same key remains, even when
    // the texts differ.
    for (const QString& link : candidates)
        if (!kept.contains(connKey(link))) co_await creds.remove(link);
}

}  // namespace harlix
