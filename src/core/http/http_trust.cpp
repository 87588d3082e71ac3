#include "core/http/http_trust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <curl/curl.h>

#include <QFile>
#include <QTemporaryFile>

#include <cstdlib>

#include "platform/debug_console.h"

namespace harlix {

HttpTrust::HttpTrust(const std::optional<QString>& extraCaFile) {
    if (!extraCaFile) return;
    BIO* bio = BIO_new_file(extraCaFile->toLocal8Bit().constData(), "r");
    if (bio) {
        while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) extra_.push_back(cert);
        BIO_free(bio);
    }
    ERR_clear_error();  // the read loop ends on an expected "no start line"
    if (extra_.empty()) {
        dbg::print(u"http", QStringLiteral("no certificates in HARLIX_EXTRA_CA file %1").arg(*extraCaFile));
        return;
    }
    _makeBundle(*extraCaFile);
}

void HttpTrust::_makeBundle(const QString& extraCaFile) {
    // The roots libcurl would use on its own.
    QByteArray systemBundle = "/etc/ssl/certs/ca-certificates.crt";
    if (CURL* probe = curl_easy_init()) {
        char* path = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path && *path)
            systemBundle = path;
        curl_easy_cleanup(probe);
    }
    QFile roots(QString::fromLocal8Bit(systemBundle));
    QFile extra(extraCaFile);
    if (!roots.open(QIODevice::ReadOnly) || !extra.open(QIODevice::ReadOnly)) return;
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open()) return;
    const QByteArray text = roots.readAll() + "\n" + extra.readAll() + "\n";
    if (file->write(text) != text.size() || !file->flush()) return;
    bundlePath_ = QFile::encodeName(file->fileName());
    bundle_ = std::move(file);
}

HttpTrust::~HttpTrust() {
    for (X509* cert : extra_) X509_free(cert);
}

std::optional<QString> HttpTrust::extraCaFromEnvironment() {
    const char* v = std::getenv("HARLIX_EXTRA_CA");
    if (!v || !*v) return std::nullopt;
    return QString::fromLocal8Bit(v);
}

int HttpTrust::addToContext(void*, void* sslContext, void* trust) {
    auto* self = static_cast<const HttpTrust*>(trust);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!store) return CURLE_SSL_CERTPROBLEM;
    for (X509* cert : self->extra_) X509_STORE_add_cert(store, cert);  // a duplicate is no failure
    ERR_clear_error();
    return CURLE_OK;
}

}  // namespace harlix
