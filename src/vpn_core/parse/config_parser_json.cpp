// JSON documents: Xray and sing-box outbounds, whole client configurations, detour chains.
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/config_parser_bounds.h"
#include "vpn_core/parse/config_parser_links.h"
#include "vpn_core/parse/json_reading.h"

#include "platform/debug_console.h"

#include <QHash>
#include <QSet>

namespace harlix {

using namespace jsonread;

namespace {

// The comparison is exact, so callers that accept any case lowercase the text first.
bool isOneOf(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text == QLatin1String(w)) return true;
    return false;
}

// The engine runs as root: an outbound that could make it start a program or read a local
// file is not taken over. Go's JSON decoding matches member names in any case.
std::optional<QString> unsafeOutboundMember(const Json& outbound) {
    if (textAt(&outbound, "type").value_or(QString()).trimmed().toLower() == QLatin1String("tor"))
        return QStringLiteral("type tor");
    // Walks nested objects and arrays with a list of its own instead of recursion. The pointers
    // lead into the outbound, which must stay unchanged meanwhile.
    std::vector<const Json*> pending{&outbound};
    while (!pending.empty()) {
        const Json* v = pending.back();
        pending.pop_back();
        if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it) {
                const QString key = QString::fromStdString(it.key()).toLower();
                // Keys are compared in lower case, so "Certificate_Path" matches the suffix. A
                // plain "path" does not, as the underscore is part of the test.
                if (isOneOf(key, {"executable_path", "extra_args", "data_directory", "torrc"}) ||
                    key.endsWith(QLatin1String("_path")))
                    return key;
                pending.push_back(&it.value());
            }
        } else if (v->is_array()) {
            for (const Json& e : *v) pending.push_back(&e);
        }
    }
    return std::nullopt;
}

// Logs the member's name but not its value.
bool refusedOutbound(const Json& outbound) {
    const std::optional<QString> why = unsafeOutboundMember(outbound);
    if (!why) return false;
    dbg::print(dbg::vpn, QStringLiteral("refused imported outbound: ") + *why +
                             QStringLiteral(" could start a program or read a local file"));
    return true;
}

// Keeps the outbound as it is in rawOutbound and reads just what is needed for display. A missing
// port or one below 1 becomes 443; the name is the tag, else the server, else "imported".
std::optional<ProxyProfile> singBoxOutbound(const Json& o, const QString& raw) {
    if (refusedOutbound(o)) return std::nullopt;
    ProxyProfile p;
    p.type = ProxyType::raw;
    p.server = textAt(&o, "server").value_or(QString());
    const std::optional<qint64> port = intAt(&o, "server_port");
    p.port = port && *port >= 1 ? *port : 443;
    const QString tag = textAt(&o, "tag").value_or(QString());
    p.tag = !tag.isEmpty() ? tag : !p.server.isEmpty() ? p.server : QStringLiteral("imported");
    p.rawOutbound = o;
    p.raw = raw;
    p.hasName = true;
    return p;
}

ProxyProfile::Changes fragmentOn() {
    ProxyProfile::Changes c;
    c.tlsFragment = true;
    return c;
}

ProxyProfile::Changes renamed(const QString& tag) {
    ProxyProfile::Changes c;
    c.tag = tag;
    return c;
}

ProxyProfile::Changes withRaw(const QString& raw) {
    ProxyProfile::Changes c;
    c.raw = raw;
    return c;
}

bool hasMember(const Json& o, const char* key) { return member(&o, key) != nullptr; }

// Tags that some outbound names as its detour: hops of a chain, never its entry.
QSet<QString> detourTargets(const std::vector<Json>& candidates) {
    // References that are not strings are ignored.
    QSet<QString> out;
    for (const Json& c : candidates)
        if (const Json* d = member(&c, "detour"); d && d->is_string())
            out.insert(QString::fromStdString(d->get<std::string>()));
    return out;
}

// Neither a detour target nor one of the engine's own kinds (direct, block, DNS, groups).
bool mayBeEntry(const Json& c, const QSet<QString>& detourTargets) {
    // A "type" member marks the sing-box style, anything else is judged as Xray by "protocol".
    // Without either, the outbound cannot be an entry. Groups have to be kept out here because
    // they have an "outbounds" list of their own, which _fromJsonObject would look at first.
    if (hasMember(c, "type")) {
        const OptText tag = textAt(&c, "tag");
        if (tag && detourTargets.contains(*tag)) return false;
        return !isOneOf(textAt(&c, "type").value_or(QString()),
                        {"direct", "block", "dns", "selector", "urltest"});
    }
    const OptText protocol = textAt(&c, "protocol");
    return protocol && !isOneOf(protocol->toLower(), {"freedom", "blackhole", "dns", "loopback"});
}

