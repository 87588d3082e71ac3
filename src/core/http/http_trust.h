#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <optional>
#include <vector>

class QTemporaryFile;

// OpenSSL's certificate type, kept out of the callers' includes.
typedef struct x509_st X509;

namespace harlix {

// Which certificates a TLS peer may chain to: the system's store, plus the certificates of the
// PEM file named by HARLIX_EXTRA_CA (tests trust their own CA that way).
class HttpTrust {
public:
    HttpTrust() = default;
    explicit HttpTrust(const std::optional<QString>& extraCaFile);
    ~HttpTrust();
    HttpTrust(const HttpTrust&) = delete;
    HttpTrust& operator=(const HttpTrust&) = delete;

    static std::optional<QString> extraCaFromEnvironment();

    const std::vector<X509*>& extraCertificates() const { return extra_; }
    // A file holding the system's roots and the extra certificates, made once per trust so that
    // libcurl can keep one store for every connection; none without extra certificates, or when
    // it could not be made (the context hook then adds them to each connection's store).
    const std::optional<QByteArray>& bundleFile() const { return bundlePath_; }

    // libcurl's SSL context hook: adds the extra certificates to the context's store, which
    // libcurl has already filled with the system's.
    static int addToContext(void* curl, void* sslContext, void* trust);

private:
    void _makeBundle(const QString& extraCaFile);

    std::vector<X509*> extra_;
    std::unique_ptr<QTemporaryFile> bundle_;
    std::optional<QByteArray> bundlePath_;
};

}  // namespace harlix
