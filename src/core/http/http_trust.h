#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>
#include <thread>
#include <vector>

// OpenSSL's types, kept out of the callers' includes.
typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;

namespace harlix {

// Which certificates a TLS peer may chain to: the system's roots, plus the certificates of the
// PEM file named by HARLIX_EXTRA_CA (tests trust their own CA that way).
//
// The roots are read once, on a thread of their own, into one store that every connection
// shares: reading them costs tens of milliseconds, which libcurl would otherwise spend on the
// event loop at the first handshakes of a burst.
class HttpTrust {
public:
    HttpTrust() : HttpTrust(std::nullopt) {}
    explicit HttpTrust(const std::optional<QString>& extraCaFile);
    ~HttpTrust();
    HttpTrust(const HttpTrust&) = delete;
    HttpTrust& operator=(const HttpTrust&) = delete;

    static std::optional<QString> extraCaFromEnvironment();

    // Starts reading the roots at the first call (so that a process that never connects reads
    // none); the future finishes once the store holds them all. Called on the event loop.
    QFuture<void> load();

    // libcurl's SSL context hook: hands the context the shared store.
    static int installStore(void* curl, void* sslContext, void* trust);

private:
    void _fill(const QByteArray& systemBundle);

    std::optional<QString> extraCaFile_;
    X509_STORE* store_ = nullptr;
    bool started_ = false;
    QFuture<void> loaded_;
    std::thread loader_;
};

}  // namespace harlix
