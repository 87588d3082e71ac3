#pragma once

#include <QSslConfiguration>
#include <QSslSocket>

namespace harlix {

// The TLS settings of the direct handshake probe: HTTP/1.1 only, X25519 first, and the trust
// every other client of the app has (the system's roots, plus HARLIX_EXTRA_CA's certificates
// when it names a file).
QSslConfiguration probeTlsConfiguration(QSslSocket::PeerVerifyMode verify);

}  // namespace harlix
