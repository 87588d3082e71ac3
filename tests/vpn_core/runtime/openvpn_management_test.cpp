/*
 * Checks OpenVpnManagement, a client of OpenVPN's management interface, at three levels. First,
 * single lines go into ingestLine() and the state name, byte counts and fatal key are read back.
 * Then a fake interface on a loopback socket controls how bytes are split and when connections
 * come and go. Last, a real OpenVPN process is followed through connecting, restarts, refusals and
 * its end. The socket work runs on the event loop, so the tests wait with spinUntil(), and several
 * send a byte count as a mark that everything before it has been read.
 */
#include "vpn_core/runtime/openvpn_management.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/openvpn_auth_server.h"
#include "support/openvpn_client.h"
#include "support/openvpn_server.h"
#include "support/qt_app.h"
#include "vpn_core/parse/openvpn_profile.h"

using namespace std::chrono_literals;
using harlix::OpenVpnManagement;
using harlix::OpenVpnManagementTimings;
namespace t = harlix::test;

namespace {

// Runs the event loop until `done` holds or the limit passes.
template <typename Pred>
bool spinUntil(Pred done, std::chrono::milliseconds limit = 5s) {
    // An application object has to exist before events can be processed.
    t::qtApp();
    QDeadlineTimer deadline(limit);
    // WaitForMoreEvents sleeps until something happens. This repeating timer wakes it every 10 ms,
    // so the condition and the deadline are looked at even when no other event comes.
    QTimer wake;
    wake.start(10);
    // The condition is tested before the deadline, so one that came true in the last turn still
    // counts.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for a while, for checks that something does not happen.
void spinFor(std::chrono::milliseconds span) {
    // The condition never holds, so the call runs its whole span and its result means nothing.
    spinUntil([] { return false; }, span);
}

// Gives an absent value a printable form, so two optionals can be compared and shown as text.
std::string str(const std::optional<QString>& v) { return v ? v->toStdString() : "(none)"; }

// A long connect time-out, so that a refused attempt that waits for it shows.
constexpr OpenVpnManagementTimings kQuick{std::chrono::milliseconds(30000), std::chrono::milliseconds(20)};

// ---- lines fed in directly ----

TEST(OpenVpnManagementLines, KeepsStateCountsAndTheFirstFatalKey) {
    // A field that a row leaves out stays empty and is still compared, so each row also checks
    // that its lines change nothing else.
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        std::optional<QString> state = std::nullopt;
        std::optional<qint64> received = std::nullopt;
        std::optional<qint64> sent = std::nullopt;
        std::optional<QString> fatal = std::nullopt;
    };
    const QString connected = QStringLiteral("CONNECTED");
    const QString authFailed = QStringLiteral("openVpnAuthFailed");
    const QString couldNot = QStringLiteral("errCouldNotConnect");
    const QString launch = QStringLiteral("errCoreLaunchFailed");
    // The state is the second field: ">STATE:1700000000,CONNECTED,SUCCESS" gives CONNECTED. The
    // two counts are read separately, so "x,2048" sets only the sent one. Kinds match whole and by
    // case, so ">STATEX:" and ">state:" are ignored. The first fatal key stays: after ">FATAL:x" a
    // refused password no longer changes errCouldNotConnect.
    const Case cases[] = {
        {"connected state", {">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,198.51.100.1,1194,,"}, connected},
        {"time stamp alone changes nothing",
         {">STATE:1,CONNECTING,,,", ">STATE:1700000001"},
         QStringLiteral("CONNECTING")},
        {"empty state field changes nothing",
         {">STATE:1,RECONNECTING,SIGUSR1", ">STATE:1,,x"},
         QStringLiteral("RECONNECTING")},
        {"line end CR is not part of the state", {">STATE:1,WAIT\r"}, QStringLiteral("WAIT")},
        {"later state wins",
         {">STATE:1,CONNECTED,SUCCESS", ">STATE:2,EXITING,SIGTERM"},
         QStringLiteral("EXITING")},
        {"byte counts", {">BYTECOUNT:1024,2048"}, {}, 1024, 2048},
        {"only the count that reads", {">BYTECOUNT:x,2048"}, {}, {}, 2048},
        {"counts are trimmed", {">BYTECOUNT: 5 , 7 "}, {}, 5, 7},
        {"counts beyond 32 bits", {">BYTECOUNT:9000000000,4294967296"}, {}, 9000000000LL, 4294967296LL},
        {"unreadable counts keep the last", {">BYTECOUNT:10,20", ">BYTECOUNT:y,z"}, {}, 10, 20},
        {"one field is not a count", {">BYTECOUNT:99"}},
        {"fatal notice", {">FATAL:Cannot open TUN/TAP dev /dev/net/tun"}, {}, {}, {}, couldNot},
        {"refused credentials", {">PASSWORD:Verification Failed: 'Auth'"}, {}, {}, {}, authFailed},
        {"refused credentials stay the key",
         {">PASSWORD:Verification Failed: 'Auth'", ">FATAL:x"},
         {},
         {},
         {},
         authFailed},
        {"asked for credentials", {">PASSWORD:Need 'Auth' username/password"}, {}, {}, {}, authFailed},
        {"asked for a key password", {">PASSWORD:Need 'Private Key' password"}, {}, {}, {}, authFailed},
        {"other password notices", {">PASSWORD:Auth-Token:abc", ">PASSWORD:Needless"}},
        {"management password refused", {"ERROR: bad password"}, {}, {}, {}, launch},
        {"refusal behind the prompt", {"ENTER PASSWORD:ERROR: bad password"}, {}, {}, {}, launch},
        {"first fatal stays",
         {">FATAL:x", "ERROR: bad password", ">PASSWORD:Need 'Auth' username/password"},
         {},
         {},
         {},
         couldNot},
        {"command replies",
         {"SUCCESS: real-time state notification set to ON", "ERROR: unknown command", "END"}},
        {"other kinds",
         {">LOG:1,I,x", ">UPDOWN:UP", ">NEED-OK:Need 'token-insertion-request' confirmation MSG:x",
          ">ECHO:1,x", ">CLIENT:CONNECT,0,1", ">STATEX:1,CONNECTED", ">state:1,CONNECTED",
          ">BYTECOUNT_CLI:1,2,3", ">FATALITY:x"}},
        {"no colon", {">STATE", ">FATAL", ">HOLD"}},
        {"blank lines", {"", "   ", "\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // start() is not called, so nothing is dialled; ingestLine() works without a connection.
        OpenVpnManagement m(QStringLiteral("pw"), 1);
        for (const char* line : c.lines) m.ingestLine(QString::fromUtf8(line));
        EXPECT_EQ(str(m.stateName()), str(c.state));
        EXPECT_EQ(m.bytesReceived(), c.received);
        EXPECT_EQ(m.bytesSent(), c.sent);
        EXPECT_EQ(str(m.fatalKey()), str(c.fatal));
    }
}

TEST(OpenVpnManagementLines, SubscribesOnInfoOrHoldOnly) {
    struct Case {
        const char* name;
        const char* line;
        bool subscribed;
    };
    // Either an info notice or a hold may be the first sign that the interface takes commands, so
    // both subscribe. The object has no connection here, so the flag does not depend on one.
    const Case cases[] = {
        {"info", ">INFO:OpenVPN Management Interface Version 5 -- type 'help' for more info", true},
        {"hold", ">HOLD:Waiting for hold release:0", true},
        {"state", ">STATE:1,CONNECTED", false},
        {"info without colon", ">INFO", false},
        {"reply", "SUCCESS: hold release succeeded", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenVpnManagement m(QStringLiteral("pw"), 1);
        m.ingestLine(QString::fromUtf8(c.line));
        EXPECT_EQ(m.subscribed(), c.subscribed);
    }
}

// ---- a fake interface on a loopback socket, for what OpenVPN cannot be made to send ----

class FakeInterface {
public:
    FakeInterface() {
        t::qtApp();
        // Port 0 lets the system choose a free port, which port() then reports.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++accepted_;
                // Only the newest connection is kept; replacing it destroys the earlier socket.
                peer_.reset(s);
                // The bytes of all connections go into one buffer, so a test that connects twice
                // must take the first password out if it compares what follows.
                QObject::connect(s, &QIODevice::readyRead, [this, s] { received_ += s->readAll(); });
            }
        });
    }

    int port() const { return server_.serverPort(); }
    int accepted() const { return accepted_; }
    QTcpSocket* peer() { return peer_.get(); }
    QByteArray& received() { return received_; }

    // Both ends see the connection.
    bool connect(OpenVpnManagement& m) {
        m.start();
        // The two ends learn of the connection in separate turns of the loop, so both are waited
        // for.
        return spinUntil([&] { return peer_ != nullptr && m.isConnected(); });
    }
    // Waits until `text` has come in and takes everything up to its end.
    std::optional<QByteArray> take(const QByteArray& text) {
        // On a time-out nothing is removed, so the bytes that did arrive can still be looked at.
        if (!spinUntil([&] { return received_.contains(text); })) return std::nullopt;
        // With "state on\nbytecount 1\n" waiting, a take of "bytecount 1\n" finds it at 9 and cuts
        // at 9 + 12 = 21, returning both lines. Unexpected bytes in front thus show up in the
        // comparison.
        const qsizetype end = received_.indexOf(text) + text.size();
        QByteArray got = received_.left(end);
        received_.remove(0, end);
        return got;
    }
    void send(const QByteArray& data) {
        // Needs a peer, so connect() comes first. The flush hands the bytes to the system now
        // instead of at a later turn of the loop.
        peer_->write(data);
        peer_->flush();
    }

private:
    QTcpServer server_;
    // Declared after the server and so destroyed before it; the server would otherwise delete the
    // socket as its child first.
    std::unique_ptr<QTcpSocket> peer_;
    QByteArray received_;
    int accepted_ = 0;
};

TEST(OpenVpnManagementWire, SendsThePasswordThenSubscribesOnceAndReleasesEveryHold) {
    FakeInterface fake;
    OpenVpnManagement m(QStringLiteral("s3cret-mgmt"), fake.port(), kQuick);
    ASSERT_TRUE(fake.connect(m));
    // The password goes out before any prompt.
    EXPECT_EQ(fake.take("\n").value_or("(nothing)"), QByteArray("s3cret-mgmt\n"));
    EXPECT_TRUE(m.isConnected());
    EXPECT_TRUE(m.everConnected());

    // The prompt has no line end of its own, so the reply follows it on the same line and has to
    // be recognised behind it.
    fake.send(
        "ENTER PASSWORD:SUCCESS: password is correct\r\n>INFO:OpenVPN Management Interface Version 5\r\n");
    // The exact comparison also shows that nothing was sent between the password and the two
    // subscriptions.
    EXPECT_EQ(fake.take("bytecount 1\n").value_or("(nothing)"), QByteArray("state on\nbytecount 1\n"));
    fake.send(">HOLD:Waiting for hold release:0\r\n");
    EXPECT_EQ(fake.take("hold release\n").value_or("(nothing)"), QByteArray("hold release\n"));

    // A later notice asks for nothing more; a hold after a restart is released again.
    fake.send(">INFO:again\r\n>HOLD:Waiting for hold release:5\r\n");
    EXPECT_EQ(fake.take("hold release\n").value_or("(nothing)"), QByteArray("hold release\n"));
    fake.send(">BYTECOUNT:1,2\r\n");
    // Once this count is in, the notices before it have been handled, so an empty buffer proves
    // that the second >INFO sent nothing.
    ASSERT_TRUE(spinUntil([&] { return m.bytesSent() == 2; }));
    EXPECT_TRUE(fake.received().isEmpty()) << fake.received().toStdString();
    EXPECT_EQ(fake.accepted(), 1);
    EXPECT_FALSE(m.fatalKey().has_value()) << str(m.fatalKey());
}

TEST(OpenVpnManagementWire, TakesANewPromptAsARefusedPassword) {
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;  // after the password came in
        std::optional<QString> fatal = std::nullopt;
    };
    const QString refused = QStringLiteral("errCoreLaunchFailed");
    // The password is sent unasked, so the first prompt is the normal greeting and a second one
    // means that it was refused. After the SUCCESS line a prompt no longer counts.
    const Case cases[] = {
        {"prompt again", {"ENTER PASSWORD:", "ENTER PASSWORD:"}, refused},
        {"prompt again in one read", {"ENTER PASSWORD:ENTER PASSWORD:"}, refused},
        {"prompt split across reads", {"ENTER PASSWORD:ENTER ", "PASSWORD:"}, refused},
        {"error line", {"ENTER PASSWORD:ERROR: bad password\r\n"}, refused},
        {"accepted", {"ENTER PASSWORD:", "SUCCESS: password is correct\r\n", "ENTER PASSWORD:"}},
        {"one prompt only", {"ENTER PASSWORD:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInterface fake;
        OpenVpnManagement m(QStringLiteral("pw"), fake.port(), kQuick);
        ASSERT_TRUE(fake.connect(m));
        ASSERT_TRUE(fake.take("pw\n"));
        for (const QByteArray& chunk : c.chunks) {
            fake.send(chunk);
            // Lets the client read this chunk before the next is sent; without the pause the
            // chunks could arrive as one.
            spinFor(20ms);
        }
        // A count marks that everything before it has been read.
        fake.send("\n>BYTECOUNT:1,1\n");
        // The mark starts with a line feed because a prompt has none; the count would otherwise be
        // glued to the prompt's text.
        ASSERT_TRUE(spinUntil([&] { return m.bytesSent() == 1; }));
        EXPECT_EQ(str(m.fatalKey()), str(c.fatal));
    }
}

TEST(OpenVpnManagementWire, HandlesALineOnceItsLineFeedArrives) {
    FakeInterface fake;
    OpenVpnManagement m(QStringLiteral("pw"), fake.port(), kQuick);
    ASSERT_TRUE(fake.connect(m));

    // The count shows the first chunk has been read; the state after it is still open.
    fake.send(">BYTECOUNT:1,1\n>STATE:1,CONN");
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived() == 1; }));
    // Leaves time for a wrong early reading of the half line, which must not become the state
    // "CONN".
    spinFor(50ms);
    EXPECT_FALSE(m.stateName().has_value());
    fake.send("ECTED,SUCCESS\r\n");
    ASSERT_TRUE(spinUntil([&] { return m.stateName().has_value(); }));
    EXPECT_EQ(str(m.stateName()), "CONNECTED");

    // A character split between two reads decodes whole; a malformed byte becomes U+FFFD.
    const QByteArray e = QStringLiteral("\u00c9T\u00c9").toUtf8();  // "ÉTÉ"
    // In UTF-8 the first letter takes two bytes, so e.left(1) is half a character. Decoding each
    // read by itself would give replacement characters instead of the letter.
    fake.send(">BYTECOUNT:2,2\n>STATE:1," + e.left(1));
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived() == 2; }));
    fake.send(e.mid(1) + "\n>BYTECOUNT:3,3\n");
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived() == 3; }));
    EXPECT_EQ(m.stateName(), QStringLiteral("\u00c9T\u00c9"));
    // The literal is in two parts because "\xffB" would be read as one longer hex escape.
    fake.send(
        ">STATE:1,A\xff"
        "B\n>BYTECOUNT:4,4\n");
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived() == 4; }));
    EXPECT_EQ(m.stateName(), QStringLiteral("A\ufffdB"));
}

