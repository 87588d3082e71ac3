/*
 * Drives one swipe state with JSON lines and prints what the row would show after each. The state
 * lives for the whole run, so the order of the lines matters: a drag is built from successive "dx"
 * lines and finished by "end". Each line is checked before it touches the state, so a refused one
 * changes nothing. The reading direction is fixed at the start by --rtl.
 */
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "data/models/json.h"
#include "features/vpn/blocks/swipe_state.h"
#include "tools/inspect/commands.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect blocks swipe [--rtl]\n"
        "  reads lines {\"dx\": N} (a drag's move on screen), {\"end\": true} (release or cancel),\n"
        "  {\"pinging\": bool}, {\"enabled\": bool}, {\"spring\": 0..1} (the spring-back's progress);\n"
        "  prints {\"pull\", \"armed\", \"haptic\", \"ping\", \"shift\"} after each\n");
    return 2;
}

// The case for none leaves the switch and prints as null.
Json hapticName(SwipeHaptic h) {
    switch (h) {
        case SwipeHaptic::none:
            break;
        case SwipeHaptic::selection:
            return "selection";
        case SwipeHaptic::medium:
            return "medium";
    }
    return nullptr;
}

// A missing key and a value that is not a boolean give the same empty result, so callers report
// both with one message.
std::optional<bool> flagAt(const Json& in, const char* key) {
    const auto it = in.find(key);
    if (it == in.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// One input line applied to the row, or the reason it cannot be read.
Json answer(const std::string& line, SwipeState& state, bool rtl) {
    const std::optional<Json> in = parseJson(QByteArray::fromStdString(line));
    if (!in || !in->is_object()) return {{"error", "not a JSON object"}};
    // Lines that produce no step, "pinging" and "spring", leave this as constructed. The printed
    // haptic and ping therefore belong to the current line and do not repeat an earlier one.
    SwipeStep step;
    // One input is applied per line, the first found in this order: {"dx": 5, "end": true} moves
    // the drag and does not end it.
    if (const auto dx = in->find("dx"); dx != in->end()) {
        if (!dx->is_number()) return {{"error", "\"dx\" must be a number"}};
        step = state.update(dx->get<double>(), rtl);
    } else if (in->contains("end")) {
        // An optional compared with true fails alike for false and for a value that is not a
        // boolean.
        if (flagAt(*in, "end") != true) return {{"error", "\"end\" must be true"}};
        step = state.end();
    } else if (in->contains("pinging")) {
        const std::optional<bool> on = flagAt(*in, "pinging");
        if (!on) return {{"error", "\"pinging\" must be true or false"}};
        state.pinging = *on;
    } else if (in->contains("enabled")) {
        const std::optional<bool> on = flagAt(*in, "enabled");
        if (!on) return {{"error", "\"enabled\" must be true or false"}};
        step = state.setEnabled(*on);
    } else if (const auto t = in->find("spring"); t != in->end()) {
        // The type test comes first, so the range is compared on numbers only; 0 and 1 themselves
        // are accepted.
        if (!t->is_number() || t->get<double>() < 0 || t->get<double>() > 1)
            return {{"error", "\"spring\" must be a number from 0 to 1"}};
        state.springTick(t->get<double>());
    } else {
        return {{"error", "expected one of \"dx\", \"end\", \"pinging\", \"enabled\", \"spring\""}};
    }
    // Read after the input was applied, and with the same rtl that update() was given, so the
    // shift matches the drag's direction.
    return {{"pull", state._pull},
            {"armed", state._armed},
            {"haptic", hapticName(step.haptic)},
            {"ping", step.ping},
            {"shift", state.contentShift(rtl)}};
}

}  // namespace

int blocksSwipeCommand(int argc, char** argv) {
    bool rtl = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rtl"))
            rtl = true;
        else
            return usage();
    }
    SwipeState state;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::printf("%s\n", dumpJson(answer(line, state, rtl)).toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace harlix::inspect
