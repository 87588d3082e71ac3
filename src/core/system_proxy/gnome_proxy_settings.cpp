#include "core/system_proxy/gnome_proxy_settings.h"

#include <gio/gio.h>

#include <limits>
#include <utility>

namespace harlix {

namespace {

constexpr const char* kSchemaId = "org.gnome.system.proxy";
const char* const kChildren[] = {"", "http", "https", "ftp", "socks"};

struct VariantRef {
    GVariant* v = nullptr;
    explicit VariantRef(GVariant* value = nullptr) : v(value ? g_variant_ref_sink(value) : nullptr) {}
    VariantRef(VariantRef&& other) noexcept : v(std::exchange(other.v, nullptr)) {}
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
    VariantRef& operator=(VariantRef&& other) noexcept {
        std::swap(v, other.v);
        return *this;
    }
    ~VariantRef() {
        if (v) g_variant_unref(v);
    }
};

Json toJson(GVariant* v) {
    if (!v) return nullptr;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return std::string(g_variant_get_string(v, nullptr));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return g_variant_get_boolean(v) != FALSE;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY)) {
        Json list = Json::array();
        gsize n = 0;
        const gchar** items = g_variant_get_strv(v, &n);
        for (gsize i = 0; i < n; ++i) list.push_back(std::string(items[i]));
        g_free(items);
        return list;
    }
    // The proxy schemas hold no other kinds; anything else is shown as its GVariant text.
    gchar* text = g_variant_print(v, FALSE);
    std::string printed(text);
    g_free(text);
    return printed;
}

bool isText(const Json& value) {
    return value.is_string() &&
           g_utf8_validate(value.get_ref<const std::string&>().c_str(),
                           static_cast<gssize>(value.get_ref<const std::string&>().size()), nullptr);
}

// The value as the key's own type, or null when it is of another kind.
GVariant* toVariant(const Json& value, const GVariantType* type) {
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
        return isText(value) ? g_variant_new_string(value.get_ref<const std::string&>().c_str()) : nullptr;
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) {
        if (!value.is_number_integer()) return nullptr;
        if (value.is_number_unsigned()) {
            auto n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<gint32>::max())) return nullptr;
            return g_variant_new_int32(static_cast<gint32>(n));
        }
        auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<gint32>::min() || n > std::numeric_limits<gint32>::max()) return nullptr;
        return g_variant_new_int32(static_cast<gint32>(n));
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
        return value.is_boolean() ? g_variant_new_boolean(value.get<bool>() ? TRUE : FALSE) : nullptr;
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY)) {
        if (!value.is_array()) return nullptr;
        for (const Json& item : value)
            if (!isText(item)) return nullptr;
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
        for (const Json& item : value)
            g_variant_builder_add(&builder, "s", item.get_ref<const std::string&>().c_str());
        return g_variant_builder_end(&builder);
    }
    return nullptr;
}

QString kindOf(const GVariantType* type) {
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) return QStringLiteral("a string");
    if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) return QStringLiteral("a 32-bit integer");
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) return QStringLiteral("a boolean");
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY)) return QStringLiteral("a list of strings");
    return QStringLiteral("of GVariant type ") +
           QString::fromUtf8(g_variant_type_peek_string(type), g_variant_type_get_string_length(type));
}

}  // namespace

struct GnomeProxySettings::Schemas {
    struct One {
        QString child;
        GSettingsSchema* schema = nullptr;
        GSettings* settings = nullptr;
    };
    std::vector<One> all;

    ~Schemas() {
        for (One& one : all) {
            if (one.settings) g_object_unref(one.settings);
            if (one.schema) g_settings_schema_unref(one.schema);
        }
    }

    const One* find(const QString& child) const {
        for (const One& one : all)
            if (one.child == child) return &one;
        return nullptr;
    }

    // The schema's key, or null when the schema has no such key (asking GSettings for a key it
    // does not have aborts the program).
    GSettingsSchemaKey* key(const GnomeProxyKey& k, const One** owner) const {
        const One* one = find(k.child);
        if (!one) return nullptr;
        QByteArray name = k.name.toUtf8();
        if (!g_settings_schema_has_key(one->schema, name.constData())) return nullptr;
        *owner = one;
        return g_settings_schema_get_key(one->schema, name.constData());
    }
};

