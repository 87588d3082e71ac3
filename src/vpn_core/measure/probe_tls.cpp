#include "vpn_core/measure/probe_tls.h"

#include <QList>
#include <QSslCertificate>

#include <optional>

#include "core/http/http_trust.h"

namespace harlix {

namespace {

// Without HARLIX_EXTRA_CA none, so that Qt finds the system's roots on demand instead of
// copying every one of them into each connection's store.
const std::optional<QList<QSslCertificate>>& trustedCertificates() {
    static const std::optional<QList<QSslCertificate>> certificates =
        []() -> std::optional<QList<QSslCertificate>> {
        const std::optional<QString> extra = HttpTrust::extraCaFromEnvironment();
        if (!extra) return std::nullopt;
        return QSslConfiguration::systemCaCertificates() + QSslCertificate::fromPath(*extra, QSsl::Pem);
    }();
    return certificates;
}

}  // namespace

QSslConfiguration probeTlsConfiguration(QSslSocket::PeerVerifyMode verify) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (const auto& certificates = trustedCertificates()) tls.setCaCertificates(*certificates);
    tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    // X25519's key share first: a system default that leads with P-384 costs each handshake
    // several milliseconds of generic big-number work on both ends. The other groups stay
    // offered for a peer without it.
    tls.setBackendConfigurationOption(QByteArrayLiteral("Groups"),
                                      QByteArrayLiteral("X25519:P-256:P-384:P-521"));
    tls.setPeerVerifyMode(verify);
    return tls;
}

}  // namespace harlix