TEST(OpenVpnManagementWire, CutsAnEndlessLineToItsTail) {
    FakeInterface fake;
    OpenVpnManagement m(QStringLiteral("pw"), fake.port(), kQuick);
    ASSERT_TRUE(fake.connect(m));

    // Past the limit the head of the line is gone, so it no longer reads as a notification.
    fake.send(">STATE:1,LOST," + QByteArray(OpenVpnManagement::kBufferLimit + 10, 'x'));
    fake.send("\n>BYTECOUNT:7,8\n");
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived() == 7; }, 10s));
    EXPECT_FALSE(m.stateName().has_value()) << str(m.stateName());
    // An overlong line costs only itself: the connection stays up and the count after it was read.
    EXPECT_TRUE(m.isConnected());

    // Just under the limit a line is kept whole.
    fake.send(">STATE:1,KEPT," + QByteArray(OpenVpnManagement::kBufferLimit - 100, 'x') + "\n");
    // The line has 14 + kBufferLimit - 100 bytes, 86 short of the limit.
    ASSERT_TRUE(spinUntil([&] { return m.stateName().has_value(); }, 10s));
    EXPECT_EQ(str(m.stateName()), "KEPT");
}

TEST(OpenVpnManagementWire, ReadsWhatCameBeforeTheEndAndDoesNotComeBack) {
    FakeInterface fake;
    OpenVpnManagement m(QStringLiteral("pw"), fake.port(), kQuick);
    ASSERT_TRUE(fake.connect(m));
    fake.send(">STATE:1,EXITING,SIGTERM\n>FATAL:gone\n");
    // Closes only after the pending bytes have been written, so both lines go out before the end.
    fake.peer()->disconnectFromHost();
    // No further wait follows, so the last lines must have been handled by the time isConnected()
    // turns false.
    ASSERT_TRUE(spinUntil([&] { return !m.isConnected(); }));
    EXPECT_EQ(str(m.stateName()), "EXITING");
    EXPECT_EQ(str(m.fatalKey()), "errCouldNotConnect");

    // The interface still listens, but a lost connection is not made again.
    spinFor(300ms);
    // Still 1: retrying is for a connection that was never made, not for one that was lost.
    EXPECT_EQ(fake.accepted(), 1);
    EXPECT_TRUE(m.everConnected());
}

