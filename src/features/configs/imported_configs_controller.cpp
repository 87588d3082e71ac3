/*
 * Holds the imported configurations and their groups in memory and mirrors them to storage as one
 * JSON document. create() starts the load, and the operations that change the lists first await
 * ready(), so they never work on a state not yet loaded. A change builds new lists, publishes them
 * and then writes the whole document; false or nullopt reports a failed write, while the published
 * state stays. When links are dropped or replaced, saved OpenVPN credentials that no configuration
 * or subscription still uses are deleted afterwards.
 */
#include "features/configs/imported_configs_controller.h"

#include "core/app_storage.h"
#include "core/off_loop.h"
#include "features/configs/new_id.h"
#include "features/configs/stored_document.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace harlix {

namespace {
// Below these a parse or a conversion takes well under a frame on the event loop.
constexpr qsizetype kParseOnLoopChars = 64 * 1024;
constexpr size_t kConvertOnLoopItems = 2000;

QString key(const char* k) { return QString::fromLatin1(k); }

struct Loaded {
    std::vector<CustomConfig> configs;
    std::vector<ImportGroup> groups;
};

// A list that is missing or of the wrong type counts as empty, and entries that are not objects
// are skipped, so one damaged part does not cost the rest. It touches nothing of the controller,
// which is what lets it run on a pool thread.
Loaded convert(const Json& doc) {
    Loaded out;
    const auto items = doc.find("items");
    if (items != doc.end() && items->is_array()) {
        out.configs.reserve(items->size());
        for (const Json& item : *items)
            if (item.is_object()) out.configs.push_back(CustomConfig::fromJson(item));
    }
    const auto groups = doc.find("groups");
    if (groups != doc.end() && groups->is_array())
        for (const Json& g : *groups)
            if (g.is_object()) out.groups.push_back(ImportGroup::fromJson(g));
    return out;
}

// The entries of an imported text with the connection key of each, worked out together so that
// a long paste is read off the event loop in one go.
struct ParsedImport {
    // Entry i here belongs to entry i of the keys; planImport relies on the two being equally
    // long.
    std::vector<ProxyProfile> profiles;
    QStringList keys;
};

ParsedImport parseImport(const QString& text) {
    ParsedImport parsed;
    parsed.profiles = ConfigParser::parseSubscription(text);
    parsed.keys.reserve(qsizetype(parsed.profiles.size()));
    for (const ProxyProfile& p : parsed.profiles) parsed.keys.push_back(connKey(p.raw));
    return parsed;
}

// Not coroutines: GCC 12 mishandles lambdas inside coroutine frames.
QCoro::Task<Loaded> convertOffLoop(std::shared_ptr<const Json> doc) {
    // The lambda holds its own share of the document, so it stays alive until the worker is done
    // with it.
    return runOffLoop(*QThreadPool::globalInstance(), [doc] { return convert(*doc); });
}

QCoro::Task<ParsedImport> parseImportOffLoop(QString text) {
    return runOffLoop(*QThreadPool::globalInstance(), [text] { return parseImport(text); });
}

// Compares by connection key and not by the text of the link, so two links with the same key count
// as one configuration.
QSet<QString> keysOf(const std::vector<CustomConfig>& configs) {
    QSet<QString> keys;
    keys.reserve(qsizetype(configs.size()));
    for (const CustomConfig& c : configs) keys.insert(connKey(c.uri));
    return keys;
}

// What an import adds to a state: the new configurations, the state with them first, and what
// the last one added was named by.
struct ImportPlan {
    // Kept apart from the next state, which is moved away into publish() while these are still
    // needed for the outcome and the credential check.
    std::vector<CustomConfig> added;
    ImportedState next;
    // Describes the last added entry, so it speaks for the import as a whole only when exactly one
    // was added, and only then is it read.
    bool lastHasOwnName = false;
    QString lastFallbackName;
};

// Works out the result without publishing anything. With A in the store and a text of A, B, B, the
// first is known, the second is added and its key recorded, and the third is then known too, so
// one entry is added.
ImportPlan planImport(const ImportedState& now, const ParsedImport& parsed, const QString& groupId) {
    ImportPlan plan;
    QSet<QString> known = keysOf(now.configs);
    // Taken once, so all entries of one import carry the same time.
    const QDateTime addedAt = QDateTime::currentDateTime();
    for (size_t i = 0; i < parsed.profiles.size(); ++i) {
        const ProxyProfile& p = parsed.profiles[i];
        const QString& k = parsed.keys[qsizetype(i)];
        if (known.contains(k)) continue;  // also a link repeated within the text
        known.insert(k);
        // An entry without a server still needs something to show, so its kind stands in.
        QString fallback = !p.server.isEmpty()        ? p.server
                           : p.type == ProxyType::dns ? QStringLiteral("DNS")
                                                      : QStringLiteral("WireGuard");
        const QString remark = p.tag.isEmpty() ? fallback : p.tag;
        plan.added.push_back(CustomConfig{newId(), remark, p.raw, addedAt, groupId});
        // A tag alone is not enough; the parser must also have marked the entry as named.
        plan.lastHasOwnName = p.hasName && !p.tag.isEmpty();
        plan.lastFallbackName = std::move(fallback);
    }
    std::vector<CustomConfig> configs = plan.added;
    configs.insert(configs.end(), now.configs.begin(), now.configs.end());
    plan.next = now.copyWith({.configs = std::move(configs)});
    return plan;
}

// Takes the item at `from` out and puts it at `to`, held within the remaining items.
template <typename T>
void move(std::vector<T>& items, int from, int to) {
    // The target counts in the list without the item: moving 0 to 2 in [a, b, c, d] first leaves
    // [b, c, d] and then gives [b, c, a, d]. A target past the end means the end, a negative one
    // the front. The source index is not held in range here, so callers check it first.
    T item = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    const int at = std::clamp(to, 0, int(items.size()));
    items.insert(items.begin() + at, std::move(item));
}
}  // namespace

