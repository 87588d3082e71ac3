/*
 * Asks the backend for the latest release and for an announcement, and checks the shape of each
 * reply before passing it on. Both calls turn a failed request and an unusable body alike into
 * nullopt, so a caller cannot tell them apart. latestRelease hands the body to _releaseOf, which
 * keeps only the file links that _isDownloadUrl accepts for the configured host.
 */
#include "data/api/tolmar_api.h"

#include <QRegularExpression>
#include <QUrl>

#include "platform/platform_identity.h"

namespace harlix {

TolmarApi::TolmarApi(std::shared_ptr<ApiClient> client, std::shared_ptr<const FreeHandshake> handshake,
                     QString downloadHost)
    : client_(std::move(client)), handshake_(std::move(handshake)), downloadHost_(std::move(downloadHost)) {}

QCoro::Task<std::optional<ReleaseInfo>> TolmarApi::latestRelease() const {
    const auto client = client_;  // the object may go while the call runs
    const QString host = downloadHost_;
    const ApiResult<Json> body = co_await client->get(QStringLiteral("/apps/harlix"));
    if (!body.ok()) co_return std::nullopt;
    co_return _releaseOf(body.value(), host);
}

QCoro::Task<std::optional<Json>> TolmarApi::getAnnouncement(QString version) const {
    const auto client = client_;
    QList<std::pair<QString, QString>> query;
    query.append({QStringLiteral("v"), version});
    query.append({QStringLiteral("platform"), PlatformIdentity::backendName()});
    const ApiResult<Json> body = co_await client->get(QStringLiteral("/announcement"), std::move(query));
    if (!body.ok() || !body.value().is_object()) co_return std::nullopt;
    const auto it = body.value().find("announcement");
    if (it == body.value().end() || !it->is_object()) co_return std::nullopt;
    // A copy, since the iterator points into body, which ends with the coroutine.
    std::optional<Json> announcement(*it);
    co_return announcement;
}

std::optional<ReleaseInfo> TolmarApi::_releaseOf(const Json& body, const QString& downloadHost) {
    // Stands in for a body that is no object, which then fails the "ok" test below.
    static const Json empty = Json::object();
    const Json& o = body.is_object() ? body : empty;
    const auto ok = o.find("ok");
    if (ok == o.end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
    ReleaseInfo release;
    if (const auto files = o.find("files"); files != o.end() && files->is_object()) {
        for (const auto& [name, entry] : files->items()) {
            if (!entry.is_object()) continue;
            const std::optional<QString> url = stringAt(entry, "url");
            // A refused link drops that file alone; the release is still returned, even with no
            // files left.
            if (url && _isDownloadUrl(*url, downloadHost)) release.files.insert(toQ(name), *url);
        }
    }
    // A number is taken by its JSON text, so 1.5 becomes "1.5"; a string is read directly, as dump
    // would add quotes. Missing or null leaves the version empty.
    if (const auto version = o.find("version"); version != o.end() && !version->is_null())
        release.version = version->is_string() ? toQ(version->get<std::string>()) : toQ(version->dump());
    return release;
}

bool TolmarApi::_isDownloadUrl(const QString& text, const QString& downloadHost) {
    static const QRegularExpression& path =
        *new QRegularExpression(QStringLiteral("^/harlix/[0-9.]+/[A-Za-z0-9._-]+$"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || downloadHost.isEmpty()) return false;
    // QUrl gives the host in lower case, so the configured one is lowered to match.
    if (url.scheme() != QLatin1String("https") || url.host() != downloadHost.toLower()) return false;
    // port() is -1 only when the URL names no port, so even an explicit 443 is refused.
    if (url.port() != -1 || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return false;
    // Fully encoded, an escaped slash stays "%2F", and the pattern allows no "%".
    const QString p = url.path(QUrl::FullyEncoded);
    if (!path.match(p).hasMatch()) return false;
    // Dot segments would lead out of the release's folder once a browser resolves them.
    const QString file = p.section(QLatin1Char('/'), -1);
    return file != QLatin1String(".") && file != QLatin1String("..");
}

}  // namespace harlix
