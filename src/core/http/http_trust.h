#pragma once

#include <QString>

#include <optional>
#include <vector>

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

    // libcurl's SSL context hook: adds the extra certificates to the context's store, which
    // libcurl has already filled with the system's.
    static int addToContext(void* curl, void* sslContext, void* trust);

private:
    std::vector<X509*> extra_;
};

}  // namespace harlix
