/*
 * Reads one JSON document from stdin, turns its "state" into a ConfigsState once, and answers each
 * entry of "calls" with one JSON line computed against that shared state. The selection rules are
 * called directly, so no settings store or running app takes part. Control goes from
 * selectionCommand to run, which branches on "op", and the helpers turn the results into JSON. A
 * Refusal thrown while the state or a call is read ends the whole run with exit code 2.
 */
#include "tools/inspect/commands.h"
#include "tools/inspect/configs_state_json.h"

#include "features/configs/configs_cache.h"
#include "features/configs/selection_resolver.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace harlix::inspect {

namespace {

Json entryJson(const ConfigEntry& e) { return {{"remark", toStd(e.remark)}, {"uri", toStd(e.uri)}}; }

// Answers one call without changing the state, so the order of calls does not affect their
// answers. A lookup that finds nothing gives JSON null rather than an error, which keeps one
// output line per call. Refusal is kept for a call that cannot be understood.
Json run(const Json& call, const ConfigsState& state) {
    if (!call.is_object()) throw Refusal{"a call is not an object"};
    const std::string op = call.value("op", std::string());
    if (op == "resolve") {
        // A missing "key" is looked up as an empty string, while a missing "savedGroup" stays an
        // empty optional and reaches the resolver as such.
        const std::optional<SelHit> hit =
            resolveSelection(textOf(call, "key").value_or(QString()), state, textOf(call, "savedGroup"));
        if (!hit) return nullptr;
        return {{"uri", toStd(hit->row.entry.uri)},
                {"remark", toStd(hit->row.entry.remark)},
                {"source", toStd(selSourceName(hit->source))},
                {"groupId", toStd(hit->groupId)}};
    }
    if (op == "groupIdOf") return optText(groupIdOf(textOf(call, "key").value_or(QString()), state));
    if (op == "decide") {
        // A "state" inside the call replaces the document's state for this decision alone; the
        // next call without one sees the document's again. connectedUri and current stay optional,
        // while savedUri and savedGroup fall back to empty strings.
        SelectionInputs in{
            .connectedUri = textOf(call, "connectedUri"),
            .restored = flagOf(call, "restored"),
            .savedUri = textOf(call, "savedUri").value_or(QString()),
            .savedGroup = textOf(call, "savedGroup").value_or(QString()),
            .currentAuto = flagOf(call, "currentAuto"),
            .current = textOf(call, "current"),
            .state = call.contains("state") ? configsStateOf(call["state"]) : state,
            .busy = flagOf(call, "busy"),
        };
        const SelectionDecision d = decideSelection(in);
        return {{"uri", optText(d.uri)}, {"auto", d.isAuto}, {"persistGroup", optText(d.persistGroup)}};
    }
    if (op == "autoPickRow") {
        const std::optional<PingedConfig> row = autoPickRow(state);
        return row ? entryJson(row->entry) : Json(nullptr);
    }
    if (op == "autoPickEntry") {
        std::vector<ConfigEntry> candidates;
        // No "candidates" key means an empty list, which is still passed to autoPickEntry. A value
        // of another type is refused, and so is an element that is not an object.
        const Json list = call.value("candidates", Json::array());
        if (!list.is_array()) throw Refusal{"candidates is not a list"};
        for (const Json& c : list) {
            if (!c.is_object()) throw Refusal{"a candidate is not an object"};
            candidates.push_back(
                {textOf(c, "remark").value_or(QString()), textOf(c, "uri").value_or(QString())});
        }
        const std::optional<ConfigEntry> e = autoPickEntry(candidates, textOf(call, "pickTag"), state,
                                                           textOf(call, "groupId").value_or(QString()));
        return e ? entryJson(*e) : Json(nullptr);
    }
    throw Refusal{"unknown op \"" + op + "\""};
}

}  // namespace

// {"state": {...}, "calls": [...]} on stdin; one JSON line per call, in order.
int selectionCommand(int argc, char**) {
    if (argc != 0) {
        std::fprintf(stderr, "usage: harlix-inspect selection < {\"state\": ..., \"calls\": [...]}\n");
        return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::optional<Json> doc = parseJson(QString::fromUtf8(input.data(), qsizetype(input.size())));
    if (!doc || !doc->is_object()) {
        std::fprintf(stderr, "selection: stdin is not a JSON object\n");
        return 2;
    }
    try {
        const ConfigsState state = configsStateOf(doc->value("state", Json()));
        const Json calls = doc->value("calls", Json::array());
        if (!calls.is_array()) throw Refusal{"calls is not a list"};
        // Each answer is flushed before the next call runs. If the third of five calls is refused,
        // two lines are already out and the last two calls are not run.
        for (const Json& call : calls) {
            const std::string line = toStd(dumpJson(run(call, state)));
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    } catch (const Refusal& r) {
        std::fprintf(stderr, "selection: %s\n", r.text.c_str());
        return 2;
    }
    return 0;
}

}  // namespace harlix::inspect
