/*
 * Builds the lookup tables for the option definitions from two embedded JSON texts, once per
 * process. load() parses both, applyExtensions() merges the second into the first while they are
 * still JSON, and build() turns the result into a Schema whose structs and shapes point at one
 * another. Order matters: build() creates the Struct objects before it parses a shape, because a
 * shape can name a struct defined later. A mismatch throws, load() turns it into an error text,
 * and loadedSchema() hands out either the finished Schema or null with that text.
 */
#include "engine_check/engine_schema.h"

#include "engine_check/embedded_data.h"
#include "engine_check/go_fold.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace harlix::engine_check {

namespace {

using ojson = nlohmann::ordered_json;

// A definition that does not fit; caught in loadedSchema, never leaves this file.
struct SchemaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing member and one that is not a string both come back empty, so callers that need a value
// test for empty or let the name lookup that follows fail.
std::string text(const ojson& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// The member, or an empty object/array when it is missing; a reference, so loops over it stay valid.
const ojson& objectAt(const ojson& j, const char* key) {
    static const ojson empty = ojson::object();
    auto it = j.find(key);
    return it != j.end() && it->is_object() ? *it : empty;
}
const ojson& arrayAt(const ojson& j, const char* key) {
    static const ojson empty = ojson::array();
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? *it : empty;
}

// Entries whose value is not a string are skipped, not refused.
std::map<std::string, std::string> textMap(const ojson& j, const char* key) {
    std::map<std::string, std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_object()) return out;
    for (const auto& [k, v] : it->items())
        if (v.is_string()) out.emplace(k, v.get<std::string>());
    return out;
}

// Top-level alternatives of a shape: "string|list[int|string]" -> "string", "list[int|string]".
std::vector<std::string> splitAlternatives(const std::string& shape) {
    // Starts with one part, so a shape without a top-level | comes back whole. In the example
    // above, the second | is met at depth 1 and stays in its part.
    std::vector<std::string> parts(1);
    int depth = 0;
    for (char c : shape) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == '|' && depth == 0)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Both keep their members in text order. build() numbers fields in that order, and it decides
// which of two names with the same fold wins.
struct Raw {
    ojson schema;
    ojson extensions;
};

Decode decodeMode(const std::string& name, const std::string& mode) {
    if (mode == "plain") return Decode::plain;
    if (mode == "strict") return Decode::strict;
    if (mode == "lenient") return Decode::lenient;
    if (mode == "excluded") return Decode::excluded;
    if (mode == "dispatch") return Decode::dispatch;
    // Also reached when a struct has no decode mode at all, since text() then gives an empty
    // string; there is no silent default here.
    throw SchemaError("struct " + name + " has the unknown decode mode \"" + mode + "\"");
}

// Merges the engine build's additions into the upstream definitions. Nothing upstream is overridden:
// an addition that upstream already has is refused, so a newer schema that gained the same option
// shows up instead of being masked.
void applyExtensions(ojson& schema, const ojson& ext) {
    // Additions apply in list order to the same JSON, so a later one can add fields to a struct
    // that an earlier one created, and a name repeated within the extensions is refused too. A
    // throw midway leaves the JSON half merged; load() then drops it.
    ojson& structs = schema["structs"];
    const auto& additions = arrayAt(ext, "additions");
    for (std::size_t i = 0; i < additions.size(); ++i) {
        const ojson& add = additions[i];
        const std::string where = "extensions additions[" + std::to_string(i) + "]";
        const std::string name = text(add, "struct");
        if (name.empty()) throw SchemaError(where + ": missing \"struct\"");
        if (add.contains("add_fields")) {
            if (!structs.contains(name) || !structs[name].contains("fields"))
                throw SchemaError(where + ": schema has no struct " + name + " with fields");
            ojson& fields = structs[name]["fields"];
            for (const auto& [key, shape] : add["add_fields"].items()) {
                if (fields.contains(key)) throw SchemaError(where + ": " + name + " already has " + key);
                fields[key] = shape;
            }
            // An entry with add_fields ends here: its "type", "fields" and "registry" are not
            // read.
            continue;
        }
        const std::string type = text(add, "type");
        if (type.empty() || !add.contains("fields") || !add["fields"].is_object())
            throw SchemaError(where + ": a new struct needs \"type\" and \"fields\"");
        if (structs.contains(name)) throw SchemaError(where + ": schema already has struct " + name);
        const std::string decode = add.contains("decode") ? text(add, "decode") : "plain";
        // The excluded and dispatch modes need a base and further members, which the entry built
        // below does not carry over.
        if (decode != "plain" && decode != "strict" && decode != "lenient")
            throw SchemaError(where + ": decode mode \"" + decode +
                              "\" is not one of plain, strict, lenient");
        // ordered_json stores members in a vector, so this insertion can move the existing
        // structs. References into one of them, such as cases below, must be taken after it.
        structs[name] = ojson{{"decode", decode}, {"fields", add["fields"]}, {"source", "extensions.json"}};
        // A new struct must be reachable by its type: either through a registry under the
        // top-level "dispatch", or as a case of one dispatch struct.
        if (add.contains("registry")) {
            const std::string registry = text(add, "registry");
            ojson& dispatch = schema["dispatch"];
            if (!dispatch.contains(registry))
                throw SchemaError(where + ": schema has no type registry " + registry);
            if (dispatch[registry].contains(type))
                throw SchemaError(where + ": " + registry + " type " + type + " is already in the schema");
            dispatch[registry][type] = name;
        } else if (add.contains("dispatch")) {
            const std::string target = text(add, "dispatch");
            if (!structs.contains(target) || text(structs[target], "decode") != "dispatch")
                throw SchemaError(where + ": schema has no dispatch struct " + target);
            // If the target has no "cases" yet, this creates a null, contains() is false on it,
            // and the assignment below turns it into an object.
            ojson& cases = structs[target]["cases"];
            if (cases.contains(type))
                throw SchemaError(where + ": " + target + " already has the case " + type);
            cases[type] = name;
        } else {
            throw SchemaError(where + ": a new struct needs \"registry\" or \"dispatch\"");
        }
    }
}

// Parses shape texts into Shape objects that the Schema owns. Struct names are resolved on the
// spot, so the Schema's structs must all exist before the first call.
class Builder {
public:
    explicit Builder(Schema& s) : s_(s) {}