ImportedConfigsController::ImportedConfigsController(std::shared_ptr<AppStorage> storage)
    : Notifier<ImportedState>(ImportedState{}), _storage(std::move(storage)) {}

ImportedConfigsController::~ImportedConfigsController() = default;

std::shared_ptr<ImportedConfigsController> ImportedConfigsController::create(
    std::shared_ptr<AppStorage> storage) {
    // The shared pointer has to own the object before _load() runs, because shared_from_this()
    // throws without an owner. That is why loading is not started in the constructor.
    std::shared_ptr<ImportedConfigsController> controller(new ImportedConfigsController(std::move(storage)));
    // Nobody awaits this task. It runs up to its first wait at once, and its own shared pointer
    // keeps the controller alive until it ends.
    controller->_load();
    return controller;
}

QCoro::Task<void> ImportedConfigsController::ready() {
    // Keeps the controller alive across the wait even if its last outside owner lets go; the other
    // member coroutines open with the same line for the same reason.
    auto self = shared_from_this();
    co_await loaded_;
}

OpenVpnCredentialStore& ImportedConfigsController::_credentials() {
    if (!_creds) _creds = std::make_unique<OpenVpnCredentialStore>(*_storage);
    return *_creds;
}

// The two keys are the ones convert() reads back. Array order is display order, so the user's
// sorting survives a restart.
Json ImportedConfigsController::document(const ImportedState& state) {
    Json items = Json::array();
    for (const CustomConfig& c : state.configs) items.push_back(c.toJson());
    Json groups = Json::array();
    for (const ImportGroup& g : state.groups) groups.push_back(g.toJson());
    Json doc = Json::object();
    doc["items"] = std::move(items);
    doc["groups"] = std::move(groups);
    return doc;
}

