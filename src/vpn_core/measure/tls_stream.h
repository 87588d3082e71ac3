#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace harlix {

// A connected socket that speaks plain bytes until startTls(), then TLS with the peer's name as
// server name and the name its certificate must hold. The probes' own TLS on OpenSSL: the streams
// of a thread share one context and one trust store, whose roots are looked up on demand, a chain
// verified for a name is not verified again for it within a minute, and nothing copies the
// peer's certificates afterwards, so a burst of handshakes costs each little more than its key
// exchange and the check of the peer's signature.
//
// Events (bytes read, bytes sent, end of stream, error, handshake done) are reported through
// one callback, on the thread that made the stream; it may read and write but not destroy the
// stream.
class TlsStream {
public:
    // Takes the connected descriptor; it is closed with the stream.
    explicit TlsStream(int fd);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    void onEvent(std::function<void()> callback) { onEvent_ = std::move(callback); }

    // Begins the handshake; isEncrypted() or error() tells how it ended.
    void startTls(const QString& host);
    bool isEncrypted() const { return encrypted_; }

    // Takes all bytes; false (and the error recorded) when the stream can no longer send.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    QByteArray readAll();
    // Bytes taken by write() that have not yet left for the network.
    qint64 bytesToWrite() const { return wire_.size() - sent_; }

    // The first failure: "connection closed (EOF)" when the peer ended the stream, else the
    // OS's or the TLS layer's text.
    const std::optional<QString>& error() const { return error_; }
    bool open() const { return fd_ >= 0 && !error_; }

    // Closes at once; no further events.
    void abort();

    static QString eofText() { return QStringLiteral("connection closed (EOF)"); }

private:
    void readable();
    void writable();
    void pump();
    void handshake();
    // Moves what the TLS layer made into wire_.
    void takeOutgoing();
    void flush();
    void fail(const QString& text);
    void wantWrite(bool on);
    void report();

    int fd_;
    std::unique_ptr<QSocketNotifier> reading_;
    std::unique_ptr<QSocketNotifier> writing_;
    SSL* ssl_ = nullptr;
    QByteArray host_;         // the name the peer's certificate must hold, for the TLS layer's callbacks
    BIO* fromNet_ = nullptr;  // ciphertext read from the socket, for the TLS layer (owned by ssl_)
    BIO* toNet_ = nullptr;    // ciphertext the TLS layer made, for the socket (owned by ssl_)
    bool encrypted_ = false;
    bool peerEnded_ = false;
    QByteArray in_;
    QByteArray wire_;  // bytes for the socket; those before sent_ have left
    qsizetype sent_ = 0;
    std::optional<QString> error_;
    std::function<void()> onEvent_;
};

}  // namespace harlix
