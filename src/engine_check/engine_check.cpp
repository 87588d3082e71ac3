/*
 * Checks a JSON configuration against the loaded schema and returns problems and warnings, each
 * with the path of the value. A Checker walks the document recursively: checkValue picks the shape
 * alternative for a value, checkAlt enters lists, maps and structs, and checkStruct applies the
 * struct's decode mode and comes back to checkValue for its fields. Strictness and depth travel
 * down as arguments, while findings collect in one shared report that a failed attempt cuts back.
 * Duplicate tags are looked for in a second pass after the walk. The two name lookups at the end
 * read the same schema without checking anything.
 */
#include "engine_check/engine_check.h"

#include "engine_check/close_match.h"
#include "engine_check/engine_schema.h"
#include "engine_check/go_fold.h"

#include <algorithm>
#include <utility>

namespace harlix::engine_check {

namespace {

using json = nlohmann::json;
using K = ShapeAlt::Kind;

// A view of some of an object's members, in the object's order: the engine often decodes one
// object in parts (the members of a base struct first, the rest into the struct a type selects).
using Members = std::vector<std::pair<const std::string*, const json*>>;

// Holds pointers into the object, so the object must outlive the view and stay unchanged while it
// is used.
Members membersOf(const json& object) {
    Members out;
    for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(&it.key(), &it.value());
    return out;
}

// Returns nullptr for an absent member, but a valid pointer for a member whose value is null.
// Callers that treat both alike have to test for null themselves.
const json* member(const Members& members, const std::string& name) {
    for (const auto& [key, value] : members)
        if (*key == name) return value;
    return nullptr;
}

enum class Kind { string, boolean, integer, number, array, object, null };

Kind kindOf(const json& v) {
    if (v.is_boolean()) return Kind::boolean;
    // Goes by how the number was written: 1 is an integer, 1.0 is a float and will not satisfy an
    // integer shape.
    if (v.is_number_integer()) return Kind::integer;
    if (v.is_number_float()) return Kind::number;
    if (v.is_string()) return Kind::string;
    if (v.is_array()) return Kind::array;
    if (v.is_object()) return Kind::object;
    return Kind::null;
}

const char* kindWord(Kind k) {
    switch (k) {
        case Kind::string:
            return "string";
        case Kind::boolean:
            return "bool";
        case Kind::integer:
            return "integer";
        case Kind::number:
            return "number";
        case Kind::array:
            return "array";
        case Kind::object:
            return "object";
        case Kind::null:
            break;
    }
    return "null";
}

// Declared ahead because the two functions call each other: a listable alternative asks about its
// inner shape.
bool shapeAccepts(const Shape& shape, Kind kind);

bool altAccepts(const ShapeAlt& alt, Kind kind) {
    switch (alt.kind) {
        case K::any:
            return true;
        case K::string:
            return kind == Kind::string;
        case K::boolean:
            return kind == Kind::boolean;
        case K::integer:
            return kind == Kind::integer;
        case K::number:
            // A number shape takes integers too, but an integer shape does not take floats.
            return kind == Kind::integer || kind == Kind::number;
        case K::object:
        case K::map:
        case K::typedmap:
        case K::structure:
            return kind == Kind::object;
        case K::list:
            return kind == Kind::array;
        case K::listable:
            // Looks at the outer type alone. An array passes here whatever it contains; its
            // elements are tested later in checkAlt.
            return kind == Kind::array || shapeAccepts(*alt.inner, kind);
    }
    return false;
}

bool shapeAccepts(const Shape& shape, Kind kind) {
    // A shape without alternatives accepts nothing.
    return std::any_of(shape.alts.begin(), shape.alts.end(),
                       [&](const ShapeAlt& a) { return altAccepts(a, kind); });
}

std::string describe(const Shape& shape) {
    std::vector<std::string> words;
    for (const ShapeAlt& alt : shape.alts) {
        std::string word;
        switch (alt.kind) {
            case K::string:
                word = "string";
                break;
            case K::boolean:
                word = "bool";
                break;
            case K::integer:
                word = "integer";
                break;
            case K::number:
                word = "number";
                break;
            case K::any:
                word = "any";
                break;
            case K::object:
                word = "object";
                break;
            case K::list:
                word = "array of " + describe(*alt.inner);
                break;
            case K::listable:
                // A listable of strings reads "string or array of string".
                word = describe(*alt.inner) + " or array of " + describe(*alt.inner);
                break;
            case K::map:
            case K::typedmap:
                word = "object of " + describe(*alt.inner);
                break;
            case K::structure:
                word = "object (" + alt.name + ")";
                break;
        }
        // Different alternatives can give the same words, as a map and a typedmap of strings both
        // do; each phrase is listed once.
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " or ") + w;
    return out;
}

// A value as JSON text with only ASCII in it, as in the messages of the engine's own tools.
std::string asJson(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

// A dash may follow but not lead: "a-b" is plain, while "-a", "1a" and the empty key are not.
bool plainName(const std::string& key) {
    auto start = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    };
    if (key.empty() || !start(key[0])) return false;
    return std::all_of(key.begin() + 1, key.end(),
                       [&](char c) { return start(c) || (c >= '0' && c <= '9') || c == '-'; });
}

std::string joinPath(const std::string& path, const std::string& key) {
    if (plainName(key)) return path.empty() ? key : path + "." + key;
    // Quoting keeps a dot inside a key apart from a path separator: the key "a.b" under "dns"
    // becomes dns["a.b"].
    return path + "[" + asJson(key) + "]";
}

std::string joinPath(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

std::string tableLabel(const std::string& table) {
    static const std::pair<const char*, const char*> labels[] = {
        {"outbound", "outbound type"},
        {"inbound", "inbound type"},
        {"endpoint", "endpoint type"},
        {"service", "service type"},
        {"dns_server", "DNS server type"},
        {"transport", "V2Ray transport type"},
        {"rule_action", "rule action"},
        {"dns_rule_action", "DNS rule action"},
        {"rule_set", "rule-set type"},
        {"rule", "rule type"},
        {"dns_rule", "DNS rule type"},
        {"headless_rule", "headless rule type"},
        {"hysteria2_masquerade", "masquerade type"},
        {"acme_dns01_provider", "DNS-01 provider"},
        {"rule_set_source_version", "rule-set version"},
    };
    for (const auto& [name, label] : labels)
        if (table == name) return label;
    // A table without a label here still gets a readable message from its own name.
    return table + " value";
}

std::string depthMessage() {
    return "nested deeper than " + std::to_string(kMaxDepth) + " levels; not checked further";
}

class Checker {
public:
    explicit Checker(const Schema& schema) : s_(schema) {}

    Report run(const json& doc) {
        if (!doc.is_object()) {
            problem("", "wrong type: expected object (" + s_.root + "), got " + kindWord(kindOf(doc)));
            // Moving the report out empties the checker, so each Checker serves a single run.
            return std::move(report_);
        }
        // The root is decoded strictly and counts as level 1. The lookup result is dereferenced
        // untested, so the schema must contain its own root struct.
        checkStruct(membersOf(doc), *s_.structNamed(s_.root), "", true, "", {}, 1);
        checkDuplicateTags(doc);
        return std::move(report_);
    }

private:
    void problem(const std::string& path, std::string message) {
        report_.problems.push_back({path.empty() ? "(root)" : path, std::move(message)});
    }
    void warn(const std::string& path, std::string message) {
        report_.warnings.push_back({path.empty() ? "(root)" : path, std::move(message)});
    }

    std::string deprecationText(const std::string& id) const {
        auto it = s_.deprecations.find(id);
        // An id without an entry is shown as it stands, so the warning still names something.
        if (it == s_.deprecations.end()) return id;
        std::string out =
            it->second.description + " is deprecated in sing-box " + it->second.deprecatedVersion;
        if (!it->second.scheduledVersion.empty())
            out += " and scheduled for removal in " + it->second.scheduledVersion;
        return out;
    }

    // `strict` never decides whether something is reported. It is handed down to unknownKey, which
    // adds a note for leniently decoded objects.
    void checkValue(const json& value, const Shape& shape, const std::string& path, bool strict, int depth) {
        if (value.is_null()) return;  // the engine's decoder takes null as "not set" for every field
        const Kind kind = kindOf(value);
        // the most specific alternative that takes the value: anything before "object", "any" last
        const ShapeAlt* chosen = nullptr;
        auto rank = [](const ShapeAlt& a) { return a.kind == K::any ? 2 : a.kind == K::object ? 1 : 0; };
        // On equal rank the first alternative listed wins, as the comparison is strict. For a
        // string value, a shape of "any" and then "string" picks "string", whose rank 0 beats 2.
        for (const ShapeAlt& alt : shape.alts)
            if (altAccepts(alt, kind) && (chosen == nullptr || rank(alt) < rank(*chosen))) chosen = &alt;
        if (chosen == nullptr) {
            problem(path, "wrong type: expected " + describe(shape) + ", got " + kindWord(kind));
            return;
        }
        checkAlt(value, *chosen, path, strict, depth);
    }

    void checkAlt(const json& value, const ShapeAlt& alt, const std::string& path, bool strict, int depth) {
        // These kinds have nothing inside to check, so they return before the depth test and never
        // cause a depth message.
        switch (alt.kind) {
            case K::string:
            case K::boolean:
            case K::integer:
            case K::number:
            case K::any:
            case K::object:
                return;
            default:
                break;
        }
        // Bounds the recursion on deeply nested input. A scalar under a listable shape still
        // passes, since it leads no deeper.
        if (depth > kMaxDepth && value.is_structured()) {
            problem(path, depthMessage());
            return;
        }
        switch (alt.kind) {
            case K::list:
                for (std::size_t i = 0; i < value.size(); ++i)
                    checkValue(value[i], *alt.inner, joinPath(path, i), strict, depth + 1);
                return;
            case K::listable:
                // the engine tries one T first, then [T]; both decoded strictly
                if (value.is_array()) {
                    // The inner shape may itself take an array, so the whole value is tried first
                    // and kept if it adds no problem. With a list of strings inside, ["a"] fits as
                    // one value. [["a"],["b"]] fails that attempt because element 0 is no string,
                    // and then passes element by element.
                    if (shapeAccepts(*alt.inner, Kind::array)) {
                        const std::size_t problems = report_.problems.size();
                        const std::size_t warnings = report_.warnings.size();
                        checkValue(value, *alt.inner, path, true, depth);
                        if (report_.problems.size() == problems) return;  // taken as one T
                        // Drops what the failed attempt recorded. Warnings go too, or the second
                        // pass could report the same ones twice.
                        report_.problems.resize(problems);
                        report_.warnings.resize(warnings);
                    }
                    for (std::size_t i = 0; i < value.size(); ++i)
                        checkValue(value[i], *alt.inner, joinPath(path, i), true, depth + 1);
                } else {
                    // A single value keeps its path and depth, because the document has no extra
                    // array level here.
                    checkValue(value, *alt.inner, path, true, depth);
                }
                return;
            case K::map:
            case K::typedmap:
                // a typed map's values get a fresh decoder, which ignores unknown members
                for (auto it = value.begin(); it != value.end(); ++it)
                    checkValue(it.value(), *alt.inner, joinPath(path, it.key()), alt.kind == K::map && strict,
                               depth + 1);
                return;
            case K::structure:
                checkStruct(membersOf(value), *alt.target, path, strict, "", {}, depth);
                return;
            default:
                return;
        }
    }

    // label: how messages name the object (the struct's name when empty); extraKeys: members an
    // enclosing decoder already took, offered in hints.
    void checkStruct(const Members& obj, const Struct& st, const std::string& path, bool strict,
                     const std::string& label, const std::vector<std::string>& extraKeys, int depth) {
        // The label affects messages alone; fields are always looked up in `st`.
        const std::string& name = label.empty() ? st.name : label;
        switch (st.decode) {
            // Plain structs inherit the caller's strictness; the next two modes override it for
            // their own members and what lies below them.
            case Decode::plain:
                checkFields(obj, st, path, strict, name, extraKeys, depth);
                return;
            case Decode::strict:
                checkFields(obj, st, path, true, name, extraKeys, depth);
                return;
            case Decode::lenient:
                checkFields(obj, st, path, false, name, extraKeys, depth);
                return;
            case Decode::excluded: {
                // A key that the base's field() does not find goes to the rest and is checked
                // there.
                auto [basePart, rest] = split(obj, *st.base);
                // the base is decoded with the plain, lenient decoder, the rest strictly
                checkFields(basePart, *st.base, path, false, name, {}, depth);
                // Searches the full member list, not one of the halves, so the warning appears
                // whichever part took the key.
                for (const auto& [key, id] : st.deprecatedKeys)
                    if (member(obj, key) != nullptr) warn(joinPath(path, key), deprecationText(id));
                const std::vector<std::string> taken = with(extraKeys, *st.base);
                // A single struct alternative can be checked on the member view directly, which
                // copies nothing and lets the base's names appear in hints.
                if (st.rest->alts.size() == 1 && st.rest->alts[0].kind == K::structure) {
                    checkStruct(rest, *st.rest->alts[0].target, path, true, st.name, taken, depth);
                } else {
                    // Other shapes go through checkValue, which needs a real JSON object, so the
                    // remaining members are copied into a temporary one.
                    json restObject = json::object();
                    for (const auto& [key, value] : rest) restObject[*key] = *value;
                    checkValue(restObject, *st.rest, path, true, depth);
                }
                return;
            }
            case Decode::dispatch:
                checkDispatch(obj, st, path, extraKeys, label, depth);
                return;
        }
    }

    static std::pair<Members, Members> split(const Members& obj, const Struct& base) {
        Members basePart, rest;
        for (const auto& m : obj) (base.field(*m.first) != nullptr ? basePart : rest).push_back(m);
        return {std::move(basePart), std::move(rest)};
    }

    static std::vector<std::string> with(const std::vector<std::string>& keys, const Struct& base) {
        std::vector<std::string> out = keys;
        for (const Field& f : base.fields) out.push_back(f.name);
        return out;
    }

    // Checks the shared base members, reads the discriminator, finds its variant and hands the
    // remaining members to that struct. The lookup tries the listed cases, then the rejected
    // values, then a registry or a default struct. `outer` carries the label of an enclosing
    // dispatch, so that messages name the whole chain.
    void checkDispatch(const Members& obj, const Struct& st, const std::string& path,
                       const std::vector<std::string>& extraKeys, const std::string& outer, int depth) {
        const Struct& base = *st.base;
        auto [basePart, rest] = split(obj, base);
        const std::string dpath = joinPath(path, st.discriminator);
        // Marks where this call's findings start, so that the test below sees just those from the
        // base members.
        const std::size_t before = report_.problems.size();
        checkFields(basePart, base, path, false, st.name, {}, depth);
        if (member(basePart, st.discriminator) != nullptr &&
            std::any_of(report_.problems.begin() + static_cast<std::ptrdiff_t>(before),
                        report_.problems.end(), [&](const Problem& p) { return p.path == dpath; }))
            return;  // the discriminator has the wrong JSON type: nothing more to say

        const json* raw = member(obj, st.discriminator);
        // Null counts as not set, as it does in checkValue.
        if (raw != nullptr && raw->is_null()) raw = nullptr;
        std::string key;
        std::string shown;
        if (raw == nullptr) {
            // An absent discriminator is looked up as its type's zero value, so the schema can
            // give it a case under "0" or the empty string.
            key = st.integerDiscriminator ? "0" : "";
            shown = st.integerDiscriminator ? "0" : "\"\"";
        } else if (raw->is_string()) {
            key = raw->get<std::string>();
            shown = asJson(*raw);
        } else {
            // Cases are keyed by text, so the number 2 is looked up as "2".
            key = raw->dump();
            shown = asJson(*raw);
        }

        std::string label = tableLabel(st.table);
        std::optional<std::string> variant;
        // Kept apart from `variant`, because a known value may select no struct at all.
        bool found = false;
        // The order matters: a listed case wins over a rejection, and a rejection is final even if
        // the registry knows the name.
        if (auto c = st.cases.find(key); c != st.cases.end()) {
            variant = c->second;
            found = true;
        } else if (auto r = st.rejected.find(key); r != st.rejected.end()) {
            problem(raw != nullptr ? dpath : path,
                    label + " " + shown + " is rejected by sing-box: " + r->second);
            return;
        } else if (st.defaultRegistry) {
            // A stub is reported as a problem but still counts as found, so its members are
            // checked as well.
            if (auto reg = s_.registries.find(*st.defaultRegistry); reg != s_.registries.end()) {
                if (auto t = reg->second.find(key); t != reg->second.end()) {
                    variant = t->second;
                    found = true;
                    if (auto u = s_.unavailable.find(*st.defaultRegistry); u != s_.unavailable.end())
                        if (auto why = u->second.find(key); why != u->second.end())
                            problem(dpath, label + " " + shown +
                                               " is only registered as a stub that refuses to start: " +
                                               why->second);
                }
            }
            // Changed after the stub message, so that one uses the struct's own table while later
            // messages name the registry's.
            label = tableLabel(*st.defaultRegistry);
        } else if (st.defaultStruct) {
            // Reached just when the struct has no default registry; a value without a case of its
            // own is then checked against this struct and not reported as unknown.
            variant = st.defaultStruct;
            found = true;
        }
        if (!found) {
            unknownValue(st, raw != nullptr, key, shown, label, path, dpath);
            return;
        }
        // With no discriminator in the document there is no member to point at, so the warning
        // goes to the object itself.
        if (auto dep = st.deprecatedCases.find(key); dep != st.deprecatedCases.end())
            warn(raw != nullptr ? dpath : path, deprecationText(dep->second));
        // For the rule_action table this reads 'rule action "route"' when given and "rule action
        // (default)" when absent. A nested dispatch puts the outer label in front.
        std::string vlabel = raw != nullptr ? label + " " + shown : label + " (default)";
        if (!outer.empty()) vlabel = outer + ", " + vlabel;
        const std::vector<std::string> taken = with(extraKeys, base);
        if (!variant) {
            // a value that takes no members of its own ("hijack-dns")
            for (const auto& [k, v] : rest) unknownKey(joinPath(path, *k), *k, taken, vlabel, true);
            return;
        }
        // The depth stays the same, because the variant's members sit in the same JSON object as
        // the base's.
        checkStruct(rest, *s_.structNamed(*variant), path, true, vlabel, taken, depth);
    }

    void unknownValue(const Struct& st, bool given, const std::string& key, const std::string& shown,
                      const std::string& label, const std::string& path, const std::string& dpath) {
        std::vector<std::string> known;
        for (const auto& [value, target] : st.cases) known.push_back(value);
        if (st.defaultRegistry)
            if (auto reg = s_.registries.find(*st.defaultRegistry); reg != s_.registries.end())
                for (const auto& [value, target] : reg->second) known.push_back(value);
        // Sorting comes first because unique() removes neighbours alone, and a value can be both a
        // case and a registry entry.
        std::sort(known.begin(), known.end());
        known.erase(std::unique(known.begin(), known.end()), known.end());
        // The empty string stands for an absent value, so it is no use in a list of choices or as
        // a hint.
        known.erase(std::remove(known.begin(), known.end(), std::string()), known.end());
        if (!given) {
            std::string list;
            for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
            problem(path, "missing \"" + st.discriminator + "\" (" + label + "; one of: " + list + ")");
            return;
        }
        std::string message = "unknown " + label + " " + shown;
        // Values get a looser cutoff than member names. "tga" against "tag" matches two
        // characters, 2 * 2 / 6 = 0.67, which is enough for a hint here but not at the 0.75 used
        // for keys.
        if (auto hint = closeMatch(key, known, 0.6)) message += " (did you mean \"" + *hint + "\"?)";
        problem(dpath, message);
    }

    void checkFields(const Members& obj, const Struct& st, const std::string& path, bool strict,
                     const std::string& label, const std::vector<std::string>& extraKeys, int depth) {
        // Unknown members are reported and skipped, so one misspelled key does not hide findings
        // in its neighbours.
        for (const auto& [key, value] : obj) {
            const std::string kpath = joinPath(path, *key);
            const Field* field = st.field(*key);
            if (field == nullptr) {
                // Tried just after the exact lookup fails. From here on `field` carries the
                // schema's spelling, while kpath keeps the one in the document.
                if (auto f = st.byFolded.find(goFoldName(*key)); f != st.byFolded.end()) {
                    field = &st.fields[f->second];
                    // Fields listed as untagged are accepted in another case without a warning.
                    if (std::find(st.untagged.begin(), st.untagged.end(), field->name) == st.untagged.end())
                        warn(kpath, "key matches \"" + field->name +
                                        "\" only case-insensitively (Go accepts it; write \"" + field->name +
                                        "\")");
                }
            }
            if (field == nullptr) {
                // Starts with the names an enclosing decoder took, so a misspelled shared member
                // still gets its hint while a variant is being checked.
                std::vector<std::string> allowed = extraKeys;
                for (const Field& f : st.fields) allowed.push_back(f.name);
                unknownKey(kpath, *key, allowed, label, strict);
                continue;
            }
            // Looked up by the schema's name, so a key in different case gets the deprecation
            // warning too.
            if (auto d = st.deprecated.find(field->name); d != st.deprecated.end())
                warn(kpath, "deprecated field (sing-box source: Deprecated: " + d->second + ")");
            checkValue(*value, *field->shape, kpath, strict, depth + 1);
        }
    }

    void unknownKey(const std::string& kpath, const std::string& key, const std::vector<std::string>& allowed,
                    const std::string& label, bool strict) {
        std::string message = "unknown key \"" + key + "\" in " + label;
        if (auto hint = closeMatch(key, allowed, 0.75)) message += " (did you mean \"" + *hint + "\"?)";
        // A member that would be ignored is still recorded as a problem, since the setting would
        // have no effect.
        if (!strict) message += "; sing-box decodes this object leniently and would silently ignore it";
        problem(kpath, message);
    }

    // The engine refuses a document whose inbounds share a tag, or whose outbounds and endpoints
    // do; an entry without a tag goes by its index.
    void checkDuplicateTags(const json& doc) {
        auto tags = [&](const char* section, std::vector<std::pair<std::string, std::string>>& out) {
            const json* items = folded(doc, section);
            // A missing section, or one that is no array, adds no entries.
            if (items == nullptr || !items->is_array()) return;
            for (std::size_t i = 0; i < items->size(); ++i) {
                const json& item = (*items)[i];
                const json* tag = item.is_object() ? folded(item, "tag") : nullptr;
                std::string name = tag != nullptr && tag->is_string() ? tag->get<std::string>() : "";
                // An empty tag or one that is no string is treated like a missing one. An untagged
                // entry at index 1 goes by "1" and so collides with an entry tagged "1".
                if (name.empty()) name = std::to_string(i);
                out.emplace_back(name, joinPath(section, i));
            }
        };
        auto report = [&](const std::vector<std::pair<std::string, std::string>>& entries, const char* what) {
            std::map<std::string, std::string> seen;
            for (const auto& [tag, where] : entries) {
                // emplace keeps the first position, so each later duplicate refers back to the
                // first entry with that tag.
                auto [it, added] = seen.emplace(tag, where);
                if (!added)
                    problem(where + ".tag", std::string("duplicate ") + what + " tag " + asJson(tag) +
                                                " (also " + it->second + ")");
            }
        };
        std::vector<std::pair<std::string, std::string>> inbounds, outbounds;
        tags("inbounds", inbounds);
        tags("outbounds", outbounds);
        tags("endpoints", outbounds);
        report(inbounds, "inbound");
        report(outbounds, "outbound/endpoint");
    }

    // The member the engine decodes into the field `name`: exact, else the first that folds onto it.
    static const json* folded(const json& object, const std::string& name) {
        if (auto it = object.find(name); it != object.end()) return &*it;
        for (auto it = object.begin(); it != object.end(); ++it)
            if (goFoldName(it.key()) == name) return &it.value();
        return nullptr;
    }

    // Held by reference, so the schema has to outlive the checker.
    const Schema& s_;
    Report report_;
};

// Turns a failure to load the schema into a problem at the root, so that an unchecked document
// does not come back with an empty report.
Report refusedByDefinitions(const std::string& error) { return Report{{{"(root)", error}}, {}}; }

}  // namespace

Report checkDocumentReport(const json& document) {
    std::string error;
    const Schema* schema = loadedSchema(&error);
    if (schema == nullptr) return refusedByDefinitions(error);
    // A new checker per call keeps the findings of one document out of the next.
    return Checker(*schema).run(document);
}

// Drops the warnings; callers that need them use checkDocumentReport.
std::vector<Problem> checkDocument(const json& document) { return checkDocumentReport(document).problems; }

// Gives the schema's spelling of a member name, trying an exact match before a folded one. A
// schema that fails to load, an unknown struct and an unknown name all give nullopt, so callers
// cannot tell these apart.
std::optional<std::string> canonicalMemberName(std::string_view structName, std::string_view name) {
    const Schema* schema = loadedSchema(nullptr);
    if (schema == nullptr) return std::nullopt;
    const Struct* st = schema->structNamed(std::string(structName));
    if (st == nullptr) return std::nullopt;
    // With a base present, members belonging to the struct or its variants alone are not found.
    if (st->base != nullptr) st = st->base;  // the members every variant shares
    if (const Field* f = st->field(std::string(name))) return f->name;
    if (auto f = st->byFolded.find(goFoldName(name)); f != st->byFolded.end())
        return st->fields[f->second].name;
    return std::nullopt;
}

std::string rootStructName() {
    const Schema* schema = loadedSchema(nullptr);
    // An empty name means the schema could not be loaded.
    return schema == nullptr ? std::string() : schema->root;
}

}  // namespace harlix::engine_check
