#include "core/endpoint/app_env.h"

#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "data/models/json.h"
#include "platform/debug_console.h"

namespace harlix {

QString defaultBackendOrigin(const BuiltinValues& builtin) {
    return builtin.text("defaultBackendOrigin").value_or(QString());
}

AppEnv AppEnv::initial(const BuiltinValues& builtin) { return forOrigin(defaultBackendOrigin(builtin)); }

QCoro::Task<std::optional<QString>> readStoredBackendOrigin(AppStorage& store) {
    const auto settings = co_await store.readJson(QString::fromLatin1(kSettingsKey));
    if (!settings) co_return std::nullopt;
    const auto member = settings->find("backendOrigin");
    if (member == settings->end()) co_return std::nullopt;
    if (!member->is_string()) {
        dbg::print(dbg::endpoint, QStringLiteral("settings backendOrigin is not a string: ignored"));
        co_return std::nullopt;
    }
    co_return toQ(member->get<std::string>());
}

}  // namespace harlix