    // Equal texts share one Shape. The pointer stays valid while nested calls add more shapes,
    // because the map holds each one through a unique_ptr. Recursion ends because an inner text is
    // always shorter than its wrapper.
    const Shape* shape(const std::string& textOfShape) {
        if (auto it = s_.shapes.find(textOfShape); it != s_.shapes.end()) return it->second.get();
        auto made = std::make_unique<Shape>();
        Shape* out = made.get();
        out->text = textOfShape;
        s_.shapes.emplace(textOfShape, std::move(made));
        for (const std::string& alt : splitAlternatives(textOfShape)) out->alts.push_back(alternative(alt));
        return out;
    }

private:
    ShapeAlt alternative(const std::string& alt) {
        using K = ShapeAlt::Kind;
        static const std::pair<const char*, K> scalars[] = {{"string", K::string}, {"bool", K::boolean},
                                                            {"int", K::integer},   {"number", K::number},
                                                            {"any", K::any},       {"object", K::object}};
        for (const auto& [word, kind] : scalars)
            if (alt == word) return ShapeAlt{kind, nullptr, nullptr, {}};
        static const std::pair<const char*, K> wrappers[] = {
            {"list[", K::list}, {"listable[", K::listable}, {"map[", K::map}, {"typedmap[", K::typedmap}};
        // For "listable[int|string]" the prefix is 9 of 20 characters, so substr(9, 10) gives
        // "int|string", which goes back through shape() and is split there.
        for (const auto& [prefix, kind] : wrappers) {
            const std::string p = prefix;
            if (alt.size() > p.size() && alt.compare(0, p.size(), p) == 0 && alt.back() == ']')
                return ShapeAlt{kind, shape(alt.substr(p.size(), alt.size() - p.size() - 1)), nullptr, {}};
        }
        const Struct* target = s_.structNamed(alt);
        if (target == nullptr) throw SchemaError("a shape names the unknown struct " + alt);
        return ShapeAlt{K::structure, nullptr, target, alt};
    }