// There are three cases: a text that does not read is remembered, one that reads is published, and
// with neither the empty starting state stays. All of them end by setting loaded_, so that waiting
// operations go on.
QCoro::Task<void> ImportedConfigsController::_load() {
    auto self = shared_from_this();
    StoredDocument stored = co_await readStoredDocument(*_storage, key(kStorageKey));
    if (stored.unreadable()) {
        // Kept aside at the first save; until then nothing is written over it.
        unreadable_ = stored.text;
        unreadableWhy_ = stored.why;
    } else if (stored.readable()) {
        // at() throws on a missing key, so this leans on readable() standing for a document that
        // has its items. The count alone decides where the conversion runs; groups are not
        // weighed.
        const size_t count = stored.object.at("items").size();
        Loaded loaded;
        if (count < kConvertOnLoopItems) {
            loaded = convert(stored.object);
        } else {
            // The document is moved, not copied, so stored.object must not be used after this.
            loaded = co_await convertOffLoop(std::make_shared<const Json>(std::move(stored.object)));
        }
        publish(ImportedState{std::move(loaded.configs), std::move(loaded.groups)});
    }
    // Set last, so whoever wakes from ready() finds the loaded lists already published.
    loaded_.set(true);
}

// Writes whatever state is current when it is called, so publish() must come first. It succeeds
// only if both the document and, when there is one, the unreadable old text were written.
QCoro::Task<bool> ImportedConfigsController::_persist() {
    auto self = shared_from_this();
    // Both writes reach the store's memory before the first wait, so the subscription store's
    // clean-up reads this document as published.
    std::optional<QCoro::Task<bool>> keeping;
    if (unreadable_) {
        const QString aside = unreadableKeyOf(key(kStorageKey));
        keeping.emplace(_storage->write(aside, *unreadable_));
        // Cleared before any wait, so a second save that starts meanwhile does not set the same
        // text aside again.
        unreadable_.reset();
        appLog(LogLevel::warn,
               QStringLiteral("Stored imported configurations did not read (%1); kept under %2")
                   .arg(unreadableWhy_, aside));
    }
    // The state is turned into JSON right here; changes published during the waits below are not
    // part of this write and need their own.
    auto writing = _storage->writeJson(key(kStorageKey), document(*state()));
    bool ok = true;
    // A failure here does not return early: the main write has already been started and is still
    // awaited.
    if (keeping) ok = co_await std::move(*keeping);
    const bool written = co_await std::move(writing);
    const bool saved = ok && written;
    co_return saved;
}

// Gives an empty outcome when the text holds no entries and nullopt when the save failed. For
// three links that are all known it gives 0 added and 3 duplicates; as soon as one is new, the
// duplicates are left at 0.
QCoro::Task<std::optional<ImportOutcome>> ImportedConfigsController::importDetailed(
    QString text, std::optional<QString> groupId) {
    auto self = shared_from_this();
    co_await ready();
    ParsedImport parsed;
    if (text.size() < kParseOnLoopChars) {
        parsed = parseImport(text);
    } else {
        parsed = co_await parseImportOffLoop(text);
    }
    if (parsed.profiles.empty()) co_return ImportOutcome{};

    // The state is read only now because the parse may have waited. Nothing is awaited between
    // this and publish(), so changes made during the parse are kept.
    ImportPlan plan = planImport(*state(), parsed, groupId.value_or(QString()));
    if (plan.added.empty()) {
        ImportOutcome none;
        none.duplicates = int(parsed.profiles.size());
        co_return none;
    }
    publish(std::move(plan.next));
    if (!co_await _persist()) co_return std::nullopt;

    ImportOutcome outcome;
    outcome.added = int(plan.added.size());
    // Only a single entry without a name of its own is reported by id, so that the caller can tell
    // which one it is.
    if (plan.added.size() == 1 && !plan.lastHasOwnName) {
        outcome.singleId = plan.added.front().id;
        outcome.singleName = plan.lastFallbackName;
    }
    // Comes last because it moves the added entries away, after the count and the single id were
    // read from them.
    outcome.needsCredentials = co_await _needingCredentials(std::move(plan.added));
    co_return outcome;
}

