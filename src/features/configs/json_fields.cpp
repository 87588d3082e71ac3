#include "features/configs/json_fields.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace harlix::jsonfield {

namespace {
const Json* present(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

int held(double v) {
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return int(v < lo ? lo : v > hi ? hi : v);
}
}  // namespace

Field<QString> text(const Json& object, const char* key) {
    const Json* v = present(object, key);
    if (!v) return {};
    if (!v->is_string()) return {false, std::nullopt};
    return {true, toQ(v->get_ref<const std::string&>())};
}

Field<int> whole(const Json& object, const char* key) {
    const Json* v = present(object, key);
    if (!v) return {};
    if (v->is_number_unsigned()) {
        const std::uint64_t n = v->get<std::uint64_t>();
        constexpr auto hi = std::uint64_t(std::numeric_limits<int>::max());
        return {true, int(n > hi ? hi : n)};
    }
    if (v->is_number_integer()) return {true, held(double(v->get<std::int64_t>()))};
    if (v->is_number_float()) return {true, held(std::trunc(v->get<double>()))};
    return {false, std::nullopt};
}

Field<double> real(const Json& object, const char* key) {
    const Json* v = present(object, key);
    if (!v) return {};
    if (!v->is_number()) return {false, std::nullopt};
    return {true, v->get<double>()};
}

}  // namespace harlix::jsonfield