    Schema& s_;
};

std::unique_ptr<Schema> build(const Raw& raw) {
    auto s = std::make_unique<Schema>();
    const ojson& schema = raw.schema;
    s->root = text(schema, "root");
    for (const auto& [name, note] : objectAt(schema, "deprecations").items())
        s->deprecations[name] = {text(note, "description"), text(note, "deprecated_version"),
                                 text(note, "scheduled_version")};
    // A target that is not a string is stored as nullopt, which keeps a known type without a
    // struct apart from a type that is not in the table.
    for (const auto& [registry, table] : objectAt(schema, "dispatch").items())
        for (const auto& [type, target] : table.items())
            s->registries[registry][type] =
                target.is_string() ? std::optional<std::string>(target.get<std::string>()) : std::nullopt;
    for (const auto& [registry, notes] : objectAt(schema, "dispatch_notes").items())
        for (const auto& [type, note] : notes.items())
            if (std::string why = text(note, "unavailable"); !why.empty())
                s->unavailable[registry][type] = why;

    const ojson& structs = schema.at("structs");
    // First pass: names and modes only. Shapes, bases and cases may refer to structs further down
    // or to each other, and the unique_ptr keeps each address fixed.
    for (const auto& [name, entry] : structs.items()) {
        auto st = std::make_unique<Struct>();
        st->name = name;
        st->decode = decodeMode(name, text(entry, "decode"));
        s->structs.emplace(name, std::move(st));
    }
    Builder shapes(*s);
    for (const auto& [name, entry] : structs.items()) {
        Struct& st = *s->structs.at(name);
        for (const auto& [key, shapeText] : objectAt(entry, "fields").items()) {
            if (!shapeText.is_string()) throw SchemaError(name + "." + key + " has no shape");
            // Both indexes take fields.size() before the push_back, so they hold the slot this
            // field is about to get: 0 for the first one.
            st.byName.emplace(key, st.fields.size());
            st.byFolded.emplace(goFoldName(key), st.fields.size());  // the first of a fold wins
            st.fields.push_back({key, shapes.shape(shapeText.get<std::string>())});
        }
        for (const auto& u : arrayAt(entry, "untagged"))
            if (u.is_string()) st.untagged.push_back(u.get<std::string>());
        st.deprecated = textMap(entry, "deprecated");
        st.deprecatedKeys = textMap(entry, "deprecated_keys");
        if (st.decode == Decode::excluded || st.decode == Decode::dispatch) {
            st.base = s->structNamed(text(entry, "base"));
            if (st.base == nullptr) throw SchemaError(name + " has no base struct");
        }
        if (st.decode == Decode::excluded) {
            // A missing "rest" becomes an empty shape text, which is then looked up as a struct
            // name instead of being ignored.
            st.rest = shapes.shape(text(entry, "rest"));
        }
        if (st.decode == Decode::dispatch) {
            st.discriminator = text(entry, "discriminator");
            st.integerDiscriminator = text(entry, "discriminator_type") == "int";
            st.table = entry.contains("table") ? text(entry, "table") : name;
            for (const auto& [value, target] : objectAt(entry, "cases").items()) {
                if (target.is_string() && s->structNamed(target.get<std::string>()) == nullptr)
                    throw SchemaError(name + " case " + value + " names the unknown struct " +
                                      target.get<std::string>());
                st.cases[value] =
                    target.is_string() ? std::optional<std::string>(target.get<std::string>()) : std::nullopt;
            }
            // An object selects a registry and a string selects a struct; with anything else both
            // defaults stay unset.
            if (auto d = entry.find("default"); d != entry.end()) {
                if (d->is_object())
                    st.defaultRegistry = text(*d, "registry");
                else if (d->is_string())
                    st.defaultStruct = d->get<std::string>();
            }
            st.rejected = textMap(entry, "rejected");
            st.deprecatedCases = textMap(entry, "deprecated_cases");
        }
    }
    // Registry targets are kept as names, not pointers, so they are checked here to make later
    // structNamed() lookups succeed.
    for (const auto& [registry, table] : s->registries)
        for (const auto& [type, target] : table)
            if (target && s->structNamed(*target) == nullptr)
                throw SchemaError(registry + " type " + type + " names the unknown struct " + *target);
    if (s->structNamed(s->root) == nullptr) throw SchemaError("no root struct");
    return s;
}

struct Loaded {
    std::unique_ptr<Schema> schema;
    std::string error;
};

// Parse errors and definition errors end up the same way: a null schema and a filled error, never
// a partly built Schema.
Loaded load() {
    Loaded out;
    try {
        Raw raw{ojson::parse(schemaJson()), ojson::parse(extensionsJson())};
        applyExtensions(raw.schema, raw.extensions);
        out.schema = build(raw);
    } catch (const std::exception& e) {
        out.schema.reset();
        out.error = std::string("engine option definitions do not load: ") + e.what();
    }
    return out;
}

}  // namespace

// Matches the exact spelling only; folded matches go through byFolded. The pointer refers into the
// fields vector, so it holds only while no field is added.
const Field* Struct::field(const std::string& exact) const {
    auto it = byName.find(exact);
    return it == byName.end() ? nullptr : &fields[it->second];
}

const Struct* Schema::structNamed(const std::string& name) const {
    auto it = structs.find(name);
    return it == structs.end() ? nullptr : it->second.get();
}

// A failed load is kept as well: later calls return null with the same reason and do not retry. On
// success *error is left untouched, and the result lives until the program ends.
const Schema* loadedSchema(std::string* error) {
    static const Loaded loaded = load();  // C++ guarantees one thread-safe initialisation
    if (!loaded.schema && error != nullptr) *error = loaded.error;
    return loaded.schema.get();
}

}  // namespace harlix::engine_check
