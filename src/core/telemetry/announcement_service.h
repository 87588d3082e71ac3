#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "data/models/json.h"

namespace harlix {

class TolmarApi;

// The backend's current notice for this app version and platform.
struct Announcement {
    QString id;
    QString title;
    QString body;
    QString buttonLabel;
    QString buttonUrl;
    bool dismissible = true;  // false only for the JSON value false

    bool isValid() const { return !id.isEmpty() && (!title.isEmpty() || !body.isEmpty()); }
    bool hasButton() const { return !buttonLabel.isEmpty() && !buttonUrl.isEmpty(); }

    // None when a text member is there with another type than a string (null counts as absent).
    static std::optional<Announcement> fromJson(const Json& object);
};

// Fetches the notice the announcement dialog shows. Keeps the API object it was made with.
class AnnouncementService {
public:
    AnnouncementService(std::shared_ptr<TolmarApi> api, std::function<std::optional<QString>()> appVersion);

    // A valid announcement, else none; never fails.
    QCoro::Task<std::optional<Announcement>> fetchToShow() const;

    const std::shared_ptr<TolmarApi>& api() const { return api_; }

private:
    std::shared_ptr<TolmarApi> api_;
    std::function<std::optional<QString>()> appVersion_;
};

}  // namespace harlix
