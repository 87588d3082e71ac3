// harlix-inspect blocks line-note --until MS [--language NAME]: the poor-line note's schedule on a
// virtual clock. Input lines queue measurement results ({"answer": LEVEL, "takes": MS}; with none
// queued a measurement is good at once) or change an input at a virtual time ({"at": MS, "vpn":
// STATUS | "reconnecting": bool | "sweep": bool | "speed": PHASE | "visible": bool}). Prints, in
// time order, each arming ({"at", "armed"}), each measurement's end ({"at", "measured", "kept"})
// and what shows at the start and on each change ({"at", "key", "text"}, null for nothing).
#include "tools/inspect/commands.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "features/vpn/blocks/line_note_state.h"

namespace harlix::inspect {

namespace {

using std::chrono::milliseconds;

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect blocks line-note --until MS [--language NAME]\n"
        "  reads {\"answer\": LEVEL, \"takes\": MS} and {\"at\": MS, \"vpn\"|\"reconnecting\"|\"sweep\"|"
        "\"speed\"|\"visible\": ...} lines\n");
    return 2;
}

// Looks the level up by the same lineLevelName that prints "measured", so the names accepted on
// input are the ones seen in the output. Case matters.
std::optional<LineLevel> levelFromName(const std::string& name) {
    for (const LineLevel l : {LineLevel::good, LineLevel::weak, LineLevel::foreignSlow, LineLevel::restricted,
                              LineLevel::offline})
        if (lineLevelName(l).toStdString() == name) return l;
    return std::nullopt;
}

std::optional<VpnState> statusFromName(const std::string& name) {
    for (const VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                             VpnState::disconnecting, VpnState::error})
        if (vpnStateName(s).toStdString() == name) return s;
    return std::nullopt;
}

std::optional<SpeedPhase> phaseFromName(const std::string& name) {
    // speedPhaseText is compared with the prefix added, so the input carries the bare name: "idle"
    // matches the text "SpeedPhase.idle", while "SpeedPhase.idle" itself is refused.
    for (const SpeedPhase p : {SpeedPhase::idle, SpeedPhase::preparing, SpeedPhase::latency,
                               SpeedPhase::download, SpeedPhase::upload, SpeedPhase::done})
        if (speedPhaseText(p).toStdString() == "SpeedPhase." + name) return p;
    return std::nullopt;
}

// The defaults are the measurement used once the queue is empty: good, with no time taken.
struct Answer {
    LineLevel level = LineLevel::good;
    milliseconds takes{0};
};

// One input change at a virtual time, applied to the note when the clock reaches it.
struct Change {
    milliseconds at{0};
    std::function<void(LineNoteState&)> apply;
};

// A line read into an answer or a change; the reason when it cannot be.
std::optional<std::string> readLine(const Json& in, std::deque<Answer>& answers,
                                    std::vector<Change>& changes) {
    if (!in.is_object()) return "not a JSON object";
    // Tested before "at", so a line holding both is read as an answer and its "at" is ignored.
    if (in.contains("answer")) {
        if (!in["answer"].is_string()) return "\"answer\" must be a level name";
        const std::optional<LineLevel> level = levelFromName(in["answer"].get<std::string>());
        if (!level) return "unknown level \"" + in["answer"].get<std::string>() + "\"";
        Answer a{*level, milliseconds(0)};
        if (in.contains("takes")) {
            // Fractions are refused as well as negatives: 250 passes, while 250.5 and -1 do not.
            if (!in["takes"].is_number_integer() || in["takes"].get<long long>() < 0)
                return "\"takes\" must be a whole number of ms, not below 0";
            a.takes = milliseconds(in["takes"].get<long long>());
        }
        answers.push_back(a);
        return std::nullopt;
    }
    if (!in.contains("at") || !in["at"].is_number_integer() || in["at"].get<long long>() < 0)
        return "\"at\" must be a whole number of ms, not below 0";
    Change c{milliseconds(in["at"].get<long long>()), {}};
    // Empty both for an absent key and for one that is not a bool. The branches below call it only
    // after finding the key, so there it means the wrong type.
    auto flag = [&](const char* key) -> std::optional<bool> {
        if (!in.contains(key) || !in[key].is_boolean()) return std::nullopt;
        return in[key].get<bool>();
    };
    // One line makes one change. If it names several inputs, the first in the order of these
    // branches wins: {"at": 5, "sweep": true, "vpn": ...} changes only the status.
    if (in.contains("vpn")) {
        const std::optional<VpnState> s =
            in["vpn"].is_string() ? statusFromName(in["vpn"].get<std::string>()) : std::nullopt;
        if (!s) return "\"vpn\" must be a VpnState name";
        // The value is copied out of the optional into the lambda, because the change is applied
        // long after this function's locals are gone.
        c.apply = [s = *s](LineNoteState& n) { n.setStatus(s); };
    } else if (in.contains("speed")) {
        const std::optional<SpeedPhase> p =
            in["speed"].is_string() ? phaseFromName(in["speed"].get<std::string>()) : std::nullopt;
        if (!p) return "\"speed\" must be a SpeedPhase name";
        c.apply = [p = *p](LineNoteState& n) { n.setSpeedPhase(p); };
    } else if (in.contains("reconnecting")) {
        const std::optional<bool> on = flag("reconnecting");
        if (!on) return "\"reconnecting\" must be true or false";
        c.apply = [on = *on](LineNoteState& n) { n.setReconnecting(on); };
    } else if (in.contains("sweep")) {
        const std::optional<bool> on = flag("sweep");
        if (!on) return "\"sweep\" must be true or false";
        c.apply = [on = *on](LineNoteState& n) { n.setSweepRunning(on); };
    } else if (in.contains("visible")) {
        const std::optional<bool> on = flag("visible");
        if (!on) return "\"visible\" must be true or false";
        c.apply = [on = *on](LineNoteState& n) { n.setWindowVisible(on); };
    } else {
        return "a line with \"at\" changes one of \"vpn\", \"reconnecting\", \"sweep\", \"speed\", "
               "\"visible\"";
    }
    changes.push_back(std::move(c));
    return std::nullopt;
}

