// harlix-inspect blocks orb: what the connect orb shows and how its arc turns, one JSON line per
// input line.
#include "tools/inspect/blocks_look_options.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/state/app_activity.h"
#include "data/models/json.h"
#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/power_orb_state.h"
#include "features/vpn/vpn_runtime.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect blocks orb [--look dark|light ACCENT PALETTE] [--language NAME]\n"
        "  reads {\"state\", \"warning\", \"pull\", \"collapse\", \"focused\", \"visible\", "
        "\"reduceMotion\"}\n"
        "  lines (also \"size\" and \"pill\": [w, h]; defaults 176 and [200, 40]) and prints {\"spin\",\n"
        "  \"tone\", \"ring\", \"icon\", \"box\", \"reveal\", \"scale\", \"name\", \"description\"};\n"
        "  {\"lateMs\": N}, an idle step N ms after it was due, prints {\"step\"}, the share of a turn\n");
    return 2;
}

// Compares with the names that vpnStateName gives, so spelling and case must match them exactly.
std::optional<VpnState> stateFromName(const std::string& name) {
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error})
        if (vpnStateName(s).toStdString() == name) return s;
    return std::nullopt;
}

// The member as a bool, its default when absent; none when it is something else.
std::optional<bool> flag(const Json& in, const char* key, bool fallback) {
    const auto f = in.find(key);
    if (f == in.end()) return fallback;
    // An explicit null ends here too: only an absent member gets its default.
    if (!f->is_boolean()) return std::nullopt;
    return f->get<bool>();
}

// Follows the same rule as flag: absent gives the default, another type gives none. Whole numbers
// and fractions both pass.
std::optional<double> number(const Json& in, const char* key, double fallback) {
    const auto f = in.find(key);
    if (f == in.end()) return fallback;
    if (!f->is_number()) return std::nullopt;
    return f->get<double>();
}

Json error(const std::string& why) { return {{"error", why}}; }

// Measures how far one late idle step turns the arc. The first step sets the starting point and
// the second comes 33 ms plus the lateness after it; the times are passed in, so nothing really
// waits. With lateMs 10 the second step is 43,000 microseconds after the first.
Json idleStep(double lateMs) {
    AppActivityValue activity;
    PowerOrbState orb(activity);
    orb.setStatus(static_cast<int>(VpnState::connected));
    const auto due = PowerOrbState::Clock::now();
    orb._idleStep(due);
    const double before = orb.turn();
    // Counted in microseconds so that a fraction of a millisecond survives: 0.5 becomes 500.
    orb._idleStep(due + std::chrono::microseconds(33'000 + static_cast<long long>(lateMs * 1000)));
    double step = orb.turn() - before;
    // The turn starts over after a full circle, which makes the difference negative: from 0.98 to
    // 0.01 is -0.97, and adding 1 gives the real step of 0.03.
    if (step < 0) step += 1;
    return {{"step", step}};
}

// Answers one line on its own: the orb is built anew each time, so no status, pull or size carries
// over from the line before. Mistakes come back as {"error": reason} and the run goes on.
Json answer(const std::string& line) {
    const std::optional<Json> in = parseJson(QByteArray::fromStdString(line));
    if (!in || !in->is_object()) return error("not a JSON object");
    // Decided first, so on a line with "lateMs" the other members are neither checked nor used.
    if (const auto late = in->find("lateMs"); late != in->end()) {
        if (!late->is_number()) return error("\"lateMs\" must be a number");
        return idleStep(late->get<double>());
    }
    const auto stateName = in->find("state");
    if (stateName == in->end() || !stateName->is_string()) return error("\"state\" must be a state's name");
    const std::optional<VpnState> state = stateFromName(stateName->get<std::string>());
    if (!state) return error("no state \"" + stateName->get<std::string>() + "\"");
    const std::optional<bool> warning = flag(*in, "warning", false), focused = flag(*in, "focused", true),
                              visible = flag(*in, "visible", true),
                              reduceMotion = flag(*in, "reduceMotion", false);
    // The flags are read together and refused together, so the message names all four whichever
    // one was wrong.
    if (!warning || !focused || !visible || !reduceMotion)
        return error("\"warning\", \"focused\", \"visible\" and \"reduceMotion\" must be true or false");
    const std::optional<double> pull = number(*in, "pull", 0), collapse = number(*in, "collapse", 0),
                                size = number(*in, "size", 176);
    if (!pull || !collapse || !size) return error("\"pull\", \"collapse\" and \"size\" must be numbers");
    QSizeF pill(200, 40);
    // Only an absent "pill" keeps the default; null, a single number or three numbers are refused.
    if (const auto p = in->find("pill"); p != in->end()) {
        if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
            return error("\"pill\" must be [width, height]");
        pill = QSizeF((*p)[0].get<double>(), (*p)[1].get<double>());
    }

    // This setting is static and outlasts the line, so it is written every time: a line without
    // "reduceMotion" must put it back to false after one that set it. It comes before the orb is
    // built, so the orb starts under the right setting.
    Motion::setAppMedia(MotionMedia{*reduceMotion});
    AppActivityValue activity;
    activity.set(AppActivityState{*visible, *focused});
    PowerOrbState orb(activity);
    orb.setSize(*size);
    orb.setPillSize(pill);
    orb.setWarning(*warning);
    orb.setPull(*pull);
    orb.setCollapse(*collapse);
    orb.setStatus(static_cast<int>(*state));
    const OrbLook& look = orb.look();
    // The scale at rest: not pressed, the bounce over.
    return {{"spin", orb.spinName().toStdString()},
            {"tone", orbToneName(look.tone).toStdString()},
            {"ring", look.ring},
            {"icon", orbIconName(look.icon).toStdString()},
            {"box", Json::array({look.box.width(), look.box.height()})},
            {"reveal", look.reveal},
            {"scale", look.pullScale},
            {"name", orb.accessibleName().toStdString()},
            {"description", orb.accessibleDescription().toStdString()}};
}

}  // namespace

int blocksOrbCommand(int argc, char** argv) {
    QLocale locale;
    if (!readLookOptions(argc, argv, locale)) return usage();
    // Applies to QLocale objects default-constructed from here on, so it must come before the
    // first orb is made.
    QLocale::setDefault(locale);
    // The orb's timers need an application object, though no event loop runs here.
    std::unique_ptr<QCoreApplication> app;
    // Qt allows one application object per process, so one is made only when the caller has none;
    // `app` then owns it until this function returns.
    if (!QCoreApplication::instance()) {
        // Static because Qt keeps references to argc and argv for as long as the application
        // lives.
        static int appArgc = 1;
        static char name[] = "harlix-inspect";
        static char* appArgv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        // A blank line gets no answer, while any other line gets exactly one, errors included.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::printf("%s\n", dumpJson(answer(line)).toUtf8().constData());
        // Flushed at once so that a program feeding lines through a pipe can wait for each answer.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace harlix::inspect