// Returns the links whose profile asks for a login that the credential store cannot supply. Links
// that are not OpenVPN, do not decode or do not parse are passed over and do not fail the import.
// The list is taken by value, so it lives in the coroutine across the waits in the loop.
QCoro::Task<QStringList> ImportedConfigsController::_needingCredentials(std::vector<CustomConfig> configs) {
    auto self = shared_from_this();
    QStringList missing;
    for (const CustomConfig& c : configs) {
        if (!OpenVpnProfile::looksLikeShareUri(c.uri)) continue;
        const std::optional<QString> text = OpenVpnProfile::decodeShareUri(c.uri);
        if (!text) continue;
        std::optional<OpenVpnProfile> profile = OpenVpnProfile::parse(*text);
        if (!profile || !profile->needsAuth()) continue;
        const std::optional<OpenVpnCredentials> found =
            co_await _credentials().resolve(c.uri, std::move(profile));
        if (!found) missing.push_back(c.uri);
    }
    co_return missing;
}

// Names are compared without case and outer white space, so asking for " Work " when "work" exists
// returns the existing group and saves nothing.
QCoro::Task<std::optional<ImportGroup>> ImportedConfigsController::createGroup(QString name) {
    auto self = shared_from_this();
    co_await ready();
    const State now = state();
    const QString wanted = name.trimmed().toLower();
    for (const ImportGroup& g : now->groups)
        if (g.name.trimmed().toLower() == wanted) co_return g;
    const ImportGroup made{newId(), name.trimmed(), QDateTime::currentDateTime()};
    // A new group is put first, before the existing ones.
    std::vector<ImportGroup> groups{made};
    groups.insert(groups.end(), now->groups.begin(), now->groups.end());
    publish(now->copyWith({.groups = std::move(groups)}));
    if (!co_await _persist()) co_return std::nullopt;
    co_return made;
}

// An id that matches nothing changes no entry, yet the list is still published and saved.
QCoro::Task<bool> ImportedConfigsController::rename(QString id, QString remark) {
    auto self = shared_from_this();
    co_await ready();
    std::vector<CustomConfig> configs = state()->configs;
    for (CustomConfig& c : configs)
        if (c.id == id) c.remark = remark;
    publish(state()->copyWith({.configs = std::move(configs)}));
    co_return co_await _persist();
}

// Replaces the link of one entry and takes its OpenVPN credentials along. If another entry already
// has the new link's key, the edited one is removed instead and the result is that of the removal.
QCoro::Task<bool> ImportedConfigsController::updateUri(QString id, QString link) {
    auto self = shared_from_this();
    co_await ready();
    const QString trimmed = link.trimmed();
    const QString newKey = connKey(trimmed);
    const State now = state();
    // The edit would make a duplicate: the edited entry goes, the other stays.
    const bool duplicate = std::any_of(now->configs.begin(), now->configs.end(), [&](const CustomConfig& c) {
        // The entry itself is left out, so saving it with an unchanged link is not seen as a
        // duplicate.
        return c.id != id && connKey(c.uri) == newKey;
    });
    if (duplicate) {
        const bool removed = co_await remove(id);
        co_return removed;
    }

    // Copies from before the edit: the credentials are still filed under the old link, which the
    // list no longer holds after publishing.
    std::vector<CustomConfig> old;
    std::vector<CustomConfig> configs = now->configs;
    for (CustomConfig& c : configs) {
        if (c.id != id) continue;
        old.push_back(c);
        c.uri = trimmed;
    }
    publish(now->copyWith({.configs = std::move(configs)}));
    if (!co_await _persist()) co_return false;
    for (const CustomConfig& c : old) {
        // Carrying over must come before forgetting, or there would be nothing left to carry. Both
        // wait for the save, so after a failed write the old link in storage still has its
        // credentials.
        const bool carried = co_await _carryOvpnCredentials(_credentials(), c.uri, trimmed);
        if (carried) co_await _forgetCredentials(std::vector<CustomConfig>(1, c));
    }
    co_return true;
}

