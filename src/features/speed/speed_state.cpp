/*
 * Turns speed records into JSON and back, and builds the next screen state from the current one.
 * Reading has three outcomes, which the history loader treats differently: a record is kept, an
 * empty reading is skipped, and an error rejects the history as a whole. What toJson() writes must
 * therefore stay within what fromJson() accepts.
 */
#include "features/speed/speed_state.h"

#include <cmath>
#include <limits>

namespace harlix {

// These words go into stored records, so changing one makes older records read back as direct.
QString speedPathName(SpeedPath path) {
    switch (path) {
        case SpeedPath::tunnel:
            return QStringLiteral("tunnel");
        case SpeedPath::server:
            return QStringLiteral("server");
        case SpeedPath::direct:
            return QStringLiteral("direct");
    }
    return QString();
}

std::optional<SpeedPath> speedPathFromName(const QString& name) {
    // A new enumerator has to be added to this list as well, or its stored name will not be
    // recognised.
    for (SpeedPath p : {SpeedPath::tunnel, SpeedPath::server, SpeedPath::direct})
        if (speedPathName(p) == name) return p;
    return std::nullopt;
}

Json SpeedRecord::toJson() const {
    Json out = Json::object();
    out["at"] = at.toMSecsSinceEpoch();
    out["path"] = toStd(speedPathName(path));
    if (server) out["server"] = toStd(*server);
    if (ping) out["ping"] = *ping;
    if (jitter) out["jitter"] = *jitter;
    if (down) out["down"] = *down;
    if (up) out["up"] = *up;
    return out;
}

namespace {

using Reading = SpeedRecordReading;

Reading failure(const char* why) { return Reading{std::nullopt, QString::fromLatin1(why)}; }

// A number truncated to an int; none when it is no number or out of range.
std::optional<int> truncated(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    // The range is checked on the double, because converting an out-of-range double to int is
    // undefined. 12.9 becomes 12, and 3000000000 gives none.
    const double d = std::trunc(value.get<double>());
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(d);
}

}  // namespace

Reading SpeedRecord::fromJson(const Json& value) {
    // An empty reading, not a failure: the element is passed over and the rest of the history
    // still loads.
    if (!value.is_object()) return {};
    const auto at = value.find("at");
    if (at == value.end() || !at->is_number_integer()) return {};
    // Checked while still unsigned, since 2^63 read as a qint64 would turn into a negative time.
    if (at->is_number_unsigned() &&
        at->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return failure("speed record time out of range");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at->get<qint64>());
    if (!when.isValid()) return failure("speed record time out of range");

    SpeedRecord r;
    r.at = when;
    const auto path = value.find("path");
    // A missing or unknown path falls back to direct, unlike a wrongly typed server, latency or
    // rate, which fails.
    if (path != value.end() && path->is_string())
        r.path =
            speedPathFromName(QString::fromStdString(path->get<std::string>())).value_or(SpeedPath::direct);
    if (const auto server = value.find("server"); server != value.end()) {
        if (!server->is_string()) return failure("speed record server is not a string");
        r.server = QString::fromStdString(server->get<std::string>());
    }
    // An absent key leaves the field none, but a key that is present must hold a usable number:
    // {"ping": null} is a failure.
    for (auto [key, field] : {std::pair{"ping", &r.ping}, std::pair{"jitter", &r.jitter}}) {
        const auto it = value.find(key);
        if (it == value.end()) continue;
        *field = truncated(*it);
        if (!*field) return failure("speed record latency is not a number");
    }
    for (auto [key, field] : {std::pair{"down", &r.down}, std::pair{"up", &r.up}}) {
        const auto it = value.find(key);
        if (it == value.end()) continue;
        if (!it->is_number()) return failure("speed record rate is not a number");
        *field = it->get<double>();
    }
    return Reading{std::move(r), std::nullopt};
}

SpeedState SpeedState::copyWith(const Changes& c) const {
    // Starts from a full copy, so a member added to Changes has no effect until it gets its own
    // line below.
    SpeedState s = *this;
    if (c.phase) s.phase = *c.phase;
    if (c.mbps) s.mbps = *c.mbps;
    if (c.progress) s.progress = *c.progress;
    // For fields that may be none, the test looks at the outer optional and the assignment copies
    // the inner one, so a given none clears the field.
    if (c.pingMs) s.pingMs = *c.pingMs;
    if (c.jitterMs) s.jitterMs = *c.jitterMs;
    if (c.downMbps) s.downMbps = *c.downMbps;
    if (c.upMbps) s.upMbps = *c.upMbps;
    if (c.stability) s.stability = *c.stability;
    if (c.path) s.path = *c.path;
    if (c.server) s.server = *c.server;
    if (c.errorKey) s.errorKey = *c.errorKey;
    if (c.history) s.history = *c.history;
    if (c.noteSeen) s.noteSeen = *c.noteSeen;
    return s;
}

}  // namespace harlix
