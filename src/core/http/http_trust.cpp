#include "core/http/http_trust.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "core/http/curl_library.h"

#include <QPromise>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/debug_console.h"
#include "platform/openssl_lifetime.h"

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

namespace {

// The roots libcurl would use on its own.
QByteArray systemBundlePath() {
    QByteArray path = "/etc/ssl/certs/ca-certificates.crt";
    if (CURL* probe = libcurl().easy_init()) {
        char* info = nullptr;
        if (libcurl().easy_getinfo(probe, CURLINFO_CAINFO, &info) == CURLE_OK && info && *info) path = info;
        libcurl().easy_cleanup(probe);
    }
    return path;
}

int addPemFile(X509_STORE* store, const QByteArray& path) {
    BIO* bio = BIO_new_file(path.constData(), "r");
    if (!bio) return 0;
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++added;  // a duplicate is no failure
        X509_free(cert);
    }
    BIO_free(bio);
    return added;
}

// Loaders still filling a store. The process-wide client is never destroyed, so its loader may
// still be reading roots when the program ends; OpenSSL's own exit-time cleanup would then free
// what the loader uses. A handler registered after OpenSSL's start runs before that cleanup.
struct RunningLoaders {
    std::mutex mu;
    std::condition_variable ended;
    int count = 0;
};

RunningLoaders& runningLoaders() {
    static auto* loaders = new RunningLoaders;  // outlives every static destructor
    return *loaders;
}

void awaitLoadersAtExit() {
    RunningLoaders& r = runningLoaders();
    std::unique_lock lock(r.mu);
    r.ended.wait_for(lock, std::chrono::seconds(10), [&r] { return r.count == 0; });
}

}  // namespace

HttpTrust::HttpTrust(const std::optional<QString>& extraCaFile)
    : extraCaFile_(extraCaFile), store_(X509_STORE_new()) {
    // As libcurl sets on its own store: an intermediate the store holds may end a chain.
    X509_STORE_set_flags(store_, X509_V_FLAG_PARTIAL_CHAIN);
}

QFuture<void> HttpTrust::load() {
    if (started_) return loaded_;
    started_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    loaded_ = promise->future();
    promise->start();
    const QByteArray systemBundle = systemBundlePath();  // OpenSSL has started by now
    static const bool registered = std::atexit(awaitLoadersAtExit) == 0;
    (void)registered;
    {
        std::lock_guard lock(runningLoaders().mu);
        ++runningLoaders().count;
    }
    loader_ = std::thread([this, promise, systemBundle] {
        _fill(systemBundle);
        OPENSSL_thread_stop();  // this thread's error queue and other per-thread state
        promise->finish();
        RunningLoaders& r = runningLoaders();
        {
            std::lock_guard lock(r.mu);
            --r.count;
        }
        r.ended.notify_all();
    });
    return loaded_;
}

void HttpTrust::_fill(const QByteArray& systemBundle) {
    if (addPemFile(store_, systemBundle) == 0)
        dbg::print(u"http",
                   QStringLiteral("no system roots in %1").arg(QString::fromLocal8Bit(systemBundle)));
    if (extraCaFile_ && addPemFile(store_, extraCaFile_->toLocal8Bit()) == 0)
        dbg::print(u"http", QStringLiteral("no certificates in HARLIX_EXTRA_CA file %1").arg(*extraCaFile_));
    ERR_clear_error();  // each read ends on an expected "no start line"
    // The first TLS context of a process fetches every algorithm OpenSSL's providers offer; done
    // here, the contexts libcurl makes later find them cached.
    SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
}

HttpTrust::~HttpTrust() {
    if (loader_.joinable()) loader_.join();
    X509_STORE_free(store_);
}

std::optional<QString> HttpTrust::extraCaFromEnvironment() {
    const char* v = std::getenv("HARLIX_EXTRA_CA");
    if (!v || !*v) return std::nullopt;
    return QString::fromLocal8Bit(v);
}

int HttpTrust::installStore(void*, void* sslContext, void* trust) {
    auto* self = static_cast<HttpTrust*>(trust);
    if (!self->store_) return CURLE_SSL_CACERT_BADFILE;
    // Plain requests start without waiting for the roots; one redirected to https waits here.
    QFuture<void> loaded = self->load();
    loaded.waitForFinished();
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), self->store_);
    return CURLE_OK;
}

}  // namespace harlix
