/*
 * Checks and rewrites the configuration text for the two engines before a run, and turns traffic
 * counters into stats, without touching the core's run state. OpenVPN text goes through a
 * preflight that answers with a refusal or nothing, and through a step that puts the credentials
 * into the text. The sing-box helpers work on parsed JSON: one searches it, the other adds the
 * controller's settings. Text that does not parse is no error for these two: the search says no
 * and the rewrite hands the text back.
 */
#include "vpn_core/runtime/desktop_vpn_core.h"

#include "data/models/json.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <QRandomGenerator>

#include <stdexcept>

// The full-tunnel core's pure helpers: documents, payloads and counters.
namespace harlix {

namespace {

// Searches depth first and stops at the first hit. An object matches at any depth, whatever member
// holds it: {"outbounds":[{"transport":{"type":"xhttp"}}]} is found through object, array, object,
// object. Scalars and empty containers give false.
bool hasXhttp(const Json& value) {
    if (value.is_object()) {
        auto type = value.find("type");
        // The is_string test has to come first, because get<std::string>() throws on a number or
        // an object.
        if (type != value.end() && type->is_string() && type->get<std::string>() == "xhttp") return true;
        for (const auto& [key, member] : value.items()) {
            Q_UNUSED(key);
            if (hasXhttp(member)) return true;
        }
    } else if (value.is_array()) {
        for (const Json& item : value) {
            if (hasXhttp(item)) return true;
        }
    }
    return false;
}

}  // namespace

VpnStats DesktopVpnCore::deltaStats(std::int64_t down, std::int64_t up, std::int64_t lastDown,
                                    std::int64_t lastUp) {
    // The order changes here: this function takes down before up, sample takes up before down. All
    // four are plain 64-bit integers, so a swap would compile unnoticed.
    return VpnStats::sample(up, down, lastUp, lastDown);
}

std::optional<DesktopVpnCore::Refusal> DesktopVpnCore::openVpnPreflight(const QString& config,
                                                                        bool hasCredentials) {
    const std::optional<OpenVpnProfile> profile = OpenVpnProfile::parse(config);
    if (!profile)
        return Refusal{QStringLiteral("openVpnBadProfile"),
                       QStringLiteral("the payload did not read as OpenVPN config text")};
    if (const std::optional<QString> error = profile->validationError())
        return Refusal{QStringLiteral("openVpnBadProfile"), *error};
    // Tested last, so a profile that is malformed and also lacks credentials is reported as
    // malformed.
    if (profile->needsAuth() && !hasCredentials)
        return Refusal{
            QStringLiteral("openVpnNeedsCredentials"),
            QStringLiteral("the profile asks for a username and password (`auth-user-pass`) and none "
                           "were supplied")};
    return std::nullopt;
}

std::optional<QString> DesktopVpnCore::windowsOvpnPayload(
    const QString& config, const std::optional<OpenVpnCredentials>& credentials) {
    // Without credentials the text passes through exactly as given, not even normalized; an empty
    // result is kept for credentials that could not be put in.
    if (!credentials) return config;
    try {
        return OpenVpnProfile::withInlineAuth(OpenVpnProfile::normalizeAuth(config), credentials->user(),
                                              credentials->password());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool DesktopVpnCore::_usesXhttp(const QString& config) {
    const std::optional<Json> doc = parseJson(config);
    return doc && hasXhttp(*doc);
}

QString DesktopVpnCore::_withClashApi(const QString& config, int port, const QString& secret) {
    std::optional<Json> doc = parseJson(config);
    if (!doc || !doc->is_object()) return config;
    try {
        Json experimental = Json::object();
        auto found = doc->find("experimental");
        // Other members of an existing "experimental" object are kept, while a value of another
        // type is replaced by a new object. Its "clash_api" is overwritten as a whole, not merged.
        if (found != doc->end() && found->is_object()) experimental = *found;
        Json clash = Json::object();
        clash["external_controller"] = "127.0.0.1:" + std::to_string(port);
        if (!secret.isEmpty()) clash["secret"] = toStd(secret);
        experimental["clash_api"] = std::move(clash);
        (*doc)["experimental"] = std::move(experimental);
        return dumpJson(*doc);
    } catch (const std::exception&) {
        return config;
    }
}

QString DesktopVpnCore::_randomToken() {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString token;
    token.reserve(32);
    QRandomGenerator* random = QRandomGenerator::system();
    // The bound is exclusive and must equal the alphabet's length: 62 gives indexes 0 to 61. The
    // token becomes part of a folder name and a wrapper argument, so the alphabet has to stay free
    // of slashes, quotes and spaces.
    for (int i = 0; i < 32; ++i) token.append(alphabet.at(static_cast<qsizetype>(random->bounded(62))));
    return token;
}

}  // namespace harlix
