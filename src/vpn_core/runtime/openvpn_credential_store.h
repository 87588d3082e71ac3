#pragma once

#include "vpn_core/model/openvpn_credentials.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace harlix {

class AppStorage;
class OpenVpnProfile;

// Keeps OpenVPN credentials per configuration in the app's protected store, keyed by the
// connection key of the link, so renaming a configuration keeps them.
class OpenVpnCredentialStore {
public:
    explicit OpenVpnCredentialStore(AppStorage& storage) : storage_(storage) {}

    static QString keyFor(const QString& link);

    QCoro::Task<std::optional<OpenVpnCredentials>> read(QString link);
    QCoro::Task<bool> write(QString link, OpenVpnCredentials credentials);
    QCoro::Task<bool> remove(QString link);  // "delete"
    // Stored credentials first, else those written inline in the profile.
    QCoro::Task<std::optional<OpenVpnCredentials>> resolve(QString link,
                                                           std::optional<OpenVpnProfile> profile);

    static std::optional<OpenVpnCredentials> inlineOf(const std::optional<OpenVpnProfile>& profile);
    static std::optional<OpenVpnProfile> _profileOf(const QString& link);

private:
    AppStorage& storage_;
};

}  // namespace harlix
