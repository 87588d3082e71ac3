#include "core/telemetry/announcement_service.h"

#include "data/api/tolmar_api.h"

namespace harlix {

std::optional<Announcement> Announcement::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    Announcement a;
    bool readable = true;
    auto text = [&](const char* member, QString& into) {
        auto it = object.find(member);
        if (it == object.end() || it->is_null()) return;
        if (!it->is_string()) {
            readable = false;
            return;
        }
        into = QString::fromStdString(it->get<std::string>());
    };
    text("id", a.id);
    text("title", a.title);
    text("body", a.body);
    text("buttonLabel", a.buttonLabel);
    text("buttonUrl", a.buttonUrl);
    if (!readable) return std::nullopt;
    auto dismissible = object.find("dismissible");
    a.dismissible = !(dismissible != object.end() && dismissible->is_boolean() && !dismissible->get<bool>());
    return a;
}

AnnouncementService::AnnouncementService(std::shared_ptr<TolmarApi> api,
                                         std::function<std::optional<QString>()> appVersion)
    : api_(std::move(api)), appVersion_(std::move(appVersion)) {}

QCoro::Task<std::optional<Announcement>> AnnouncementService::fetchToShow() const {
    auto api = api_;  // the service may go while the call runs
    const QString version = appVersion_().value_or(QStringLiteral("0.0.0"));
    auto asking = api->getAnnouncement(version);
    const std::optional<Json> object = co_await asking;
    if (!object) co_return std::nullopt;
    std::optional<Announcement> read = Announcement::fromJson(*object);
    if (!read || !read->isValid()) co_return std::nullopt;
    co_return read;
}

}  // namespace harlix
