/*
 * Turns JSON from a command's input into the state of the configs lists and refuses what does not
 * fit by throwing Refusal with a reason. Small readers handle single texts, flags and row lists,
 * and configsStateOf combines them with the cache's own reader. Absent and null mean the default
 * throughout; a value of the wrong type stops the whole reading, so no half-read state is
 * returned.
 */
#include "tools/inspect/configs_state_json.h"

#include "features/configs/configs_cache.h"

namespace harlix::inspect {

Json optText(const std::optional<QString>& value) { return value ? Json(toStd(*value)) : Json(nullptr); }

std::optional<QString> textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Refusal{std::string(key) + " is not a text"};
    return toQ(it->get<std::string>());
}

bool flagOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) throw Refusal{std::string(key) + " is not true or false"};
    return it->get<bool>();
}

// One unreadable row refuses the whole list, and the message quotes that row. A null list gives no
// rows.
std::vector<PingedConfig> rowsOf(const Json& list, const char* what) {
    std::vector<PingedConfig> rows;
    if (list.is_null()) return rows;
    if (!list.is_array()) throw Refusal{std::string(what) + " is not a list"};
    for (const Json& element : list) {
        std::optional<PingedConfig> row =
            element.is_object() ? PingedConfig::fromJson(element) : std::nullopt;
        if (!row) throw Refusal{std::string(what) + " holds a row that does not read: " + element.dump()};
        rows.push_back(std::move(*row));
    }
    return rows;
}

ConfigsState configsStateOf(const Json& doc) {
    ConfigsState s;
    if (doc.is_null()) return s;
    if (!doc.is_object()) throw Refusal{"state is not an object"};
    // The cache's reader supplies only the groups and the imported rows here; the free rows, the
    // verdicts and the flags are read below.
    const std::optional<CachedLists> lists = readConfigsCache(doc);
    if (!lists) throw Refusal{"state's groups or imported rows do not read"};
    s.groups = lists->groups;
    s.importedConfigs = lists->imported;
    // A missing "free" becomes null, which rowsOf reads as an empty list.
    s.freeConfigs = rowsOf(doc.value("free", Json()), "free");
    if (const auto it = doc.find("stalled"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) throw Refusal{"stalled is not an object"};
        // Each key is kept with its verdict text, so {"g1": "x"} stores x under g1. A null verdict
        // is refused, unlike a null "stalled".
        for (auto m = it->begin(); m != it->end(); ++m) {
            if (!m.value().is_string()) throw Refusal{"stalled holds a verdict that is not a text"};
            s.stalled.insert(toQ(m.key()), toQ(m.value().get<std::string>()));
        }
    }
    s.refreshing = flagOf(doc, "refreshing");
    s.freeLoading = flagOf(doc, "freeLoading");
    s.freeFetchedOnce = flagOf(doc, "freeFetchedOnce");
    s.freeFetchFailed = flagOf(doc, "freeFetchFailed");
    s.cacheLoaded = flagOf(doc, "cacheLoaded");
    s.subsSettled = flagOf(doc, "subsSettled");
    s.sweeping = flagOf(doc, "sweeping");
    return s;
}

}  // namespace harlix::inspect