GnomeProxySettings::GnomeProxySettings(std::unique_ptr<Schemas> schemas) : schemas_(std::move(schemas)) {}
GnomeProxySettings::GnomeProxySettings(GnomeProxySettings&&) noexcept = default;
GnomeProxySettings& GnomeProxySettings::operator=(GnomeProxySettings&&) noexcept = default;
GnomeProxySettings::~GnomeProxySettings() = default;

std::optional<GnomeProxySettings> GnomeProxySettings::open() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return std::nullopt;
    auto schemas = std::make_unique<Schemas>();
    for (const char* child : kChildren) {
        QByteArray id = *child ? QByteArray(kSchemaId) + '.' + child : QByteArray(kSchemaId);
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, id.constData(), TRUE);
        if (!schema) return std::nullopt;
        schemas->all.push_back({QString::fromLatin1(child), schema, nullptr});
        // A schema without a path of its own would need one made up; the proxy schemas have theirs.
        if (!g_settings_schema_get_path(schema)) return std::nullopt;
        schemas->all.back().settings = g_settings_new_full(schema, nullptr, nullptr);
    }
    return GnomeProxySettings(std::move(schemas));
}

bool GnomeProxySettings::has(const GnomeProxyKey& key) const {
    const Schemas::One* owner = nullptr;
    GSettingsSchemaKey* k = schemas_->key(key, &owner);
    if (k) g_settings_schema_key_unref(k);
    return k != nullptr;
}

Json GnomeProxySettings::value(const GnomeProxyKey& key) const {
    const Schemas::One* owner = nullptr;
    GSettingsSchemaKey* k = schemas_->key(key, &owner);
    if (!k) return nullptr;
    g_settings_schema_key_unref(k);
    VariantRef v(g_settings_get_value(owner->settings, key.name.toUtf8().constData()));
    return toJson(v.v);
}

std::optional<Json> GnomeProxySettings::userValue(const GnomeProxyKey& key) const {
    const Schemas::One* owner = nullptr;
    GSettingsSchemaKey* k = schemas_->key(key, &owner);
    if (!k) return std::nullopt;
    g_settings_schema_key_unref(k);
    VariantRef v(g_settings_get_user_value(owner->settings, key.name.toUtf8().constData()));
    if (!v.v) return std::nullopt;
    return toJson(v.v);
}

GnomeWriteOutcome GnomeProxySettings::write(const std::vector<GnomeProxyWrite>& writes) {
    struct Checked {
        const Schemas::One* owner;
        QByteArray name;
        VariantRef value;  // null resets
    };
    std::vector<Checked> checked;
    checked.reserve(writes.size());
    for (const GnomeProxyWrite& w : writes) {
        const Schemas::One* owner = nullptr;
        GSettingsSchemaKey* key = schemas_->key(w.key, &owner);
        if (!key) continue;
        VariantRef value;
        if (w.value) {
            const GVariantType* type = g_settings_schema_key_get_value_type(key);
            value = VariantRef(toVariant(*w.value, type));
            if (!value.v) {
                QString why =
                    w.key.path() +
                    QStringLiteral(": %1 is not %2").arg(toQ(w.value->dump()).left(80), kindOf(type));
                g_settings_schema_key_unref(key);
                return {false, why};
            }
            // Enumerations and ports have ranges; GSettings would only warn and drop such a value.
            if (!g_settings_schema_key_range_check(key, value.v)) {
                g_settings_schema_key_unref(key);
                return {
                    false,
                    w.key.path() +
                        QStringLiteral(": %1 is outside the key's range").arg(toQ(w.value->dump()).left(80))};
            }
        }
        g_settings_schema_key_unref(key);
        checked.push_back({owner, w.key.name.toUtf8(), std::move(value)});
    }
    bool all = true;
    for (const Checked& c : checked) {
        if (!g_settings_is_writable(c.owner->settings, c.name.constData())) {
            all = false;
            continue;
        }
        if (c.value.v)
            all = g_settings_set_value(c.owner->settings, c.name.constData(), c.value.v) && all;
        else
            g_settings_reset(c.owner->settings, c.name.constData());
    }
    g_settings_sync();
    return {all, QString()};
}

}  // namespace harlix
