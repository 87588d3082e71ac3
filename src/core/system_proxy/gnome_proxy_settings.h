#pragma once

#include "data/models/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

// One key of org.gnome.system.proxy: `child` is the sub-schema ("http", "https", "ftp", "socks")
// or empty for the top schema.
struct GnomeProxyKey {
    QString child;
    QString name;

    QString path() const { return child.isEmpty() ? name : child + QLatin1Char('.') + name; }
};

// A value for one key; none puts the key back to its default.
struct GnomeProxyWrite {
    GnomeProxyKey key;
    std::optional<Json> value;
};

struct GnomeWriteOutcome {
    bool written = false;
    // Why nothing was written, when a value did not fit its key.
    QString refused;
};

// The GSettings of the desktop's proxy (strings, integers, booleans and string lists as JSON).
// Lives on the thread that opened it: GSettings objects are not shared across threads.
class GnomeProxySettings {
public:
    // None when the schemas are not installed: GLib aborts on a missing one, so nothing is
    // opened unchecked.
    static std::optional<GnomeProxySettings> open();

    GnomeProxySettings(GnomeProxySettings&&) noexcept;
    GnomeProxySettings& operator=(GnomeProxySettings&&) noexcept;
    ~GnomeProxySettings();

    // Older versions of the schema lack some keys; writes pass over those.
    bool has(const GnomeProxyKey& key) const;
    // What readers of the settings see.
    Json value(const GnomeProxyKey& key) const;
    // The user's own value, none while the key is at its default.
    std::optional<Json> userValue(const GnomeProxyKey& key) const;

    // Checks every value against its key's type and range first and writes nothing when one
    // does not fit; otherwise writes them in order and waits until the backend has them.
    // Keys the schema lacks are passed over.
    GnomeWriteOutcome write(const std::vector<GnomeProxyWrite>& writes);

private:
    struct Schemas;
    explicit GnomeProxySettings(std::unique_ptr<Schemas> schemas);

    std::unique_ptr<Schemas> schemas_;
};

}  // namespace harlix
