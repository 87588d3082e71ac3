/*
 * Sends GET requests through a shared HTTP client, stamping each with the configured limits and a
 * User-Agent header. The agent text is built from the version source on first use and stored in
 * the object, so later requests repeat it without asking again.
 */
#include "features/configs/sub_client.h"

#include "core/http/http_client.h"
#include "core/http/http_request.h"
#include "platform/app_package.h"

namespace harlix {

SubClient::SubClient(std::shared_ptr<HttpClient> http, VersionSource version, Limits limits)
    : http_(std::move(http)), version_(std::move(version)), limits_(limits) {}

SubClient::SubClient(std::shared_ptr<HttpClient> http, VersionSource version)
    : SubClient(std::move(http), std::move(version), Limits{}) {}

std::optional<QString> SubClient::runningVersion() {
    const std::optional<AppPackageVersion> package = AppPackage::running();
    if (!package) return std::nullopt;
    return package->version;
}

QCoro::Task<QString> SubClient::userAgent() {
    if (!userAgent_) {
        // An empty source, no version and a blank version all become "0", giving "Harlix/0
        // (windows; sub-client) Quindle". That fallback is kept like a real version, so the source
        // is asked once at most per built agent.
        std::optional<QString> version = version_ ? version_() : std::nullopt;
        if (!version || version->trimmed().isEmpty()) version = QStringLiteral("0");
        // Servers pick the body's format by the platform word, so it stays "windows".
        userAgent_ = QStringLiteral("Harlix/%1 (windows; sub-client) Quindle").arg(*version);
    }
    const QString agent = *userAgent_;  // co_return of a member would move it away
    co_return agent;
}

QCoro::Task<HttpResponse> SubClient::get(QString url, std::optional<HttpCancel> cancel, QString proxy) {
    const QString agent = co_await userAgent();
    HttpRequest request;
    request.url = QUrl(url);
    request.headers.append(HttpHeader{"User-Agent", agent.toUtf8()});
    request.connectTimeout = limits_.connect;
    request.responseTimeout = limits_.response;
    request.receiveTimeout = limits_.receive;
    request.totalTimeout = limits_.total;
    request.maxBodyBytes = limits_.maxBodyBytes;
    request.maxRedirects = limits_.maxRedirects;
    // Without a token the request keeps its own default cancel member.
    if (cancel) request.cancel = *cancel;
    if (!proxy.isEmpty()) {
        request.proxy = proxy;
        request.reuseConnection = false;
    }
    co_return co_await http_->send(std::move(request));
}

}  // namespace harlix
