#include "vpn_core/measure/host_lookup.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHostInfo>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace harlix {

namespace {

QList<QHostAddress> ofFamily(const QList<QHostAddress>& all, LookupFamily family) {
    if (family == LookupFamily::any) return all;
    QList<QHostAddress> v4;
    for (const QHostAddress& a : all)
        if (a.protocol() == QAbstractSocket::IPv4Protocol) v4.append(a);
    return v4;
}

}  // namespace

QCoro::Task<LookupResult> lookupHost(QString name, LookupFamily family, std::chrono::milliseconds timeout) {
    QHostAddress literal;
    if (literal.setAddress(name)) co_return LookupResult{{literal}, QString()};
    if (timeout.count() <= 0) co_return LookupResult{{}, QStringLiteral("i/o timeout")};

    // Both the answer and the timer finish the promise; the first one wins.
    auto promise = std::make_shared<QPromise<std::optional<QHostInfo>>>();
    QFuture<std::optional<QHostInfo>> answered = promise->future();
    promise->start();
    auto finish = [promise](std::optional<QHostInfo> info) {
        if (promise->future().isFinished()) return;
        promise->addResult(std::move(info));
        promise->finish();
    };
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &context, [finish] { finish(std::nullopt); });
    const int id = QHostInfo::lookupHost(name, &context, [finish](const QHostInfo& info) { finish(info); });
    timer.start(timeout);
    const std::optional<QHostInfo> info = co_await answered;
    if (!info) {
        QHostInfo::abortHostLookup(id);
        co_return LookupResult{{}, QStringLiteral("i/o timeout")};
    }
    if (info->error() != QHostInfo::NoError)
        co_return LookupResult{{}, QStringLiteral("%1 (%2)").arg(info->errorString(), name)};
    QList<QHostAddress> found = ofFamily(info->addresses(), family);
    if (found.isEmpty())
        co_return LookupResult{{},
                               family == LookupFamily::ipv4 ? QStringLiteral("no IPv4 address")
                                                            : QStringLiteral("no address (%1)").arg(name)};
    co_return LookupResult{found, QString()};
}

}  // namespace harlix
