/*
 * Resolves a host name on another thread and hands the addresses, or an error text, back to the
 * awaiting coroutine. lookupHost answers literals at once, converts the name to its ASCII form,
 * and runs the blocking resolver off the loop under the deadline. The resolver collects both
 * families, and the caller's family filter is applied afterwards on the result.
 */
#include "vpn_core/measure/host_lookup.h"

#include "core/off_loop.h"

#include <QUrl>

#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace harlix {

namespace {

QList<QHostAddress> ofFamily(const QList<QHostAddress>& all, LookupFamily family) {
    if (family == LookupFamily::any) return all;
    QList<QHostAddress> v4;
    for (const QHostAddress& a : all)
        if (a.protocol() == QAbstractSocket::IPv4Protocol) v4.append(a);
    return v4;
}

struct Answer {
    QList<QHostAddress> addresses;
    QString error;
};

// Runs on a thread of its own and touches nothing of Qt's shared state, so a look-up abandoned
// at its deadline leaves nothing behind but its own thread, which ends with the resolver.
Answer resolve(const std::string& ace) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
#ifdef AI_ADDRCONFIG
    hints.ai_flags = AI_ADDRCONFIG;
#endif
    addrinfo* found = nullptr;
    int rc = getaddrinfo(ace.c_str(), nullptr, &hints, &found);
#ifdef AI_ADDRCONFIG
    // A resolver that rejects the flag gets a second try without it, so the look-up does not fail
    // over an optional filter.
    if (rc == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        rc = getaddrinfo(ace.c_str(), nullptr, &hints, &found);
    }
#endif
    Answer answer;
    if (rc != 0) {
        answer.error = (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY)
                           ? QStringLiteral("Host not found")
                           : QString::fromLocal8Bit(gai_strerror(rc));
        return answer;
    }
    // Frees the whole list on return; QHostAddress copies the bytes it needs, so the answer does
    // not point into it.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
    for (const addrinfo* p = found; p; p = p->ai_next) {
        if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
        QHostAddress address(p->ai_addr);
        if (!answer.addresses.contains(address)) answer.addresses.append(address);
    }
    return answer;
}

// Not a coroutine: the capturing lambda stays out of coroutine frames.
QCoro::Task<OffLoopResult<Answer>> resolveOffLoop(std::string ace, std::chrono::milliseconds deadline) {
    OffLoopOptions options;
    options.deadline = deadline;
    return runOffLoop([ace = std::move(ace)] { return resolve(ace); }, options);
}

}  // namespace

QCoro::Task<LookupResult> lookupHost(QString name, LookupFamily family, std::chrono::milliseconds timeout) {
    QHostAddress literal;
    // A literal skips the family filter and the time-out check, so it succeeds even with no time
    // left.
    if (literal.setAddress(name)) co_return LookupResult{{literal}, QString()};
    if (timeout.count() <= 0) co_return LookupResult{{}, QStringLiteral("i/o timeout")};
    const QByteArray ace = QUrl::toAce(name);
    // toAce gives an empty result for a name it cannot encode, and such a name never reaches the
    // resolver.
    if (ace.isEmpty()) co_return LookupResult{{}, QStringLiteral("Host not found (%1)").arg(name)};
    auto running = resolveOffLoop(ace.toStdString(), timeout);
    OffLoopResult<Answer> done = co_await running;
    // No value means the task did not finish with an answer, which is reported as a time-out.
    if (!done.value) co_return LookupResult{{}, QStringLiteral("i/o timeout")};
    Answer& answer = *done.value;
    if (!answer.error.isEmpty())
        co_return LookupResult{{}, QStringLiteral("%1 (%2)").arg(answer.error, name)};
    QList<QHostAddress> found = ofFamily(answer.addresses, family);
    // Resolving may succeed and still leave nothing: a name with only IPv6 addresses, asked for as
    // ipv4, ends as "no IPv4 address".
    if (found.isEmpty())
        co_return LookupResult{{},
                               family == LookupFamily::ipv4 ? QStringLiteral("no IPv4 address")
                                                            : QStringLiteral("no address (%1)").arg(name)};
    co_return LookupResult{std::move(found), QString()};
}

}  // namespace harlix
