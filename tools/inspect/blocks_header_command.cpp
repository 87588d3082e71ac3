// harlix-inspect blocks header: a desktop group header's rules for each JSON line
// {"usedFraction": number|null, "ended": bool|text|null, "width": number, "input": pointer|touch|remote}
// -> {"tone": token name, "fill": the usage bar's filled share or null without a bar, "wide"}.
// Bad lines answer with the reason.
#include "tools/inspect/commands.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "data/models/json.h"
#include "features/vpn/blocks/group_header.h"

namespace harlix::inspect {

namespace {

// Matches the exact lower-case names; an empty result leaves the wording of the error to the
// caller.
std::optional<ShellInput> inputFromName(const std::string& name) {
    if (name == "pointer") return ShellInput::pointer;
    if (name == "touch") return ShellInput::touch;
    if (name == "remote") return ShellInput::remote;
    return std::nullopt;
}

// Turns one line into one object, either the look or {"error": reason}. Members are checked in
// turn and the first bad one is reported, so a line with several mistakes shows only one of them.
Json answer(const std::string& line) {
    const std::optional<Json> in = parseJson(QByteArray::fromStdString(line));
    if (!in || !in->is_object()) return {{"error", "not a JSON object"}};
    std::optional<double> used;
    // Absent and null mean the same here: `used` stays empty, which is distinct from a fraction of
    // 0.
    if (const auto u = in->find("usedFraction"); u != in->end() && !u->is_null()) {
        if (!u->is_number()) return {{"error", "\"usedFraction\" must be a number or null"}};
        used = u->get<double>();
    }
    bool ended = false;
    // A text counts as ended when it is not empty, whatever it says: "" gives false, while even
    // "false" gives true.
    if (const auto e = in->find("ended"); e != in->end() && !e->is_null()) {
        if (e->is_boolean())
            ended = e->get<bool>();
        else if (e->is_string())
            ended = !e->get<std::string>().empty();
        else
            return {{"error", "\"ended\" must be true, false, a text or null"}};
    }
    const auto w = in->find("width");
    if (w == in->end() || !w->is_number()) return {{"error", "\"width\" must be a number"}};
    ShellInput input = ShellInput::pointer;
    // Absent means pointer, but an explicit null is refused, unlike in the two members above,
    // because it is not a string.
    if (const auto i = in->find("input"); i != in->end()) {
        const std::optional<ShellInput> named =
            i->is_string() ? inputFromName(i->get<std::string>()) : std::optional<ShellInput>();
        if (!named) return {{"error", "\"input\" must be pointer, touch or remote"}};
        input = *named;
    }
    const GroupHeaderLook look = GroupHeaderLook::of(used, ended, w->get<double>(), input);
    return {{"tone", look.tone.toStdString()},
            {"fill", look.fill ? Json(*look.fill) : Json(nullptr)},
            {"wide", look.wide}};
}

}  // namespace

int blocksHeaderCommand(int argc, char**) {
    if (argc != 0) {
        std::fprintf(stderr,
                     "usage: harlix-inspect blocks header\n"
                     "  reads {\"usedFraction\", \"ended\", \"width\", \"input\"} lines, prints the header's "
                     "tone, fill and width rule\n");
        return 2;
    }
    std::string line;
    // Blank lines are skipped without an answer, so output lines pair up with the non-blank input
    // lines. A bad line does not end the loop or change the exit status.
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::printf("%s\n", dumpJson(answer(line)).toUtf8().constData());
        // Flushed per line so that a program driving this through pipes can read one answer before
        // it sends the next line.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace harlix::inspect
