#include "vpn_core/measure/tls_stream.h"

#include <QHostAddress>
#include <QSocketNotifier>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/http/http_trust.h"
#include "platform/openssl_lifetime.h"

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

namespace {

constexpr int kChunk = 16384;
constexpr std::chrono::seconds kVerifiedFor{60};

using Clock = std::chrono::steady_clock;

int verifyChain(X509_STORE_CTX* store, void*);

// The TLS context of the streams made on one thread: X25519's key share first, since a system
// default that leads with P-384 costs each handshake several milliseconds of generic big-number
// work on both ends (the other groups stay offered for a peer without it); HTTP/1.1; the
// system's roots from their hashed folders, each read once when a chain first needs it, plus
// HARLIX_EXTRA_CA's certificates when it names a file.
//
// Each thread has a library context of its own beneath it: OpenSSL 3.0 guards a library
// context's tables of algorithms, names and decoders with locks that every handshake takes
// thousands of times, and ten probes' handshakes at once on the one shared context spent
// nearly half their time on those locks.
class ThreadContext {
public:
    ThreadContext() : library_(OSSL_LIB_CTX_new()) {
        context_ = SSL_CTX_new_ex(library_, nullptr, TLS_client_method());
        if (!context_) return;
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        SSL_CTX_set1_groups_list(context_, "X25519:P-256:P-384:P-521");
        static const unsigned char alpn[] = "\x08http/1.1";
        SSL_CTX_set_alpn_protos(context_, alpn, sizeof alpn - 1);
        SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(context_, verifyChain, nullptr);
        X509_STORE* store = SSL_CTX_get_cert_store(context_);
        const char* dirFromEnvironment = std::getenv(X509_get_default_cert_dir_env());
        X509_STORE_load_path(store, dirFromEnvironment ? dirFromEnvironment : X509_get_default_cert_dir());
        X509_STORE_load_path(store, "/etc/ssl/certs");
        if (const std::optional<QString> extra = HttpTrust::extraCaFromEnvironment())
            X509_STORE_load_file_ex(store, extra->toLocal8Bit().constData(), library_, nullptr);
    }
    // A thread's streams end with the probe that made them, before the thread does.
    ~ThreadContext() {
        SSL_CTX_free(context_);
        OSSL_LIB_CTX_free(library_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    SSL_CTX* get() const { return context_; }

private:
    OSSL_LIB_CTX* library_;
    SSL_CTX* context_ = nullptr;
};

SSL_CTX* probeContext() {
    thread_local const ThreadContext context;
    return context.get();
}

// Chains verified a moment ago, by the name they were verified for and their bytes. A sweep
// meets the endpoint's one chain on every connection, and checking its signatures and building
// its path again each time was a good part of every handshake; the same bytes for the same name
// verify the same way until a certificate expires. The peer still proves with every handshake
// that it holds the key.
class VerifiedChains {
public:
    static VerifiedChains& shared() {
        static auto* const chains = new VerifiedChains;  // never destroyed: probe threads may outlive exit
        return *chains;
    }

    bool holds(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto found = until_.find(key);
        if (found == until_.end()) return false;
        if (Clock::now() < found->second) return true;
        until_.erase(found);
        return false;
    }

    void keep(std::string key, Clock::time_point until) {
        const std::lock_guard lock(mutex_);
        if (until_.size() >= kKept) until_.clear();
        until_[std::move(key)] = until;
    }

private:
    static constexpr std::size_t kKept = 64;
    std::mutex mutex_;
    std::unordered_map<std::string, Clock::time_point> until_;
};

void appendDer(std::string& out, X509* certificate) {
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    auto* bytes = reinterpret_cast<unsigned char*>(out.data() + at);
    i2d_X509(certificate, &bytes);
}

// How long a verified chain stays good: a minute, or less when a certificate of it expires sooner.
Clock::time_point keptUntil(STACK_OF(X509) * chain) {
    Clock::time_point until = Clock::now() + kVerifiedFor;
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        int days = 0;
        int seconds = 0;
        if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(sk_X509_value(chain, i))) != 1)
            return Clock::now();
        const auto left = std::chrono::hours(24) * days + std::chrono::seconds(seconds);
        until = std::min(until, Clock::now() + std::chrono::duration_cast<Clock::duration>(left));
    }
    return until;
}

int verifyChain(X509_STORE_CTX* store, void*) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* host = ssl ? static_cast<const QByteArray*>(SSL_get_app_data(ssl)) : nullptr;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!host || !leaf) return X509_verify_cert(store);
    std::string key(host->constData(), static_cast<std::size_t>(host->size()));
    key.push_back('\0');
    appendDer(key, leaf);
    STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store);
    for (int i = 0; sent && i < sk_X509_num(sent); ++i) appendDer(key, sk_X509_value(sent, i));
    if (VerifiedChains::shared().holds(key)) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    const int verified = X509_verify_cert(store);
    if (verified == 1 && X509_STORE_CTX_get_error(store) == X509_V_OK)
        VerifiedChains::shared().keep(std::move(key), keptUntil(X509_STORE_CTX_get0_chain(store)));
    return verified;
}

QString osText(int code) {
    if (code == ECONNRESET || code == EPIPE) return TlsStream::eofText();
    return QString::fromLocal8Bit(std::strerror(code));
}

// Why the handshake failed, in the words the rest of the app already knows for TLS failures.
QString handshakeText(SSL* ssl, int sslError) {
    const long verified = SSL_get_verify_result(ssl);
    if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH)
        return QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    if (verified != X509_V_OK)
        return QStringLiteral("TLS certificate error: ") +
               QString::fromLatin1(X509_verify_cert_error_string(verified));
    if (sslError == SSL_ERROR_SSL) {
        char text[256];
        ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
        return QStringLiteral("TLS handshake failed: ") + QString::fromLatin1(text);
    }
    return QStringLiteral("TLS handshake failed");
}

}  // namespace

