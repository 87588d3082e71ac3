#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace harlix::engine_check {

struct Struct;

// A member's shape in the definitions' grammar: alternatives (A|B), each a scalar, a wrapper
// around an inner shape (list[T], listable[T] = T or [T], map[T], typedmap[T] whose values are
// decoded leniently) or a struct.
struct Shape;
struct ShapeAlt {
    enum class Kind {
        string,
        boolean,
        integer,
        number,
        any,
        object,
        list,
        listable,
        map,
        typedmap,
        structure
    };
    Kind kind = Kind::any;
    const Shape* inner = nullptr;    // wrappers
    const Struct* target = nullptr;  // structure
    std::string name;                // structure
};
struct Shape {
    std::string text;
    std::vector<ShapeAlt> alts;
};

// How the engine decodes a struct (see "decode_modes" in data/schema.json).
enum class Decode { plain, strict, lenient, excluded, dispatch };

struct Field {
    std::string name;
    const Shape* shape = nullptr;
};

struct Struct {
    std::string name;
    Decode decode = Decode::plain;
    std::vector<Field> fields;                              // in definition order
    std::unordered_map<std::string, std::size_t> byName;    // exact name -> fields index
    std::unordered_map<std::string, std::size_t> byFolded;  // goFoldName -> first such field
    std::vector<std::string> untagged;                      // Go field names without a json tag
    std::map<std::string, std::string> deprecated;          // member -> the source's note
    std::map<std::string, std::string> deprecatedKeys;      // member -> deprecation id (excluded)
    // excluded and dispatch: the members taken first, and what takes the rest
    const Struct* base = nullptr;
    const Shape* rest = nullptr;
    std::string discriminator;
    bool integerDiscriminator = false;
    std::string table;
    std::map<std::string, std::optional<std::string>> cases;  // value -> struct, none for "no members"
    std::optional<std::string> defaultRegistry;
    std::optional<std::string> defaultStruct;
    std::map<std::string, std::string> rejected;         // value -> why
    std::map<std::string, std::string> deprecatedCases;  // value -> deprecation id

    const Field* field(const std::string& exact) const;
};

struct Deprecation {
    std::string description;
    std::string deprecatedVersion;
    std::string scheduledVersion;
};

struct Schema {
    std::string root;
    std::map<std::string, std::unique_ptr<Struct>> structs;
    std::map<std::string, std::map<std::string, std::optional<std::string>>>
        registries;                                                         // outbound -> type -> struct
    std::map<std::string, std::map<std::string, std::string>> unavailable;  // registry -> type -> why
    std::map<std::string, Deprecation> deprecations;
    std::map<std::string, std::unique_ptr<Shape>> shapes;  // by text, shared

    const Struct* structNamed(const std::string& name) const;
};

// The embedded definitions with our build's additions merged in, read once (thread-safe). Empty with
// the reason in *error when they do not fit together; then every document is refused.
const Schema* loadedSchema(std::string* error);

}  // namespace harlix::engine_check