// Credentials are forgotten only once the shorter list is saved. Otherwise a failed write could
// bring the entry back at the next start without its login.
QCoro::Task<bool> ImportedConfigsController::remove(QString id) {
    auto self = shared_from_this();
    co_await ready();
    std::vector<CustomConfig> kept;
    std::vector<CustomConfig> dropped;
    for (const CustomConfig& c : state()->configs) (c.id == id ? dropped : kept).push_back(c);
    publish(state()->copyWith({.configs = std::move(kept)}));
    if (!co_await _persist()) co_return false;
    co_await _forgetCredentials(std::move(dropped));
    co_return true;
}

// An empty list, or one in which no id matches, counts as success and neither publishes nor
// writes.
QCoro::Task<bool> ImportedConfigsController::removeMany(QStringList ids) {
    auto self = shared_from_this();
    co_await ready();
    if (ids.isEmpty()) co_return true;
    const QSet<QString> gone(ids.begin(), ids.end());
    std::vector<CustomConfig> kept;
    std::vector<CustomConfig> dropped;
    for (const CustomConfig& c : state()->configs) (gone.contains(c.id) ? dropped : kept).push_back(c);
    if (dropped.empty()) co_return true;
    publish(state()->copyWith({.configs = std::move(kept)}));
    if (!co_await _persist()) co_return false;
    co_await _forgetCredentials(std::move(dropped));
    co_return true;
}

// Changes the group id only; each entry keeps its place in the overall list. An empty group id
// takes the entries out of their group.
QCoro::Task<bool> ImportedConfigsController::moveManyToGroup(QStringList ids, QString groupId) {
    auto self = shared_from_this();
    co_await ready();
    if (ids.isEmpty()) co_return true;
    const QSet<QString> moving(ids.begin(), ids.end());
    std::vector<CustomConfig> configs = state()->configs;
    bool changed = false;
    for (CustomConfig& c : configs) {
        if (!moving.contains(c.id) || c.groupId == groupId) continue;
        c.groupId = groupId;
        changed = true;
    }
    // If all were in that group already, listeners and storage are left alone.
    if (!changed) co_return true;
    publish(state()->copyWith({.configs = std::move(configs)}));
    co_return co_await _persist();
}

// Both indexes count within the group, not in the whole list. With [a1, b1, a2, a3] the group of
// a1 holds places 0, 2 and 3; moving 2 to 0 orders it a3, a1, a2, and written back to those places
// that gives [a3, b1, a1, a2].
QCoro::Task<bool> ImportedConfigsController::reorderInGroup(QString groupId, int from, int to) {
    auto self = shared_from_this();
    co_await ready();
    const State now = state();
    QSet<QString> groupIds;
    for (const ImportGroup& g : now->groups) groupIds.insert(g.id);
    // The ungrouped ones include those whose group is gone: they show together.
    const auto isMember = [&](const CustomConfig& c) {
        return groupId.isEmpty() ? !groupIds.contains(c.groupId) : c.groupId == groupId;
    };
    std::vector<size_t> places;
    std::vector<CustomConfig> members;
    for (size_t i = 0; i < now->configs.size(); ++i)
        if (isMember(now->configs[i])) {
            places.push_back(i);
            members.push_back(now->configs[i]);
        }
    // A source index out of range is treated as nothing to do; the target needs no check because
    // move() clamps it.
    if (from < 0 || size_t(from) >= members.size()) co_return true;
    move(members, from, to);
    std::vector<CustomConfig> configs = now->configs;
    // Moving keeps the number of members, so each recorded place gets exactly one and entries of
    // other groups stay where they are.
    for (size_t k = 0; k < places.size(); ++k) configs[places[k]] = std::move(members[k]);
    publish(now->copyWith({.configs = std::move(configs)}));
    co_return co_await _persist();
}

QCoro::Task<bool> ImportedConfigsController::renameGroup(QString id, QString name) {
    auto self = shared_from_this();
    co_await ready();
    std::vector<ImportGroup> groups = state()->groups;
    for (ImportGroup& g : groups)
        if (g.id == id) g.name = name.trimmed();
    publish(state()->copyWith({.groups = std::move(groups)}));
    co_return co_await _persist();
}

