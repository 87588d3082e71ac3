// harlix-inspect quit: the app's quit sequence with stand-in steps on real timers, ending this
// process the way the app ends (exit code 0, nothing run after it).
#include "tools/inspect/commands.h"

#include "core/async_result.h"
#include "core/desktop/quit_sequence.h"
#include "data/models/json.h"
#include "features/vpn/vpn_runtime.h"
#include "platform/process_exit.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace harlix::inspect {

namespace {

// Flushed line by line, because the process may end through hardExit without returning from main.
void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect quit [--status MEMBER] [--reconnecting] [--again MS] "
                 "[STEP=MS|hang|fail ...]\n  steps: disconnect proxy ping preventClose tray window flush\n");
    return 2;
}

// How a stand-in step answers: after some milliseconds, with a failure, or never.
struct StandIn {
    // The defaults mean success without delay, which is what a step not named on the command line
    // gets.
    enum Kind { answer, fail, hang } kind = answer;
    int afterMs = 0;
};

// Accepts whole numbers from 0 to 3600000 ms, which is one hour. "" fails because nothing was
// read, "12x" because of what is left over.
std::optional<int> millisOf(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The range is checked on the long, so the cast to int below can't overflow; a number too big
    // for strtol comes back as its limit and is refused too.
    if (end == text || *end != '\0' || value < 0 || value > 3600000) return std::nullopt;
    return static_cast<int>(value);
}

// Takes its setting by value, so it doesn't depend on the caller's map while it waits.
QCoro::Task<bool> standIn(StandIn how) {
    if (how.kind == StandIn::hang) {
        // Nothing ever sets it: the step is cut off by its limit or the process ends first.
        static AsyncResult<bool> never;
        co_await never;
    }
    if (how.afterMs > 0) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);  // a coarse one may answer 5 % early
        timer.setSingleShot(true);
        timer.start(how.afterMs);
        co_await timer;
    }
    // A failing step answers false rather than throwing. Parsing never gives it a delay, so it
    // does so at once.
    co_return how.kind == StandIn::answer;
}

// Finds the state by comparing names, so the accepted words are those vpnStateName gives. An
// unknown word gives none, which the caller treats as a usage error.
std::optional<VpnState> statusOf(const std::string& member) {
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error})
        if (toStd(vpnStateName(s)) == member) return s;
    return std::nullopt;
}

}  // namespace

// Turns the arguments into one StandIn per step, wires these into QuitParts and starts the
// sequence from the event loop. The run is meant to end in the hardExit part, not by returning
// from here.
int quitCommand(int argc, char** argv) {
    std::optional<VpnState> status;  // none: no connection state (the tray never attached)
    std::optional<int> againMs;
    std::map<QuitStep, StandIn> standIns;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--status" && i + 1 < argc) {
            status = statusOf(argv[++i]);
            if (!status) return usage();
        } else if (arg == "--reconnecting") {
            // Taken and left alone: a controller waiting to reconnect has no tunnel to stop.
        } else if (arg == "--again" && i + 1 < argc) {
            againMs = millisOf(argv[++i]);
            // Checked right away, because an empty value later means that no second run was asked
            // for.
            if (!againMs) return usage();
        } else if (const auto eq = arg.find('='); eq != std::string::npos) {
            // Split at the first equals sign: "proxy=250" gives the step "proxy" and the text
            // "250", so that step answers after 250 ms.
            const auto step = quitStepFromName(toQ(arg.substr(0, eq)));
            const std::string how = arg.substr(eq + 1);
            if (!step) return usage();
            StandIn standIn;
            if (how == "hang") {
                standIn.kind = StandIn::hang;
            } else if (how == "fail") {
                standIn.kind = StandIn::fail;
            } else if (auto ms = millisOf(how.c_str())) {
                standIn.afterMs = *ms;
            } else {
                return usage();
            }
            // A step named twice keeps its last setting: "tray=5 tray=fail" fails.
            standIns[*step] = standIn;
        } else {
            return usage();
        }
    }

    int qargc = 1;
    static char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);

    // Weak, because the sequence owns the callbacks that use it; a shared pointer in them would
    // keep it alive for good. They hold this variable by reference and so see the value assigned
    // further down.
    std::weak_ptr<QuitSequence> running;
    auto stepOf = [&standIns](QuitStep step) -> QuitStepRun {
        // Looked up with count first, so that asking for an unnamed step adds nothing to the map.
        // The result is copied into the returned function.
        const StandIn how = standIns.count(step) ? standIns[step] : StandIn{};
        return [how] { return standIn(how); };
    };
    QuitParts parts;
    parts.beginQuit = [&running] {
        auto sequence = running.lock();
        printLine({{"beginQuit", sequence ? sequence->elapsedMs() : 0}});
    };
    parts.hideWindow = [&running] {
        auto sequence = running.lock();
        printLine({{"hide", sequence ? sequence->elapsedMs() : 0}});
    };
    // Without --status the state is empty, and quitDisconnects decides on that.
    parts.needsDisconnect = [status] { return quitDisconnects(status); };
    parts.disconnect = stepOf(QuitStep::disconnect);
    parts.proxy = stepOf(QuitStep::proxy);
    parts.ping = stepOf(QuitStep::ping);
    parts.preventClose = stepOf(QuitStep::preventClose);
    parts.tray = stepOf(QuitStep::tray);
    parts.window = stepOf(QuitStep::window);
    parts.flush = stepOf(QuitStep::flush);
    parts.onReport = [](const StepReport& r) {
        // A skipped step has no start or end to print.
        if (r.outcome == StepOutcome::skipped) {
            printLine({{"step", toStd(quitStepName(r.step))}, {"skipped", true}});
            return;
        }
        printLine({{"step", toStd(quitStepName(r.step))},
                   {"start", r.startMs},
                   {"end", r.endMs},
                   {"outcome", toStd(stepOutcomeName(r.outcome))}});
    };
    parts.hardExit = [](QuitExit how, qint64 atMs) {
        // Printed and flushed before the exit, since nothing after that call runs.
        printLine({{"exit", toStd(quitExitName(how))}, {"at", atMs}});
        hardExit();
    };
    auto sequence = QuitSequence::create(std::move(parts));
    // Must be set before the loop starts, or beginQuit and hide would print 0 for their times.
    running = sequence;

    // Started from inside the loop, so the steps' timers have one to run on. The lambda's copy of
    // the pointer helps keep the sequence alive.
    QTimer::singleShot(0, &app, [sequence, againMs, &app] {
        sequence->run();
        if (!againMs) return;
        // Counted from the return of the first run() call. If the process ends sooner, no "again"
        // line appears.
        QTimer::singleShot(*againMs, &app, [sequence] {
            // The second call goes to the same sequence, and its return value is printed as "ran".
            const bool ran = sequence->run();
            printLine({{"again", sequence->elapsedMs()}, {"ran", ran}});
        });
    });
    app.exec();
    return 0;
}

}  // namespace harlix::inspect
