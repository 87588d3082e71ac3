#include "vpn_core/runtime/openvpn_management.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include "platform/debug_console.h"
#include "vpn_core/runtime/error_keys.h"

namespace harlix {

struct OpenVpnManagement::State {
    QString password;  // never logged
    int port = 0;
    OpenVpnManagementTimings timings;

    QTcpSocket* connection = nullptr;
    // The dial under way: Qt makes the connect call a turn of the loop later, so a dial left
    // running past a dispose could still reach a port that has begun to listen meanwhile.
    QTcpSocket* dialSocket = nullptr;
    QTimer retryTimer;
    bool disposed = false;
    bool everConnected = false;
    bool dialing = false;
    int epoch = 0;  // a dial made before the last dispose drops what it opened
    int inHandler = 0;

    // Stateful, so a character split across two reads still decodes; malformed input turns into
    // replacement characters.
    QStringDecoder decoder{QStringDecoder::Utf8};
    QString buffer;
    std::optional<QString> stateName;
    std::optional<qint64> bytesReceived;
    std::optional<qint64> bytesSent;
    std::optional<QString> fatalKey;
    bool subscribed = false;
};

namespace {

// The socket's own signal may still be on the stack, so it is deleted later there.
void destroySocket(QTcpSocket* socket, bool later) {
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    if (later) {
        socket->deleteLater();
    } else {
        delete socket;
    }
}

QString trimmedRight(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    return line.left(end);
}

void setFatal(std::optional<QString>& slot, const QString& key, const QString& why) {
    if (slot) return;
    slot = key;
    dbg::print(dbg::vpn, QStringLiteral("management: %1 (%2)").arg(key, why));
}

constexpr QLatin1String kPrompt("ENTER PASSWORD:");

std::optional<qint64> readInteger(const QString& field) {
    bool ok = false;
    qint64 value = field.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

OpenVpnManagement::OpenVpnManagement(QString password, int port, OpenVpnManagementTimings timings)
    : state_(std::make_shared<State>()) {
    state_->password = std::move(password);
    state_->port = port;
    state_->timings = timings;
    state_->retryTimer.setSingleShot(true);
    std::weak_ptr<State> weak = state_;
    QObject::connect(&state_->retryTimer, &QTimer::timeout, [weak] {
        if (auto s = weak.lock()) _dial(s);
    });
}

OpenVpnManagement::~OpenVpnManagement() { dispose(); }

void OpenVpnManagement::start() {
    state_->disposed = false;
    _dial(state_);
}

void OpenVpnManagement::dispose() {
    State& s = *state_;
    s.disposed = true;
    s.dialing = false;
    ++s.epoch;
    s.retryTimer.stop();
    // Its dial resumes here, sees the new epoch and drops the socket.
    if (QTcpSocket* dial = std::exchange(s.dialSocket, nullptr)) dial->abort();
    if (QTcpSocket* socket = std::exchange(s.connection, nullptr)) destroySocket(socket, s.inHandler > 0);
}

std::optional<QString> OpenVpnManagement::stateName() const { return state_->stateName; }
std::optional<qint64> OpenVpnManagement::bytesReceived() const { return state_->bytesReceived; }
std::optional<qint64> OpenVpnManagement::bytesSent() const { return state_->bytesSent; }
std::optional<QString> OpenVpnManagement::fatalKey() const { return state_->fatalKey; }
bool OpenVpnManagement::isConnected() const { return state_->connection != nullptr; }
bool OpenVpnManagement::everConnected() const { return state_->everConnected; }
bool OpenVpnManagement::subscribed() const { return state_->subscribed; }

void OpenVpnManagement::ingestLine(const QString& line) { _ingest(*state_, line); }

QCoro::Task<void> OpenVpnManagement::_dial(std::shared_ptr<State> state) {
    State& s = *state;
    if (s.disposed || s.connection != nullptr || s.dialing) co_return;
    s.dialing = true;
    const int epoch = s.epoch;

    auto* socket = new QTcpSocket;
    s.dialSocket = socket;
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(s.port));
    // A refusal ends the attempt at once; only silence waits for the time-out.
    QDeadlineTimer deadline(s.timings.connectTimeout);
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState) {
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (left.count() <= 0) break;
        auto changed = qCoro(socket, &QAbstractSocket::stateChanged, left);
        auto got = co_await changed;
        if (!got) break;
    }
    if (s.dialSocket == socket) s.dialSocket = nullptr;
    const bool ok = socket->state() == QAbstractSocket::ConnectedState;