// The configurations stay and become ungrouped. Both lists go out in one state, so a listener
// never sees an entry that points to the group just removed.
QCoro::Task<bool> ImportedConfigsController::removeGroup(QString id) {
    auto self = shared_from_this();
    co_await ready();
    std::vector<CustomConfig> configs = state()->configs;
    for (CustomConfig& c : configs)
        if (c.groupId == id) c.groupId.clear();
    std::vector<ImportGroup> groups;
    for (const ImportGroup& g : state()->groups)
        if (g.id != id) groups.push_back(g);
    publish(ImportedState{std::move(configs), std::move(groups)});
    co_return co_await _persist();
}

// Unlike removeGroup this takes the members along, so their credentials are cleaned up too, again
// only after the save.
QCoro::Task<bool> ImportedConfigsController::removeGroupWithConfigs(QString id) {
    auto self = shared_from_this();
    co_await ready();
    std::vector<CustomConfig> kept;
    std::vector<CustomConfig> dropped;
    for (const CustomConfig& c : state()->configs) (c.groupId == id ? dropped : kept).push_back(c);
    std::vector<ImportGroup> groups;
    for (const ImportGroup& g : state()->groups)
        if (g.id != id) groups.push_back(g);
    publish(ImportedState{std::move(kept), std::move(groups)});
    if (!co_await _persist()) co_return false;
    co_await _forgetCredentials(std::move(dropped));
    co_return true;
}

// Follows the index rules of move(): the target counts without the moved group, and a source out
// of range changes nothing.
QCoro::Task<bool> ImportedConfigsController::reorderGroups(int from, int to) {
    auto self = shared_from_this();
    co_await ready();
    std::vector<ImportGroup> groups = state()->groups;
    if (from < 0 || size_t(from) >= groups.size()) co_return true;
    move(groups, from, to);
    publish(state()->copyWith({.groups = std::move(groups)}));
    co_return co_await _persist();
}

// Deletes the credentials of dropped links unless something still uses the same connection key.
// Callers must have published the state without those links first, or they would count as still in
// use here.
QCoro::Task<void> ImportedConfigsController::_forgetCredentials(std::vector<CustomConfig> dropped) {
    auto self = shared_from_this();
    QStringList candidates;
    QSet<QString> seen;
    // Only OpenVPN links are looked at, each once. When there are none, the subscriptions need not
    // be read at all.
    for (const CustomConfig& c : dropped)
        if (OpenVpnProfile::looksLikeShareUri(c.uri) && !seen.contains(c.uri)) {
            seen.insert(c.uri);
            candidates.push_back(c.uri);
        }
    if (candidates.isEmpty()) co_return;

    const StoredDocument subs = co_await readStoredDocument(*_storage, key(kSubscriptionsKey));
    // A document that is there but does not read may still hold the links: delete nothing.
    if (subs.unreadable()) co_return;
    // Kept keys are taken after the wait, so that a link published meanwhile counts.
    QSet<QString> kept;
    for (const CustomConfig& c : state()->configs)
        if (OpenVpnProfile::looksLikeShareUri(c.uri)) kept.insert(connKey(c.uri));
    // With no subscriptions stored this is skipped, and only the imported configurations decide
    // what is kept.
    if (subs.readable())
        for (const Json& item : subs.object.at("items")) {
            if (!item.is_object()) continue;
            const auto uris = item.find("configUris");
            if (uris == item.end() || !uris->is_array()) continue;
            for (const Json& u : *uris) {
                const QString link = asString(u);
                if (OpenVpnProfile::looksLikeShareUri(link)) kept.insert(connKey(link));
            }
        }
    OpenVpnCredentialStore& creds = _credentials();
    // Compared by key, so a link that is still present in another spelling with the same key keeps
    // its credentials.
    for (const QString& link : candidates)
        if (!kept.contains(connKey(link))) co_await creds.remove(link);
}

}  // namespace harlix
