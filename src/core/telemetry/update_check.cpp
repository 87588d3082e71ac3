#include "core/telemetry/update_check.h"

#include "data/api/tolmar_api.h"
#include "platform/platform_identity.h"

#include <QStringList>

namespace harlix {

namespace {
QList<int> versionParts(const QString& version) {
    const QString plain = version.section(u'+', 0, 0);
    QList<int> parts;
    for (const QString& part : plain.split(u'.')) {
        bool ok = false;
        const int n = part.toInt(&ok);
        parts.append(ok ? n : 0);
    }
    return parts;
}
}  // namespace

int compareVersions(const QString& a, const QString& b) {
    const QList<int> pa = versionParts(a);
    const QList<int> pb = versionParts(b);
    for (int i = 0; i < 3; ++i) {
        const int x = i < pa.size() ? pa[i] : 0;
        const int y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x - y;
    }
    return 0;
}

std::optional<UpdateInfo> UpdateCheck::_offer(const QString& currentVersion,
                                              const std::optional<ReleaseInfo>& release) {
    if (!release || release->version.isEmpty()) return std::nullopt;
    const QString url = release->files.value(PlatformIdentity::installerFile());
    if (url.isEmpty()) return std::nullopt;
    return UpdateInfo{currentVersion, release->version, url};
}

QCoro::Task<std::optional<UpdateInfo>> UpdateCheck::run(std::shared_ptr<TolmarApi> api,
                                                        QString currentVersion) {
    auto asking = api->latestRelease();
    const std::optional<ReleaseInfo> release = co_await asking;
    co_return _offer(currentVersion, release);
}

}  // namespace harlix
