/*
 * Turns imported entries and their groups into JSON objects and back, and copies or filters the
 * state holding them. Reading fills gaps: an absent or empty id is replaced by a new one, and an
 * empty remark is derived from the link.
 */
#include "features/configs/custom_config.h"

#include "features/configs/config_entry.h"
#include "features/configs/new_id.h"
#include "features/configs/stored_dates.h"
#include "vpn_core/model/proxy_profile.h"

namespace harlix {

namespace {
QString textAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? QString() : asString(*it);
}

QDateTime dateAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    // An absent key and a date that cannot be read end alike, with the present time.
    std::optional<QDateTime> when = it == object.end() ? std::nullopt : readStoredDate(*it);
    return when ? *when : QDateTime::currentDateTime();
}

QString idAt(const Json& object) {
    QString id = textAt(object, "id");
    // The new id lives in the returned object alone, so until that is saved, each reading of the
    // same JSON asks for another.
    return id.isEmpty() ? newId() : id;
}
}  // namespace

Json CustomConfig::toJson() const {
    Json o = Json::object();
    o["id"] = toStd(id);
    o["remark"] = toStd(remark);
    o["uri"] = toStd(uri);
    o["addedAt"] = toStd(storedDateText(addedAt));
    o["groupId"] = toStd(groupId);
    return o;
}

CustomConfig CustomConfig::fromJson(const Json& object) {
    CustomConfig c;
    c.id = idAt(object);
    c.uri = textAt(object, "uri");
    c.remark = textAt(object, "remark");
    // Works on the link, so uri has to be read before this.
    if (c.remark.isEmpty()) c.remark = ConfigEntry::remarkFromUri(c.uri);
    c.addedAt = dateAt(object, "addedAt");
    c.groupId = textAt(object, "groupId");
    return c;
}

Json ImportGroup::toJson() const {
    Json o = Json::object();
    o["id"] = toStd(id);
    o["name"] = toStd(name);
    o["createdAt"] = toStd(storedDateText(createdAt));
    return o;
}

ImportGroup ImportGroup::fromJson(const Json& object) {
    // Values go in by position and must follow the order of the members' declaration.
    return ImportGroup{idAt(object), textAt(object, "name"), dateAt(object, "createdAt")};
}

ImportedState ImportedState::copyWith(Changes changes) const {
    ImportedState s = *this;
    if (changes.configs) s.configs = std::move(*changes.configs);
    if (changes.groups) s.groups = std::move(*changes.groups);
    return s;
}

std::vector<CustomConfig> ImportedState::inGroup(const QString& groupId) const {
    std::vector<CustomConfig> members;
    // An entry stored without a groupId has an empty one, so an empty argument selects such
    // entries.
    for (const CustomConfig& c : configs)
        if (c.groupId == groupId) members.push_back(c);
    return members;
}

}  // namespace harlix