TEST(OpenVpnManagementWire, RetriesARefusedConnectionUntilTheInterfaceListens) {
    t::qtApp();
    // Nothing listens on this port yet, so the first attempts are refused.
    const int port = t::freeLoopbackPort();
    ASSERT_GT(port, 0);
    OpenVpnManagement m(QStringLiteral("pw"), port, kQuick);
    m.start();
    spinFor(200ms);  // several refused attempts
    EXPECT_FALSE(m.isConnected());
    EXPECT_FALSE(m.everConnected());

    QTcpServer late;
    ASSERT_TRUE(late.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    // Two seconds are far less than the 30 second connect time-out in kQuick, so a refused attempt
    // that waited for that time-out would fail here.
    ASSERT_TRUE(spinUntil([&] { return m.isConnected(); }, 2s));
    // The test owns the accepted socket and, declared after the server, it is released first.
    std::unique_ptr<QTcpSocket> peer(late.nextPendingConnection());
    ASSERT_NE(peer, nullptr);
    // "pw" and its line feed are three bytes, which need not be there as soon as the connection
    // is.
    ASSERT_TRUE(spinUntil([&] { return peer->bytesAvailable() >= 3; }));
    EXPECT_EQ(peer->readAll(), QByteArray("pw\n"));
}

// Qt makes a dial's connect call a turn of the loop after it is asked for: a dispose in between
// must still stop it, or it reaches a port that began to listen meanwhile.
TEST(OpenVpnManagementWire, ADialUnderWayEndsWithTheDispose) {
    t::qtApp();
    const int port = t::freeLoopbackPort();
    ASSERT_GT(port, 0);
    OpenVpnManagement m(QStringLiteral("pw"), port, kQuick);
    m.start();
    // No event is processed between start() and this call, so the dial has been asked for but not
    // yet made.
    m.dispose();
    QTcpServer late;
    ASSERT_TRUE(late.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    // A dial still queued would reach the listening port during these turns.
    spinFor(300ms);
    EXPECT_FALSE(late.hasPendingConnections());
    EXPECT_FALSE(m.isConnected());
}

TEST(OpenVpnManagementWire, MakesNoAttemptAfterDispose) {
    t::qtApp();
    const int port = t::freeLoopbackPort();
    ASSERT_GT(port, 0);
    // Held by pointer so that the test can destroy it at a chosen moment.
    auto m = std::make_unique<OpenVpnManagement>(QStringLiteral("pw"), port, kQuick);
    m->start();
    // Lets refused attempts happen, so dispose() has to end the retrying too and not only a first
    // dial.
    spinFor(100ms);
    m->dispose();

    QTcpServer late;
    ASSERT_TRUE(late.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    spinFor(300ms);
    EXPECT_FALSE(late.hasPendingConnections());
    EXPECT_FALSE(m->isConnected());

    // Started again it connects; destroyed with a dial under way it leaves nothing behind.
    m->start();
    ASSERT_TRUE(spinUntil([&] { return m->isConnected(); }));
    std::unique_ptr<QTcpSocket> first(late.nextPendingConnection());
    m->dispose();
    EXPECT_FALSE(m->isConnected());
    // dispose() must really close the socket: the other end sees the connection go.
    ASSERT_TRUE(spinUntil([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    m->start();
    m.reset();
    // Events still queued for the destroyed object would be delivered in these turns.
    spinFor(100ms);
}

TEST(OpenVpnManagementWire, StartsEachConnectionWithNothingLeftOver) {
    FakeInterface fake;
    OpenVpnManagement m(QStringLiteral("pw"), fake.port(), kQuick);
    ASSERT_TRUE(fake.connect(m));
    // Leaves the first connection with an open prompt, which has no line end to clear it.
    fake.send("ENTER PASSWORD:");
    spinFor(20ms);
    m.dispose();

    m.start();
    ASSERT_TRUE(spinUntil([&] { return fake.accepted() == 2 && m.isConnected(); }));
    // Had the earlier prompt been remembered, this one would count as the second and give
    // errCoreLaunchFailed.
    fake.send("ENTER PASSWORD:");
    spinFor(20ms);
    fake.send("SUCCESS: password is correct\r\n>STATE:1,CONNECTED\n");
    ASSERT_TRUE(spinUntil([&] { return m.stateName().has_value(); }));
    EXPECT_EQ(str(m.stateName()), "CONNECTED");
    EXPECT_FALSE(m.fatalKey().has_value()) << str(m.fatalKey());
}

TEST(OpenVpnManagementWire, SendsNothingOnceDisposed) {
    FakeInterface fake;
    OpenVpnManagement m(QStringLiteral("pw"), fake.port(), kQuick);
    ASSERT_TRUE(fake.connect(m));
    // Takes the password out, so that the buffer is empty before the check at the end.
    ASSERT_TRUE(fake.take("pw\n"));
    m.dispose();
    // On a live connection this line would be answered with "hold release".
    m.ingestLine(QStringLiteral(">HOLD:Waiting for hold release:0"));
    // Once the peer sees the close, whatever was sent before it has arrived, so an empty buffer is
    // final.
    ASSERT_TRUE(spinUntil([&] { return fake.peer()->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(fake.received().isEmpty()) << fake.received().toStdString();
}

// ---- real OpenVPN: a server in its own network namespace, a client process like the service's ----

const std::string kUser = "alice";
// The space shows that the password is passed on whole and not cut into words.
const std::string kPassword = "s3cret pass";
const QString kMgmtPassword = QStringLiteral("Mgmt0Pass1Word2");

// Follows `m` until `done`, noting every state name it passes through.
bool follow(OpenVpnManagement& m, std::vector<std::string>& seen, const std::function<bool()>& done,
            std::chrono::milliseconds limit = 30s) {
    // The state is sampled once per turn of the loop, so one that comes and goes within a turn is
    // not listed. It is noted before done() is asked, so the list includes the state that ended
    // the wait.
    return spinUntil(
        [&] {
            std::string now = str(m.stateName());
            // Only a repeat of the latest name is dropped; a state that returns later is listed
            // again, as CONNECTED is after a restart.
            if (m.stateName() && (seen.empty() || seen.back() != now)) seen.push_back(now);
            return done();
        },
        limit);
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += s + " ";
    return out;
}

// A run that has reached CONNECTED, for a row's checks after it.
struct ConnectedRun {
    // References to the locals of FollowsTheClient, valid only while the row's check runs.
    t::OpenVpnClient& client;
    OpenVpnManagement& m;
    std::vector<std::string>& seen;
};

// One OpenVPN client against the real server, followed by the interface until it connects or
// gives a fatal key.
struct RealCase {
    const char* name;
    std::optional<std::string> password;  // kUser's, inline; none: OpenVPN asks the management client
    std::string extraConfig;
    std::vector<std::string> clientArgs;
    std::optional<std::string> fatalKey;  // none: the run connects, and `connected` follows
    void (*connected)(const ConnectedRun&);
};

// GoogleTest finds this function by its name and prints a row by its title.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class OpenVpnManagementReal : public ::testing::TestWithParam<RealCase> {
public:
    // All rows share one server; each row starts a client of its own.
    static void SetUpTestSuite() { server_ = new t::OpenVpnAuthServer(kUser, kPassword); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // The profile as the app hands it over: the credentials inline.
    static std::string profileWith(const std::string& user, const std::string& password,
                                   const std::string& extra) {
        const QString text = QString::fromStdString(server_->clientProfile(extra));
        return harlix::OpenVpnProfile::withInlineAuth(harlix::OpenVpnProfile::normalizeAuth(text),
                                                      QString::fromStdString(user),
                                                      QString::fromStdString(password))
            .toStdString();
    }

    // Public because the row checks are free functions that reach the server through it.
    static inline t::OpenVpnAuthServer* server_ = nullptr;

protected:
    void SetUp() override {
        t::qtApp();
        // A skip in SetUp() keeps the test's body from running, so no row runs without a server.
        if (!server_->available()) GTEST_SKIP() << "real OpenVPN test skipped: " << server_->whyNot();
    }
};

// Reads everything a TCP peer sends, on a thread of its own so the event loop keeps running.
struct Download {
    // Written by the worker and read by the test's thread, hence atomic. The thread is declared
    // last, so both values exist before it starts.
    std::atomic<bool> done{false};
    std::atomic<long long> bytes{0};
    std::thread thread;

    Download(const std::string& address, int port) {
        thread = std::thread([this, address, port] {
            // The close-on-exec flag keeps the socket out of child processes that are started
            // meanwhile.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(port));
            ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
            // A failed connect leaves the count at 0, and done is still set below: the waiting
            // test goes on and fails at the byte check instead of hanging.
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                char buf[65536];
                ssize_t r;
                while ((r = ::read(fd, buf, sizeof buf)) > 0) bytes += r;
            }
            if (fd >= 0) ::close(fd);
            // Set last, so whoever sees it also sees the final byte count.
            done = true;
        });
    }
    // A thread that has not been joined ends the program when it is destroyed, and this one writes
    // into the object. The join waits until the peer closes or the read fails.
    ~Download() { thread.join(); }
};

void countsTheTunnelsTraffic(const ConnectedRun& run) {
    OpenVpnManagement& m = run.m;
    // Both counts must have arrived once to serve as starting values, since the connection's setup
    // has already moved bytes.
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived() && m.bytesSent(); }, 5s));
    const qint64 in0 = *m.bytesReceived();
    const qint64 out0 = *m.bytesSent();

    // 2 MB down through the tunnel: the received count grows by at least that, the sent one by
    // far less (acknowledgements).
    const int port = 5001;
    ASSERT_TRUE(OpenVpnManagementReal::server_->serveDownload(port, 2'000'000));
    Download download(OpenVpnManagementReal::server_->tunnelAddress(), port);
    ASSERT_TRUE(spinUntil([&] { return download.done.load(); }, 30s));
    ASSERT_EQ(download.bytes.load(), 2'000'000);
    // OpenVPN reports counts at the interval asked for with "bytecount 1", once a second, so the
    // figure can lag behind the finished download.
    ASSERT_TRUE(spinUntil([&] { return m.bytesReceived().value_or(0) - in0 >= 2'000'000; }, 5s))
        << "received " << m.bytesReceived().value_or(0) - in0;
    const qint64 sentDelta = m.bytesSent().value_or(0) - out0;
    EXPECT_GT(sentDelta, 0);
    // With swapped counts, sentDelta would be about 2,000,000 and fail this limit.
    EXPECT_LT(sentDelta, 500'000) << "the sent and received counts look swapped";
}

void followsARestartBackToConnected(const ConnectedRun& run) {
    OpenVpnManagement& m = run.m;
    // A soft restart holds again; the client releases it and the tunnel comes back.
    run.seen.clear();
    ASSERT_TRUE(run.client.signal(SIGUSR1));
    // The old state must go first; the next wait would otherwise be satisfied by the CONNECTED
    // from before the restart.
    ASSERT_TRUE(follow(
        m, run.seen, [&] { return m.stateName() != QStringLiteral("CONNECTED"); }, 10s));
    ASSERT_TRUE(follow(m, run.seen, [&] { return m.stateName() == QStringLiteral("CONNECTED"); }))
        << joined(run.seen) << "\n"
        << run.client.log();
    // Shows a restart and not a brief change of state: the name has to be among those seen on the
    // way.
    EXPECT_TRUE(std::find(run.seen.begin(), run.seen.end(), "RECONNECTING") != run.seen.end())
        << joined(run.seen);
    EXPECT_TRUE(m.isConnected());
    EXPECT_FALSE(m.fatalKey().has_value()) << str(m.fatalKey());
}

void endsWithExitingWhenOpenVpnStops(const ConnectedRun& run) {
    OpenVpnManagement& m = run.m;
    ASSERT_TRUE(run.client.signal(SIGTERM));
    ASSERT_TRUE(follow(
        m, run.seen, [&] { return !m.isConnected(); }, 15s))
        << joined(run.seen);
    // The state outlives the connection, so the last name can still be read after OpenVPN has
    // gone.
    EXPECT_EQ(str(m.stateName()), "EXITING") << joined(run.seen);
    // A stop by request is no failure and must leave the fatal key empty.
    EXPECT_FALSE(m.fatalKey().has_value()) << str(m.fatalKey());
    EXPECT_TRUE(m.everConnected());
}

void disposeHandsTheInterfaceBack(const ConnectedRun& run) {
    run.m.dispose();
    EXPECT_FALSE(run.m.isConnected());

    // OpenVPN serves one management client at a time: a second one gets in, logs in and is
    // sent the byte counts it asks for.
    OpenVpnManagement second(kMgmtPassword, run.client.managementPort());
    second.start();
    // Counts are sent only after the login and the subscription, so their arrival proves both at
    // once.
    ASSERT_TRUE(spinUntil([&] { return second.bytesReceived().has_value(); }, 10s)) << run.client.log();
    EXPECT_FALSE(second.fatalKey().has_value()) << str(second.fatalKey());
    // Leaving the interface must not end the OpenVPN process.
    EXPECT_TRUE(run.client.running());
}

TEST_P(OpenVpnManagementReal, FollowsTheClient) {
    const RealCase& c = GetParam();
    // Without a password the profile goes in as the server gives it, so OpenVPN has to get the
    // credentials elsewhere.
    const std::string profile =
        c.password ? profileWith(kUser, *c.password, c.extraConfig) : server_->clientProfile(c.extraConfig);
    t::OpenVpnClient client(profile, kMgmtPassword.toStdString(), c.clientArgs);
    ASSERT_TRUE(client.started());
    // Built after the client process and so destroyed before it, while the interface is still
    // there.
    OpenVpnManagement m(kMgmtPassword, client.managementPort());
    m.start();
    std::vector<std::string> seen;
    // Rows that expect a fatal key end here, and their check pointer is null.
    if (c.fatalKey) {
        ASSERT_TRUE(follow(m, seen, [&] { return m.fatalKey().has_value(); }))
            << joined(seen) << client.log();
        EXPECT_EQ(str(m.fatalKey()), *c.fatalKey);
        EXPECT_NE(str(m.stateName()), "CONNECTED");
        return;
    }
    ASSERT_TRUE(follow(m, seen, [&] { return m.stateName() == QStringLiteral("CONNECTED"); }))
        << "states: " << joined(seen) << "\nfatal: " << str(m.fatalKey()) << "\n"
        << client.log();
    EXPECT_TRUE(m.subscribed());
    EXPECT_FALSE(m.fatalKey().has_value()) << str(m.fatalKey());
    // A row without a fatal key has to bring a check; calling a null function pointer would crash
    // the whole run.
    ASSERT_NE(c.connected, nullptr);
    c.connected({client, m, seen});
}

// Each row gives its name, password, extra profile lines, client arguments, expected fatal key and
// check. A row has either a key or a check, never both. The names become parts of test names, so
// they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, OpenVpnManagementReal,
    ::testing::Values(
        RealCase{"connects_and_counts_the_tunnels_traffic",
                 kPassword,
                 "",
                 {},
                 std::nullopt,
                 countsTheTunnelsTraffic},
        RealCase{"follows_a_restart_through_reconnecting_back_to_connected",
                 kPassword,
                 "",
                 {},
                 std::nullopt,
                 followsARestartBackToConnected},
        RealCase{
            "refused_credentials_give_the_auth_failure_key", "wrong", "", {}, "openVpnAuthFailed", nullptr},
        // No credentials inline: OpenVPN asks the management client, which does not answer.
        RealCase{"asking_for_credentials_gives_the_auth_failure_key",
                 std::nullopt,
                 "",
                 {"--management-query-passwords"},
                 "openVpnAuthFailed",
                 nullptr},
        // The tun device cannot be opened once the server has pushed its options.
        RealCase{"a_fatal_error_gives_could_not_connect",
                 kPassword,
                 "dev-node /nonexistent/tun\n",
                 {},
                 "errCouldNotConnect",
                 nullptr},
        RealCase{"ends_with_exiting_when_openvpn_stops",
                 kPassword,
                 "",
                 {},
                 std::nullopt,
                 endsWithExitingWhenOpenVpnStops},
        RealCase{"dispose_hands_the_interface_back",
                 kPassword,
                 "",
                 {},
                 std::nullopt,
                 disposeHandsTheInterfaceBack}),
    [](const ::testing::TestParamInfo<RealCase>& row) { return std::string(row.param.name); });

// Needs only the program: OpenVPN waits in its hold until a management client releases it.
TEST(OpenVpnManagementRealPassword, ARefusedManagementPasswordGivesLaunchFailed) {
    t::qtApp();
    // The shell's lookup succeeds only when the program is on the path; otherwise the test is
    // skipped and not failed.
    if (std::system("command -v openvpn >/dev/null 2>&1") != 0) GTEST_SKIP() << "openvpn is not installed";
    // The profile has to be complete enough for OpenVPN to start and open its interface, hence the
    // certificates. The remote lies in a range reserved for documentation.
    const std::string profile = "client\ndev tun\nremote 192.0.2.1 1194 udp\n<ca>\n" +
                                t::OpenVpnServer::fixture("ca.crt") + "</ca>\n<cert>\n" +
                                t::OpenVpnServer::fixture("client.crt") + "</cert>\n<key>\n" +
                                t::OpenVpnServer::fixture("client.key") + "</key>\n";
    t::OpenVpnClient client(profile, "the-right-one");
    ASSERT_TRUE(client.started());
    // Dials with another password than the one the process was started with.
    OpenVpnManagement m(QStringLiteral("not-the-right-one"), client.managementPort());
    m.start();
    ASSERT_TRUE(spinUntil([&] { return m.fatalKey().has_value(); }, 10s)) << client.log();
    EXPECT_EQ(str(m.fatalKey()), "errCoreLaunchFailed");
    // The info and hold notices come only after a login, so nothing can have triggered the
    // subscription.
    EXPECT_FALSE(m.subscribed());
}

}  // namespace
