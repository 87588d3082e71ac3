/*
 * Delivers one launch request over a local socket with blocking waits, so no event loop is needed.
 * It connects, writes the framed message, then waits for a one-byte answer; the step that fails
 * decides the outcome.
 */
#include "features/links/instance_client.h"

#include "features/links/instance_message.h"

#include <QLocalSocket>

namespace harlix {

HandOver handOverToInstance(const QString& path, const LaunchRequest& request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        // Only a missing socket or a refused connection counts as nobody there. Others, such as a
        // timeout or denied access, report refused, so that claimInstance does not go on to
        // replace the socket.
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
            return {HandOver::Outcome::noneRuns, {}};
        }
        return {HandOver::Outcome::refused, socket.errorString()};
    }
    socket.write(encodeHandover(request));
    // The wait also returns false when nothing is left to write, so the pending byte count tells a
    // real failure from a finished write.
    if (!socket.waitForBytesWritten(timeoutMs) && socket.bytesToWrite() > 0) {
        return {HandOver::Outcome::refused,
                QStringLiteral("the instance did not read: ") + socket.errorString()};
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return {HandOver::Outcome::refused,
                    QStringLiteral("the instance did not take it: ") + socket.errorString()};
        }
    }
    char answer = 0;
    socket.read(&answer, 1);
    if (answer != kHandoverTaken) return {HandOver::Outcome::refused, QStringLiteral("unexpected answer")};
    return {HandOver::Outcome::taken, {}};
}

}  // namespace harlix
