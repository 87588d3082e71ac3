/*
 * Reads the desktop's animation switch through GSettings and passes each change to Motion. The
 * constructor checks the schema, subscribes, then publishes a first reading; the heap-held Watch
 * owns the settings object and the subscription.
 */
#include "design/motion_setting.h"

#include <gio/gio.h>

namespace harlix {

namespace {
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";
}  // namespace

struct MotionSetting::Watch {
    GSettings* settings = nullptr;
    gulong handler = 0;

    ~Watch() {
        if (settings) {
            // Disconnected before the reference is dropped: if something else kept the settings
            // alive, a later signal would reach a destroyed Watch.
            if (handler) g_signal_handler_disconnect(settings, handler);
            g_object_unref(settings);
        }
    }

    static void changed(GSettings*, gchar*, gpointer self) {
        Motion::setAppMedia(static_cast<Watch*>(self)->read());
    }

    std::optional<MotionMedia> read() const {
        if (!settings) return std::nullopt;
        // The sense is inverted: the key says animations are enabled, the field that they are
        // disabled.
        return MotionMedia{!g_settings_get_boolean(settings, kKey)};
    }
};

MotionSetting::MotionSetting() : watch_(std::make_unique<Watch>()) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    // Asking GSettings for a key its schema lacks aborts the program, so check first.
    if (schema && g_settings_schema_has_key(schema, kKey)) {
        watch_->settings = g_settings_new_full(schema, nullptr, nullptr);
        const QByteArray signal = QByteArray("changed::") + kKey;
        watch_->handler =
            g_signal_connect(watch_->settings, signal.constData(), G_CALLBACK(Watch::changed), watch_.get());
    }
    if (schema) g_settings_schema_unref(schema);
    // Runs without settings too, which then publishes none.
    Motion::setAppMedia(watch_->read());
}

MotionSetting::~MotionSetting() = default;

std::optional<MotionMedia> MotionSetting::read() const { return watch_->read(); }

}  // namespace harlix
