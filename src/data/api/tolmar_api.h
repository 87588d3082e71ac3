#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

#include "data/api/api_client.h"
#include "data/models/json.h"

namespace harlix {

// Built and held beside the typed calls; defined with the providers, which make it.
class FreeHandshake;

// The latest release as the backend lists it.
struct ReleaseInfo {
    QString version;
    QMap<QString, QString> files;  // file name -> download URL, only URLs on the download host
};

// The typed calls of the release check and the announcements. They never fail: null instead.
class TolmarApi {
public:
    // downloadHost: the only host a release's files may be downloaded from.
    TolmarApi(std::shared_ptr<ApiClient> client, std::shared_ptr<const FreeHandshake> handshake,
              QString downloadHost);

    QCoro::Task<std::optional<ReleaseInfo>> latestRelease() const;
    QCoro::Task<std::optional<Json>> getAnnouncement(QString version) const;

    const std::shared_ptr<ApiClient>& client() const { return client_; }
    const std::shared_ptr<const FreeHandshake>& handshake() const { return handshake_; }

    // The release of a reply body; null unless "ok" is true.
    static std::optional<ReleaseInfo> _releaseOf(const Json& body, const QString& downloadHost);
    // https on the download host, "/harlix/<digits and dots>/<file name>", nothing else.
    static bool _isDownloadUrl(const QString& url, const QString& downloadHost);

private:
    std::shared_ptr<ApiClient> client_;
    std::shared_ptr<const FreeHandshake> handshake_;
    QString downloadHost_;
};

}  // namespace harlix