// The entry's profile rebuilt over its chain: the entry outbound with its support hops, the server
// of the first hop that names one when the entry names none.
ProxyProfile throughChain(const ProxyProfile& entry, std::pair<Json, std::vector<Json>> chain) {
    ProxyProfile rebuilt;
    rebuilt.type = entry.type;
    rebuilt.tag = entry.tag;
    rebuilt.raw = entry.raw;
    rebuilt.hasName = true;
    rebuilt.server = entry.server;
    rebuilt.port = entry.port;
    // An entry may leave the server to its detour. If it names none and the first hop with a
    // server has "h" and port 8443, the profile shows h with 8443; if that hop has no port, the
    // entry's port stays.
    if (rebuilt.server.isEmpty()) {
        for (const Json& hop : chain.second) {
            const QString server = textAt(&hop, "server").value_or(QString());
            if (server.isEmpty()) continue;
            rebuilt.server = server;
            rebuilt.port = intAt(&hop, "server_port").value_or(rebuilt.port);
            break;
        }
    }
    // The chain is moved out last, since the loop above still reads its hops.
    rebuilt.rawOutbound = std::move(chain.first);
    rebuilt.supportOutbounds = std::move(chain.second);
    return rebuilt;
}

}  // namespace

// The size is checked before parsing. The trimmed text is parsed, but the profile keeps the text
// as it was given.
std::optional<ProxyProfile> ConfigParser::parseJson(const QString& text) {
    if (text.size() > parse_bounds::kMaxBody) return std::nullopt;
    try {
        const std::optional<Json> doc = links::parseShallowJson(_trim(text));
        if (!doc || !doc->is_object()) return std::nullopt;
        return _fromJsonObject(*doc, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each element gets its own dump as raw text, so a profile from the list does not carry its
// neighbours. Elements that fail or throw are skipped and the rest are kept.
std::vector<ProxyProfile> ConfigParser::_tryParseJsonList(const QString& text) {
    std::vector<ProxyProfile> out;
    const std::optional<Json> doc = links::parseShallowJson(_trim(text));
    if (!doc || !doc->is_array()) return out;
    for (const Json& element : *doc) {
        if (!element.is_object()) continue;
        try {
            if (std::optional<ProxyProfile> p = _fromJsonObject(element, dumpJson(element)))
                out.push_back(std::move(*p));
        } catch (const std::exception&) {
        }
    }
    return out;
}

// The order of the tests matters: a whole configuration is recognised by its "outbounds" array
// before the single outbound forms are tried. For a configuration the call comes back here through
// _entryOutbound, once for each candidate tried.
std::optional<ProxyProfile> ConfigParser::_fromJsonObject(const Json& o, const QString& raw) {
    if (const Json* outbounds = member(&o, "outbounds"); outbounds && outbounds->is_array())
        return _fromOutbounds(*outbounds, textAt(&o, "remarks").value_or(QString()), raw);
    if (const Json* protocol = member(&o, "protocol"); protocol && protocol->is_string()) {
        if (const Json* settings = member(&o, "settings"); settings && settings->is_object())
            return _v2rayOutbound(o, raw);
    }
    if (const Json* type = member(&o, "type"); type && type->is_string()) return singBoxOutbound(o, raw);
    return std::nullopt;
}

// Reduces a configuration to one profile: picks the entry, attaches its detour chain, notes TLS
// fragmentation, then settles name and raw text. The entry's outbound is a pointer into
// candidates, so that vector must not change while it is in use.
std::optional<ProxyProfile> ConfigParser::_fromOutbounds(const Json& outbounds, const QString& docName,
                                                         const QString& raw) {
    std::vector<Json> candidates;
    for (const Json& e : outbounds)
        if (e.is_object()) candidates.push_back(e);
    std::optional<EntryOutbound> entry = _entryOutbound(candidates);
    if (!entry) return std::nullopt;
    ProxyProfile& profile = entry->profile;
    const Json& outbound = *entry->outbound;

    const bool singBoxStyle = hasMember(outbound, "type");
    bool chained = false;
    if (singBoxStyle && profile.type == ProxyType::raw) {
        if (const Json* d = member(&outbound, "detour"); d && d->is_string()) {
            if (auto chain = _detourChain(outbound, candidates)) {
                // The entry was checked when its profile was built, the hops were not. One refused
                // hop drops the whole result, because leaving it out would change the route.
                for (const Json& hop : chain->second)
                    if (refusedOutbound(hop)) return std::nullopt;
                profile = throughChain(profile, std::move(*chain));
                chained = true;
            }
        }
    }
    // Xray puts fragmentation into a separate outbound that the entry dials through. That outbound
    // is not carried over, so its effect is kept as a flag.
    if (hasMember(outbound, "protocol") && _xrayFragmentDialer(outbound, candidates))
        profile = profile.copyWith(fragmentOn());
    // The document's "remarks" wins over the tag of the outbound.
    if (!docName.isEmpty()) profile = profile.copyWith(renamed(docName));
    // So far raw is the dump of the entry alone. An Xray or chained profile depends on other
    // outbounds too, so it gets the text of the whole document; a lone sing-box outbound keeps its
    // own dump.
    if (!singBoxStyle || chained) profile = profile.copyWith(withRaw(raw));
    // profile is a reference into entry, so without the move the return would copy it.
    return std::move(profile);
}

// Takes the first candidate, in document order, that may be an entry and can be read. One that
// throws counts as unreadable and the search goes on. The returned pointer is valid as long as
// candidates is.
std::optional<ConfigParser::EntryOutbound> ConfigParser::_entryOutbound(const std::vector<Json>& candidates) {
    const QSet<QString> targets = detourTargets(candidates);
    for (const Json& c : candidates) {
        if (!mayBeEntry(c, targets)) continue;
        std::optional<ProxyProfile> profile;
        try {
            profile = _fromJsonObject(c, dumpJson(c));
        } catch (const std::exception&) {
            profile.reset();
        }
        if (profile) return EntryOutbound{&c, std::move(*profile)};
    }
    return std::nullopt;
}

// Returns a copy of the entry and copies of its hops under new tags. If a names b and b names c,
// then a gets detour "_d0", b becomes "_d0" with detour "_d1", and c becomes "_d1". The candidates
// are not changed.
std::optional<std::pair<Json, std::vector<Json>>> ConfigParser::_detourChain(
    const Json& entry, const std::vector<Json>& candidates) {
    // For duplicate tags the last outbound wins, since insert replaces the earlier value.
    QHash<QString, const Json*> byTag;
    for (const Json& c : candidates)
        if (const Json* t = member(&c, "tag"); t && t->is_string())
            byTag.insert(QString::fromStdString(t->get<std::string>()), &c);

    QHash<QString, QString> newTags;
    std::vector<Json> support;

    // Each outbound names at most one detour, so the chain is a path: walk it instead of
    // recursing, and stop at the first hop that already has its new tag (a cycle).
    Json head = entry;
    Json* current = &head;
    while (true) {
        const Json* d = member(current, "detour");
        if (!d || !d->is_string() || d->get<std::string>().empty()) break;
        const QString detour = QString::fromStdString(d->get<std::string>());
        const Json* target = byTag.value(detour, nullptr);
        // A detour to an unknown tag gives up the whole chain, not just this hop.
        if (!target) return std::nullopt;
        // A direct outbound with nothing beyond type and tag adds nothing to the route, so the
        // reference is removed instead of adding a hop. With further members it may carry dial
        // options and is kept.
        if (textAt(target, "type") == QStringLiteral("direct") && target->size() <= 2) {
            current->erase("detour");
            break;
        }
        // Closes a cycle onto the renamed hop: with a to b, b to c and c back to b, c gets detour
        // "_d0" and the walk ends.
        if (const auto known = newTags.constFind(detour); known != newTags.constEnd()) {
            (*current)["detour"] = toStd(*known);
            break;
        }
        // The number is taken before the insert, so the first hop is "_d0" and later ones count up
        // without gaps.
        const QString tag = QStringLiteral("_d") + QString::number(newTags.size());
        newTags.insert(detour, tag);
        (*current)["detour"] = toStd(tag);
        support.push_back(*target);  // may move earlier hops; current is not used again
        current = &support.back();
        (*current)["tag"] = toStd(tag);
    }
    return std::make_pair(std::move(head), std::move(support));
}

// Follows streamSettings.sockopt.dialerProxy to the outbound with that tag and reports whether it
// is a freedom outbound with a "fragment" object. A missing step on the way means no.
bool ConfigParser::_xrayFragmentDialer(const Json& entry, const std::vector<Json>& candidates) {
    const Json* stream = objectAt(&entry, "streamSettings");
    const Json* sockopt = objectAt(stream, "sockopt");
    const Json* dialer = member(sockopt, "dialerProxy");
    if (!dialer || !dialer->is_string() || dialer->get<std::string>().empty()) return false;
    const QString name = QString::fromStdString(dialer->get<std::string>());
    for (const Json& c : candidates) {
        if (textAt(&c, "tag") != name) continue;
        const Json* settings = objectAt(&c, "settings");
        const Json* protocol = member(&c, "protocol");
        // A match by tag alone does not end the search; a later outbound with the same tag can
        // still qualify.
        if (!protocol || !protocol->is_string() || protocol->get<std::string>() != "freedom") continue;
        if (const Json* fragment = member(settings, "fragment"); fragment && fragment->is_object())
            return true;
    }
    return false;
}

}  // namespace harlix
