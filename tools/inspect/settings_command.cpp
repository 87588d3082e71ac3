/*
 * Shows, changes or restores the app's settings through the real SettingsController over
 * AppStorage, one verb per run. The command line is checked first, then a Qt application is made,
 * the controller is loaded, and the verb runs on it. For "set", the field name picks an entry from
 * a table of setters, which checks the JSON value's type before calling the controller and hands
 * back the save as a task to wait for. Exit code 2 marks a command line that cannot be used, and 1
 * a request that was refused or not saved.
 */
#include "core/app_storage.h"
#include "data/models/json.h"
#include "features/settings/settings_controller.h"
#include "tools/inspect/commands.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/tcping.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/runtime/mode_switching_vpn_core.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

namespace harlix::inspect {

namespace {
int usage() {
    std::fprintf(stderr, "usage: harlix-inspect settings show | set FIELD JSON | restore < JSON\n");
    return 2;
}

// Prints the reason and returns 1, so a caller can tell a refused request from a wrong command
// line, for which usage returns 2.
int refused(const char* why) {
    std::fprintf(stderr, "harlix-inspect: %s\n", why);
    return 1;
}

// The switches as the settings left them, read back from their owners.
Json statics() {
    Json resolvers = Json::array();
    for (const QString& r : DnsTunnelResolvers::current()) resolvers.push_back(toStd(r));
    // The divisor is a double so the fraction survives: 1500 ms becomes 1.5, where whole-number
    // division would give 1.
    auto seconds = [](std::chrono::milliseconds ms) { return ms.count() / 1000.0; };
    return Json{{"pingTimeoutSec",
                 {{"realPing", seconds(RealPing::timeout())},
                  {"tcping", seconds(Tcping::timeout())},
                  {"pingService", seconds(PingService::timeout())}}},
                {"pingDns", toStd(PingService::pingDnsServer())},
                {"dnsTunnelResolvers", resolvers},
                {"dnsTunnelResolversBuiltIn", DnsTunnelResolvers::isBuiltIn(DnsTunnelResolvers::current())},
                {"preferredMode", toStd(connectionModeName(ModeSwitchingVpnCore::preferred()))}};
}

// Reads an enum member from its JSON name. E cannot be deduced from the arguments, so callers
// spell it out. A value that is not a string and a name that fromName does not know both come back
// as nullopt, and callers need not tell them apart.
template <typename E, typename FromName>
std::optional<E> named(const Json& value, FromName fromName) {
    if (!value.is_string()) return std::nullopt;
    return fromName(toQ(value.get<std::string>()));
}

std::optional<ThemeMode> themeModeFromName(const QString& name) {
    if (name == QStringLiteral("light")) return ThemeMode::light;
    if (name == QStringLiteral("dark")) return ThemeMode::dark;
    return std::nullopt;
}

std::optional<WindowForm> windowFormFromName(const QString& name) {
    if (name == QStringLiteral("landscape")) return WindowForm::landscape;
    if (name == QStringLiteral("portrait")) return WindowForm::portrait;
    return std::nullopt;
}

using Setter = std::function<std::optional<QCoro::Task<bool>>(SettingsController&, const Json&)>;

// Wraps a controller method that takes a bool. An empty result means the value had the wrong type
// and the controller was not called; a task means the save was asked for. There is no conversion,
// so 1 and "true" are both turned down.
template <typename M>
Setter flag(M method) {
    return [method](SettingsController& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
        if (!v.is_boolean()) return std::nullopt;
        return (c.*method)(v.get<bool>());
    };
}

template <typename M>
Setter text(M method) {
    return [method](SettingsController& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
        if (!v.is_string()) return std::nullopt;
        return (c.*method)(toQ(v.get<std::string>()));
    };
}

// Wraps a controller method that takes an enum. The name is resolved before the method is called,
// so an unknown name such as "blue" for themeMode leaves the settings as they were.
template <typename E, typename M, typename FromName>
Setter member(M method, FromName fromName) {
    return [method, fromName](SettingsController& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
        auto value = named<E>(v, fromName);
        if (!value) return std::nullopt;
        return (c.*method)(*value);
    };
}

// The table is built on the first call and then shared. It is returned by reference, so the find
// and end results that settingsCommand compares belong to the same map; a copy per call would make
// that comparison meaningless.
const std::map<std::string, Setter>& setters() {
    using C = SettingsController;
    static const std::map<std::string, Setter> table = {
        {"lastSelection",
         [](C& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
             // The checks run left to right, and the size must be tested before the elements are
             // read. ["a","b"] passes, while ["a"] stops at the size test before v[1] is touched.
             if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string())
                 return std::nullopt;
             return c.setLastSelection(toQ(v[0].get<std::string>()), toQ(v[1].get<std::string>()));
         }},
        {"verboseLogs", flag(&C::setVerboseLogs)},
        {"lastSubPageId", text(&C::setLastSubPageId)},
        {"lastConnectTabIndex",
         [](C& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
             // A number written with a fraction part is held as a float, so 2 is taken and 2.0 is
             // not.
             if (!v.is_number_integer()) return std::nullopt;
             return c.setLastConnectTabIndex(v.get<int>());
         }},
        {"onboardingDone",
         [](C& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
             // setOnboardingDone takes no argument, so true is the one value with a meaning here.
             // false is turned down instead of being quietly treated as done.
             if (v != Json(true)) return std::nullopt;
             return c.setOnboardingDone();
         }},
        {"pingTimeoutSec",
         [](C& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
             if (!v.is_number()) return std::nullopt;
             return c.setPingTimeoutSec(v.get<double>());
         }},
        {"connectionMode", member<ConnectionMode>(&C::setConnectionMode, connectionModeFromName)},
        {"language", member<AppLanguage>(&C::setLanguage, appLanguageFromName)},
        {"accent", member<AppAccent>(&C::setAccent, appAccentFromName)},
        {"darkPalette", member<DarkPalette>(&C::setDarkPalette, darkPaletteFromName)},
        {"themeMode", member<ThemeMode>(&C::setThemeMode, themeModeFromName)},
        {"ipv6", flag(&C::setIpv6)},
        {"enableFakedns", flag(&C::setEnableFakedns)},
        {"mtu",
         [](C& c, const Json& v) -> std::optional<QCoro::Task<bool>> {
             if (!v.is_number_integer()) return std::nullopt;
             return c.setMtu(v.get<int>());
         }},
        {"tunStack", text(&C::setTunStack)},
        {"enableFragment", flag(&C::setEnableFragment)},
        {"enableMux", flag(&C::setEnableMux)},
        {"killSwitch", flag(&C::setKillSwitch)},
        {"dnsTunnelResolvers", text(&C::setDnsTunnelResolvers)},
        {"routingMode", member<RoutingMode>(&C::setRoutingMode, routingModeFromName)},
        {"autoPing", flag(&C::setAutoPing)},
        {"groupByProtocol", flag(&C::setGroupByProtocol)},
        {"autoRemoveEndedSubs", flag(&C::setAutoRemoveEndedSubs)},
        {"autoUpdateSubs", flag(&C::setAutoUpdateSubs)},
        {"simpleTheme", flag(&C::setSimpleTheme)},
        {"windowForm", member<WindowForm>(&C::setWindowForm, windowFormFromName)},
    };
    return table;
}
}  // namespace

int settingsCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    const std::string verb = argv[0];
    const bool show = verb == "show" && argc == 1;
    const bool set = verb == "set" && argc == 3;
    const bool restore = verb == "restore" && argc == 1;
    if (!show && !set && !restore) return usage();

    // Qt keeps a reference to the count and a pointer to the arguments, so these locals are
    // declared before the application and outlive it. The command's own arguments are not handed
    // to Qt.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    auto storage = std::make_shared<AppStorage>();
    auto controller = SettingsController::create([storage] { return storage; });
    // waitFor runs an event loop, which needs the application made above. Waiting here means the
    // settings are loaded before they are shown, restored over or changed.
    QCoro::waitFor(controller->loaded());

    if (show) {
        const Json out{{"settings", controller->state()->toJson()}, {"statics", statics()}};
        std::printf("%s\n", out.dump(2).c_str());
        return 0;
    }
    if (restore) {
        const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        const auto backup = parseJson(QByteArray::fromStdString(input));
        if (!backup) return refused("stdin is not JSON text");
        // The optional carries the error text, so an empty one means success.
        const std::optional<QString> error = QCoro::waitFor(controller->restore(*backup));
        if (error) return refused(error->toLocal8Bit().constData());
        return 0;
    }
    const std::string field = argv[1];
    // The value must be JSON text, so a string needs its own quotes: "dark" with the quotes kept
    // by the shell parses, while a bare dark ends with exit code 2.
    const auto value = parseJson(QString::fromLocal8Bit(argv[2]));
    if (!value) {
        std::fprintf(stderr, "harlix-inspect: JSON is not JSON text\n");
        return 2;
    }
    // This field is handled outside the table because its setter returns an outcome with two
    // flags, not the single bool a Setter yields. A rejected address and a failed write both exit
    // with 1 but print different reasons.
    if (field == "tunnelDns") {
        if (!value->is_string()) return usage();
        const TunnelDnsOutcome outcome =
            QCoro::waitFor(controller->setTunnelDns(toQ(value->get<std::string>())));
        if (!outcome.accepted) return refused("not a usable DNS address");
        return outcome.written ? 0 : refused("the save failed");
    }
    const auto it = setters().find(field);
    if (it == setters().end()) {
        std::fprintf(stderr, "harlix-inspect: no setter for %s\n", field.c_str());
        return 2;
    }
    // The setter checks the value before it calls the controller, so an empty result here means
    // nothing was saved.
    auto task = it->second(*controller, *value);
    if (!task) {
        std::fprintf(stderr, "harlix-inspect: %s does not take %s\n", field.c_str(), argv[2]);
        return 2;
    }
    // A QCoro task can be moved but not copied, hence the move out of the optional.
    return QCoro::waitFor(std::move(*task)) ? 0 : refused("the save failed");
}

}  // namespace harlix::inspect
