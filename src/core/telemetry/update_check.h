#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace harlix {

class TolmarApi;
struct ReleaseInfo;

// positive when version a is newer than b, negative when older, 0 when equal: the first three
// dot-separated numbers count ("+build" and later parts are ignored, a part that is no number is 0).
int compareVersions(const QString& a, const QString& b);

// A release of the app that could replace the running one.
struct UpdateInfo {
    QString current;  // the running app's version
    QString latest;   // the release's version
    QString url;      // where the Windows installer is downloaded

    bool newer() const { return compareVersions(latest, current) > 0; }
    bool operator==(const UpdateInfo&) const = default;
};

// Asks the backend for the latest release and offers its installer. Whether it is newer is the
// caller's question (UpdateInfo::newer).
class UpdateCheck {
public:
    // None when the backend names no release, no version or no installer.
    static QCoro::Task<std::optional<UpdateInfo>> run(std::shared_ptr<TolmarApi> api, QString currentVersion);

    static std::optional<UpdateInfo> _offer(const QString& currentVersion,
                                            const std::optional<ReleaseInfo>& release);
};

}  // namespace harlix
