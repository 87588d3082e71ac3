#pragma once

#include "features/links/launch_request.h"
#include "platform/socket_peer.h"

#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalSocket;

namespace harlix {

// The running instance's end of the per-user socket: it takes what a second launch hands over,
// its arguments first (to OnRequest, none for a quit), then the method it calls (to the method
// handler, once one is set). A client of another uid is refused, and a malformed message or one over
// kMaxHandoverBytes is dropped, each with the reason in the in-app log; the server goes on either way.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    using OnRequest = std::function<void(LaunchRequest)>;
    using OnMethod = std::function<void(QString)>;

    struct Listened {
        bool ok = false;
        bool inUse = false;  // another process holds the socket (it may be a live instance)
        QString why;
    };

    InstanceServer(OnRequest onRequest, const SocketPeer& peers = systemSocketPeer(),
                   uid_t ownUid = ::geteuid());
    ~InstanceServer() override;

    // Listens at the path (its folder prepared first); the socket is left mode 0600. With
    // `replaceStale`, a socket file that nobody serves is removed first.
    Listened listen(const QString& path, bool replaceStale);
    QString path() const { return path_; }

    // Until one is set, methods are taken and dropped (the instance is not up yet).
    void setMethodHandler(OnMethod onMethod) { onMethod_ = std::move(onMethod); }

private:
    void _accept();
    void _read(QLocalSocket* socket);
    void _drop(QLocalSocket* socket, const QString& why);

    OnRequest onRequest_;
    OnMethod onMethod_;
    const SocketPeer& peers_;
    uid_t ownUid_;
    QLocalServer server_;
    QString path_;
};

}  // namespace harlix
