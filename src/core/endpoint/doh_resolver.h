#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace harlix {

class BuiltinValues;
class HttpClient;

// Looks up a host's IPv4 addresses through DNS-over-HTTPS resolvers that are addressed by IP, so
// that no ordinary DNS look-up is needed. All resolvers are asked at once; the first that gives
// addresses wins. Copies share one resolver; a look-up in flight keeps what it needs.
class DohResolver {
public:
    using Provider = std::function<QString(const QString& host)>;  // host -> query URL

    // http must outlive every look-up. addresses: IPv4 addresses of the resolvers; the first two
    // answer "/dns-query", the others "/resolve" (both with "?name=HOST&type=A").
    DohResolver(HttpClient& http, QStringList addresses);
    static DohResolver fromBuiltin(HttpClient& http, const BuiltinValues& builtin);

    // The addresses of the first non-empty answer, in its order; empty when none came. Never fails.
    QCoro::Task<QStringList> resolveA(QString host) const;

    const QList<Provider>& providers() const;

    // The A records' addresses of one JSON answer, in order, duplicates kept.
    static QStringList _parse(const QByteArray& body);
    // Four dot-separated parts, each an integer from 0 to 255.
    static bool _isIpv4(const QString& text);

    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{3000};

private:
    struct State;
    static QCoro::Task<QStringList> _query(std::shared_ptr<const State> state, QString url);
    std::shared_ptr<const State> state_;
};

}  // namespace harlix