// Both parameters are taken by value: a coroutine keeps its own copies across a suspension,
// whereas references to the caller's locals would dangle. With no time to take it skips the wait
// and ends at once, without needing the clock to move.
QCoro::Task<LineLevel> answerAfter(Answer a, std::shared_ptr<VirtualLineNoteTimers> clock) {
    if (a.takes.count() > 0) co_await clock->after(a.takes);
    co_return a.level;
}

void print(const Json& line) {
    std::printf("%s\n", dumpJson(line).toUtf8().constData());
    // Keeps the output current line by line, even when stdout is a pipe.
    std::fflush(stdout);
}

Json textOrNull(const QString& t) { return t.isEmpty() ? Json(nullptr) : Json(t.toStdString()); }

}  // namespace

int blocksLineNoteCommand(int argc, char** argv) {
    std::optional<milliseconds> until;
    QLocale locale(QStringLiteral("en"));
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--until") && i + 1 < argc) {
            char* end = nullptr;
            const long long ms = std::strtoll(argv[++i], &end, 10);
            // A character left after the digits refuses the value, so "500" passes and "500ms"
            // does not.
            if (!end || *end || ms < 0) return usage();
            until = milliseconds(ms);
        } else if (!std::strcmp(argv[i], "--language") && i + 1 < argc) {
            locale = QLocale(QString::fromUtf8(argv[++i]));
        } else {
            return usage();
        }
    }
    if (!until) return usage();

    std::deque<Answer> answers;
    std::vector<Change> changes;
    std::string line;
    int number = 0;
    // All of the input is read before the clock exists, so changes may be listed in any order of
    // time and a bad line ends the run with 2 before anything is printed to stdout. Blank lines
    // are counted too, so that the reported number matches the line in the input.
    while (std::getline(std::cin, line)) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::optional<Json> in = parseJson(QByteArray::fromStdString(line));
        const std::optional<std::string> error =
            in ? readLine(*in, answers, changes) : std::optional<std::string>("not JSON");
        if (error) {
            std::fprintf(stderr, "harlix-inspect blocks line-note: line %d: %s\n", number, error->c_str());
            return 2;
        }
    }

    // Shared by the note's timers, the queued changes and the measurements, so that they all run
    // on one virtual time and no real waiting takes place.
    auto clock = std::make_shared<VirtualLineNoteTimers>();
    // Reads the clock at the moment of the call, which stamps each printed line with the virtual
    // time of its event.
    const auto at = [&] { return Json(static_cast<long long>(clock->now().count())); };
    // The changes go on the clock before the note arms anything, so a change falls before a
    // check due at the same time.
    std::unique_ptr<LineNoteState> note;
    std::vector<std::unique_ptr<LineNoteTimer>> scheduled;
    // The callbacks hold `note` by reference, since it is still empty here and is filled further
    // down. The test inside also covers the time after the reset at the end, when changes due
    // later than --until still come up on the clock and must do nothing.
    for (const Change& c : changes)
        scheduled.push_back(clock->start(c.at, [&note, apply = c.apply] {
            if (note) apply(*note);
        }));

    LineNoteParts parts;
    parts.timers = clock;
    parts.strings = Strings(locale);
    // Each measurement takes the front answer, in input order and regardless of virtual time. With
    // one queued answer of weak that takes 300, a first measurement begun at 1000 ends weak at
    // 1300; a second one finds the queue empty and is good at once.
    parts.measure = [&answers, clock] {
        const Answer a = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answerAfter(a, clock);
    };
    note = std::make_unique<LineNoteState>(std::move(parts));
    // Printed by hand because noteChanged reports only changes, and before the signals are
    // connected so that the starting state is the first line.
    print(Json{{"at", at()}, {"key", textOrNull(note->key())}, {"text", textOrNull(note->text())}});
    // The handlers are connected before start(), since an arming or a change made during that call
    // would otherwise go unprinted.
    QObject::connect(note.get(), &LineNoteState::armed, [&](qint64 ms) {
        print(Json{{"at", at()}, {"armed", static_cast<long long>(ms)}});
    });
    QObject::connect(note.get(), &LineNoteState::measured, [&](LineLevel level, bool kept) {
        print(Json{{"at", at()}, {"measured", lineLevelName(level).toStdString()}, {"kept", kept}});
    });
    QObject::connect(note.get(), &LineNoteState::noteChanged, [&] {
        print(Json{{"at", at()}, {"key", textOrNull(note->key())}, {"text", textOrNull(note->text())}});
    });
    note->start();
    // Plays the schedule up to --until; the changes, measurements and handlers above run from
    // inside this call, so the output is complete when it returns.
    clock->advanceTo(*until);
    // A measurement still under way ends unheard, so that nothing it holds outlives the run.
    note.reset();
    while (const std::optional<milliseconds> next = clock->nextDue()) clock->advanceTo(*next);
    return 0;
}

}  // namespace harlix::inspect
