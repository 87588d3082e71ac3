/*
 * Converts a group and its rows to JSON and back, and maps the group kind to the name it is stored
 * under. Writing and reading share the literal keys and groupKindName, so a changed spelling makes
 * stored groups read differently. Reading is strict about text and number fields, where one bad
 * value rejects the group, but lenient about the kind and the endsSoon flag.
 */
#include "features/configs/config_group.h"

#include "features/configs/json_fields.h"

namespace harlix {

namespace {
Json orNull(const std::optional<QString>& text) { return text ? Json(toStd(*text)) : Json(nullptr); }
}  // namespace

QString groupKindName(GroupKind kind) {
    switch (kind) {
        case GroupKind::customSub:
            return QStringLiteral("customSub");
        case GroupKind::imported:
            return QStringLiteral("imported");
        case GroupKind::free:
            return QStringLiteral("free");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return QStringLiteral("customSub");
}

std::optional<GroupKind> groupKindFromName(const QString& name) {
    // Searches through groupKindName instead of a second table, so both directions agree. A new
    // enumerator must be added to this list too, or its stored name will not be found. The match
    // is case-sensitive.
    for (GroupKind k : {GroupKind::customSub, GroupKind::imported, GroupKind::free})
        if (groupKindName(k) == name) return k;
    return std::nullopt;
}

// Works on a full copy and leaves this group untouched, so a state that still holds it does not
// change.
ConfigGroup ConfigGroup::withConfigs(std::vector<PingedConfig> rows) const {
    ConfigGroup copy = *this;
    copy.configs = std::move(rows);
    return copy;
}

Json ConfigGroup::toJson() const {
    Json rows = Json::array();
    for (const PingedConfig& row : configs) rows.push_back(row.toJson());
    Json g = Json::object();
    g["id"] = toStd(id);
    g["name"] = toStd(name);
    g["subtitle"] = orNull(subtitle);
    g["usedFraction"] = usedFraction ? Json(*usedFraction) : Json(nullptr);
    g["remainingLabel"] = orNull(remainingLabel);
    g["kind"] = toStd(groupKindName(kind));
    g["endedReason"] = orNull(endedReason);
    g["announce"] = orNull(announce);
    g["endsSoon"] = endsSoon;
    g["configs"] = std::move(rows);
    return g;
}

std::optional<ConfigGroup> ConfigGroup::fromJson(const Json& object) {
    const auto id = jsonfield::text(object, "id");
    const auto name = jsonfield::text(object, "name");
    const auto subtitle = jsonfield::text(object, "subtitle");
    const auto remaining = jsonfield::text(object, "remainingLabel");
    const auto ended = jsonfield::text(object, "endedReason");
    const auto announce = jsonfield::text(object, "announce");
    const auto used = jsonfield::real(object, "usedFraction");
    // All fields are checked before the group is built, so a caller gets a whole group or none.
    if (!id.ok || !name.ok || !subtitle.ok || !remaining.ok || !ended.ok || !announce.ok || !used.ok)
        return std::nullopt;

    ConfigGroup g;
    g.id = id.value.value_or(QString());
    g.name = name.value.value_or(QString());
    g.subtitle = subtitle.value;
    g.remainingLabel = remaining.value;
    g.endedReason = ended.value;
    g.announce = announce.value;
    g.usedFraction = used.value;
    // An unknown or mistyped kind is a group of a newer or older version: read as a subscription.
    const auto kind = object.find("kind");
    if (kind != object.end() && kind->is_string())
        g.kind = groupKindFromName(toQ(kind->get_ref<const std::string&>())).value_or(GroupKind::customSub);
    const auto soon = object.find("endsSoon");
    // Only a JSON true counts; a missing key, null, 1 or "true" all read as false.
    g.endsSoon = soon != object.end() && *soon == Json(true);
    const auto rows = object.find("configs");
    // A missing or null "configs" gives a group without rows, while another non-array value
    // rejects the group. Inside the array, elements that are no objects are skipped, but an object
    // that PingedConfig::fromJson refuses rejects the whole group.
    if (rows != object.end() && !rows->is_null()) {
        if (!rows->is_array()) return std::nullopt;
        g.configs.reserve(rows->size());
        for (const Json& element : *rows) {
            if (!element.is_object()) continue;
            std::optional<PingedConfig> row = PingedConfig::fromJson(element);
            if (!row) return std::nullopt;
            g.configs.push_back(std::move(*row));
        }
    }
    return g;
}

}  // namespace harlix