    // Resumed from the socket's own signal: it may only be deleted later.
    if (epoch != s.epoch || s.disposed) {
        destroySocket(socket, true);
        co_return;
    }
    s.dialing = false;
    if (!ok) {
        destroySocket(socket, true);
        if (!s.everConnected) s.retryTimer.start(s.timings.retryDelay);
        co_return;
    }

    s.connection = socket;
    s.everConnected = true;
    // Text left from an earlier connection is no part of this one's lines.
    s.buffer.clear();
    s.decoder.resetState();
    dbg::print(dbg::vpn, QStringLiteral("management connected on port %1").arg(s.port));
    std::weak_ptr<State> weak = state;
    auto take = [weak, socket] {
        auto locked = weak.lock();
        if (!locked || locked->connection != socket) return;
        ++locked->inHandler;
        _onBytes(*locked, socket->readAll());
        --locked->inHandler;
    };
    // The first error or the end forgets the connection for good; what arrived before it still counts.
    auto lost = [weak, socket, take] {
        take();
        auto locked = weak.lock();
        if (!locked || locked->connection != socket) return;
        dbg::print(dbg::vpn, QStringLiteral("management connection lost: %1").arg(socket->errorString()));
        locked->connection = nullptr;
        destroySocket(socket, true);
    };
    QObject::connect(socket, &QIODevice::readyRead, socket, take);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, lost);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, lost);

    // Sent at once; OpenVPN reads it whenever it gets to its prompt.
    _send(s, s.password.toUtf8() + '\n');
    // Bytes may have come with the connection already.
    if (socket->bytesAvailable() > 0) take();
}

void OpenVpnManagement::_onBytes(State& s, const QByteArray& bytes) {
    s.buffer += s.decoder.decode(bytes);
    if (s.buffer.size() > kBufferLimit) s.buffer = s.buffer.right(kBufferKeep);
    // The handled lines leave the buffer in one cut, so a read of many lines stays linear.
    qsizetype from = 0;
    qsizetype feed;
    while ((feed = s.buffer.indexOf(u'\n', from)) >= 0) {
        const QString line = s.buffer.mid(from, feed - from);
        from = feed + 1;
        _ingest(s, line);
    }
    s.buffer.remove(0, from);
    // Some OpenVPN versions answer a wrong management password with nothing but a new prompt,
    // and a prompt ends without a line feed.
    if (s.buffer.startsWith(kPrompt) && s.buffer.indexOf(kPrompt, kPrompt.size()) >= 0) {
        setFatal(s.fatalKey, kErrCoreLaunchFailed, QStringLiteral("management password refused"));
    }
}

void OpenVpnManagement::_ingest(State& s, const QString& raw) {
    const QString line = trimmedRight(raw);
    if (line.isEmpty()) return;
    auto fatal = [&s](const QString& key, const QString& why) { setFatal(s.fatalKey, key, why); };

    if (!line.startsWith(u'>')) {
        // The prompt has no line feed of its own, so the answer may follow it on the same line.
        if (line.contains(QLatin1String("ERROR: bad password"))) {
            fatal(kErrCoreLaunchFailed, QStringLiteral("management password refused"));
        }
        return;
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) return;
    const QStringView kind = QStringView(line).mid(1, colon - 1);
    const QString rest = line.mid(colon + 1);

    if (kind == u"STATE") {
        const QStringList fields = rest.split(u',');
        if (fields.size() >= 2 && !fields.at(1).isEmpty()) s.stateName = fields.at(1);
    } else if (kind == u"BYTECOUNT") {
        const QStringList fields = rest.split(u',');
        if (fields.size() >= 2) {
            if (auto in = readInteger(fields.at(0))) s.bytesReceived = *in;
            if (auto out = readInteger(fields.at(1))) s.bytesSent = *out;
        }
    } else if (kind == u"FATAL") {
        fatal(kErrCouldNotConnect, rest);
    } else if (kind == u"PASSWORD") {
        if (rest.startsWith(QLatin1String("Verification Failed")) ||
            rest.startsWith(QLatin1String("Need "))) {
            fatal(QStringLiteral("openVpnAuthFailed"), rest);
        }
    } else if (kind == u"INFO") {
        _subscribe(s);
    } else if (kind == u"HOLD") {
        _subscribe(s);
        _send(s, QByteArrayLiteral("hold release\n"));
    }
}

void OpenVpnManagement::_subscribe(State& s) {
    if (s.subscribed) return;
    s.subscribed = true;
    _send(s, QByteArrayLiteral("state on\nbytecount 1\n"));
}

void OpenVpnManagement::_send(State& s, const QByteArray& data) {
    if (s.connection != nullptr) s.connection->write(data);
}

}  // namespace harlix