TlsStream::TlsStream(int fd) : fd_(fd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    reading_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    writing_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    writing_->setEnabled(false);
    QObject::connect(reading_.get(), &QSocketNotifier::activated, reading_.get(), [this] { readable(); });
    QObject::connect(writing_.get(), &QSocketNotifier::activated, writing_.get(), [this] { writable(); });
}

TlsStream::~TlsStream() { abort(); }

void TlsStream::abort() {
    reading_.reset();
    writing_.reset();
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
        fromNet_ = toNet_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TlsStream::startTls(const QString& host) {
    if (!open() || ssl_) return;
    SSL_CTX* ctx = probeContext();
    ssl_ = ctx ? SSL_new(ctx) : nullptr;
    if (!ssl_) {
        fail(QStringLiteral("TLS handshake failed: no TLS context"));
        return;
    }
    fromNet_ = BIO_new(BIO_s_mem());
    toNet_ = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(fromNet_, -1);  // an empty buffer means "more to come"
    SSL_set_bio(ssl_, fromNet_, toNet_);
    host_ = host.toUtf8();
    const QByteArray& name = host_;
    SSL_set_app_data(ssl_, &host_);
    if (QHostAddress().setAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.constData());
    } else {
        SSL_set_tlsext_host_name(ssl_, name.constData());
        SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(ssl_, name.constData());
    }
    SSL_set_connect_state(ssl_);
    pump();
}

void TlsStream::handshake() {
    ERR_clear_error();
    const int done = SSL_do_handshake(ssl_);
    if (done == 1) {
        encrypted_ = true;
        return;
    }
    const int why = SSL_get_error(ssl_, done);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return;
    fail(handshakeText(ssl_, why));
}

bool TlsStream::write(const char* data, qint64 size) {
    if (!open() || (ssl_ && !encrypted_)) return false;
    if (size <= 0) return true;
    if (!ssl_) {
        wire_.append(data, size);
    } else {
        ERR_clear_error();
        size_t written = 0;
        // A memory sink takes everything; a failure here is the TLS layer's.
        if (SSL_write_ex(ssl_, data, static_cast<size_t>(size), &written) != 1) {
            fail(QStringLiteral("TLS write failed"));
            return false;
        }
        takeOutgoing();  // received bytes are decrypted (and reported) when they come, not here
    }
    flush();
    return open();
}

QByteArray TlsStream::readAll() { return std::exchange(in_, QByteArray()); }

void TlsStream::readable() {
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            if (ssl_)
                BIO_write(fromNet_, chunk, static_cast<int>(n));
            else
                in_.append(chunk, n);
            continue;
        }
        if (n == 0) {
            peerEnded_ = true;
            reading_->setEnabled(false);  // an ended stream stays readable
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const int code = errno;
            pump();  // what came before the failure still counts
            fail(osText(code));
            report();
            return;
        }
        break;
    }
    pump();
    if (peerEnded_) fail(eofText());
    report();
}

void TlsStream::writable() {
    const qsizetype before = sent_;
    flush();
    if (sent_ != before || wire_.isEmpty() || !open()) report();
}

// Moves bytes through the TLS layer: the handshake, then plaintext for in_, and whatever the
// layer wants sent (handshake flights, alerts, key updates) onto the wire.
void TlsStream::pump() {
    if (ssl_ && open()) {
        if (!encrypted_) handshake();
        if (encrypted_) {
            char chunk[kChunk];
            for (;;) {
                ERR_clear_error();
                size_t got = 0;
                if (SSL_read_ex(ssl_, chunk, sizeof chunk, &got) == 1) {
                    in_.append(chunk, static_cast<qsizetype>(got));
                    continue;
                }
                const int why = SSL_get_error(ssl_, 0);
                if (why == SSL_ERROR_ZERO_RETURN) {
                    peerEnded_ = true;
                } else if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
                    fail(QStringLiteral("TLS read failed"));
                }
                break;
            }
        }
    }
    takeOutgoing();
    flush();
}

void TlsStream::takeOutgoing() {
    if (!toNet_) return;
    char chunk[kChunk];
    int n = 0;
    while ((n = BIO_read(toNet_, chunk, sizeof chunk)) > 0) wire_.append(chunk, n);
}

void TlsStream::flush() {
    if (error_) {
        wantWrite(false);
        return;
    }
    while (fd_ >= 0 && sent_ < wire_.size()) {
        const ssize_t n =
            ::send(fd_, wire_.constData() + sent_, static_cast<size_t>(wire_.size() - sent_), MSG_NOSIGNAL);
        if (n > 0) {
            sent_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(osText(errno));
            return;
        }
        break;
    }
    if (sent_ == wire_.size()) {
        wire_.clear();
        sent_ = 0;
    } else if (sent_ > kChunk * 4) {
        wire_.remove(0, sent_);
        sent_ = 0;
    }
    wantWrite(!wire_.isEmpty());
}

void TlsStream::wantWrite(bool on) {
    if (writing_ && writing_->isEnabled() != on) writing_->setEnabled(on);
}

void TlsStream::fail(const QString& text) {
    if (error_) return;
    error_ = text;
    if (reading_) reading_->setEnabled(false);
    wantWrite(false);
}

void TlsStream::report() {
    if (onEvent_) onEvent_();
}

}  // namespace harlix
