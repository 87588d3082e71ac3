/*
 * Serves the instance socket on the Qt event loop. Each new client has its uid checked before its
 * bytes are read; then _read runs on each readyRead until a whole frame is there, answers it and
 * calls the handlers. One connection carries one message. Refusals and bad messages end in _drop,
 * which closes that client alone.
 */
#include "features/links/instance_server.h"

#include "features/links/instance_message.h"
#include "features/links/instance_path.h"
#include "features/logs/log_buffer.h"

#include <sys/stat.h>

#include <QFile>
#include <QLocalSocket>
#include <QtEndian>

namespace harlix {

// The peer lookup is kept by reference, so the caller's object must outlive the server.
InstanceServer::InstanceServer(OnRequest onRequest, const SocketPeer& peers, uid_t ownUid)
    : onRequest_(std::move(onRequest)), peers_(peers), ownUid_(ownUid) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::_accept);
}

InstanceServer::~InstanceServer() {
    if (server_.isListening()) server_.close();  // QLocalServer removes its socket file
}

InstanceServer::Listened InstanceServer::listen(const QString& path, bool replaceStale) {
    if (std::optional<QString> why = prepareInstanceFolder(path)) return {false, false, *why};
    // This removes the file without asking whether anyone serves it, so the caller must have found
    // that out first, as claimInstance does with its second hand-over.
    if (replaceStale) QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        const bool inUse = server_.serverError() == QAbstractSocket::AddressInUseError;
        return {false, inUse, QStringLiteral("cannot listen at %1: %2").arg(path, server_.errorString())};
    }
    path_ = server_.fullServerName();
    // If the mode cannot be set, the server is closed again, so a failed call does not leave it
    // listening.
    if (::chmod(QFile::encodeName(path_).constData(), 0600) != 0) {
        server_.close();
        return {false, false, QStringLiteral("cannot make %1 private").arg(path_)};
    }
    return {true, false, {}};
}

void InstanceServer::_accept() {
    // One newConnection signal may stand for several waiting clients, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QString why;
        const std::optional<SocketPeerInfo> peer =
            peers_.peerOf(static_cast<int>(socket->socketDescriptor()), why);
        if (!peer) {
            _drop(socket, QStringLiteral("refused instance client: ") + why);
            continue;
        }
        if (peer->uid != ownUid_) {
            _drop(socket, QStringLiteral("refused instance client: pid %1 runs as uid %2, not as uid %3")
                              .arg(peer->pid)
                              .arg(peer->uid)
                              .arg(ownUid_));
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        // Bytes that came in before the connect above have already had their signal, so they are
        // read here.
        if (socket->bytesAvailable() > 0) _read(socket);
    }
}

void InstanceServer::_read(QLocalSocket* socket) {
    // Once a message is taken, later bytes on the same connection are ignored.
    if (socket->property("harlixTaken").toBool()) return;
    if (socket->bytesAvailable() < 4) return;
    char head[4];
    // Peeking leaves the prefix in the buffer, so a call that finds the body incomplete can return
    // and the next one starts over from the same four bytes.
    socket->peek(head, 4);
    const std::uint32_t length = qFromBigEndian<std::uint32_t>(head);
    // Checked before waiting for the body, so an oversized length does not make the server buffer
    // that much.
    if (length > kMaxHandoverBytes) {
        _drop(socket, QStringLiteral("dropped instance message: %1 bytes, more than %2")
                          .arg(length)
                          .arg(kMaxHandoverBytes));
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) return;
    socket->skip(4);
    const QByteArray body = socket->read(length);
    QString why;
    std::optional<InstanceMessage> message = decodeHandover(body, why);
    if (!message) {
        _drop(socket, QStringLiteral("dropped instance message: ") + why);
        return;
    }
    socket->setProperty("harlixTaken", true);
    // The answer goes out before the handlers run, so the second launch does not wait for their
    // work. It means the message was decoded, not that it was carried out.
    socket->write(&kHandoverTaken, 1);
    socket->flush();
    socket->disconnectFromServer();
    // The request goes before the method, so the arguments are in place when "activated" is
    // handled. A quit reaches only the method handler.
    if (!message->request.quit && onRequest_) onRequest_(std::move(message->request));
    if (!message->method.isEmpty() && onMethod_) onMethod_(message->method);
}

void InstanceServer::_drop(QLocalSocket* socket, const QString& why) {
    appLog(LogLevel::warn, why);
    socket->abort();
    socket->deleteLater();
}

}  // namespace harlix
