/*
 * Sends a connectivity probe and runs the delayed check built around such probes. A run takes a
 * new number from the shared counter, settles, probes, and probes a second time if the first
 * attempt failed. After each of these waits it compares its number with the counter, so a newer
 * run or an overtake ends it without a result. A failure is published before the long wait, and
 * the recheck then publishes its own result.
 */
#include "features/vpn/internet_check.h"

#include <QCoro/QCoroTimer>

#include "core/builtin_values.h"
#include "core/http/http_client.h"
#include "features/logs/log_buffer.h"

namespace harlix {

std::optional<QString> internetCheckUrl() { return BuiltinValues::instance().text("internetCheckUrl"); }

QCoro::Task<bool> _probe204(QString url, std::optional<QString> proxyAddress, Probe204Limits limits) {
    HttpRequest request;
    request.url = QUrl(url);
    request.connectTimeout = limits.connect;
    request.responseTimeout = limits.head;
    request.receiveTimeout = limits.head;
    request.maxRedirects = 0;  // a captive portal's redirect is no internet
    request.maxBodyBytes = -1;
    request.reuseConnection = false;
    if (proxyAddress) request.proxy = QStringLiteral("http://") + *proxyAddress;
    request.onChunk = [](int, QByteArrayView) { return true; };  // read and dropped
    auto sending = HttpClient::shared().send(std::move(request));
    const HttpResponse response = co_await sending;
    co_return response.ok() && (response.status == 204 || response.status == 200);
}

std::shared_ptr<InternetCheck> InternetCheck::create(Host host, InternetCheckWaits waits) {
    return std::shared_ptr<InternetCheck>(new InternetCheck(std::move(host), waits));
}

QCoro::Task<void> InternetCheck::run(bool recheck) {
    // Holds the object while the coroutine is suspended, since the caller may drop its pointer
    // during a wait.
    auto self = shared_from_this();
    // If run 1 is still waiting when another starts, the counter becomes 2 and run 1 returns at
    // its next comparison. This happens before the dnsOnly test, so a run that skips probing still
    // ends older ones.
    const int generation = ++generation_;
    if (host_.dnsOnly()) co_return;
    auto settling = QCoro::sleepFor(waits_.settle);
    co_await settling;
    if (!_current(generation)) co_return;
    auto first = host_.probe();
    bool ok = co_await first;
    if (!_current(generation)) co_return;
    if (!ok) {
        auto pause = QCoro::sleepFor(waits_.retry);
        co_await pause;
        if (!_current(generation)) co_return;
        auto second = host_.probe();
        ok = co_await second;
        if (!_current(generation)) co_return;
    }
    host_.publish(ok);
    if (ok) co_return;
    appLog(LogLevel::warn, QStringLiteral("Connected, but no internet passes the tunnel"));
    if (recheck) co_return;
    auto later = QCoro::sleepFor(waits_.recheck);
    co_await later;
    if (!_current(generation)) co_return;
    // The nested run settles again, so with the default waits its first probe comes 21.2 seconds
    // after the failure. Passing true stops it from scheduling yet another.
    auto again = run(true);
    co_await again;
}

}  // namespace harlix
