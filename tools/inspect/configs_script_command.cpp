/*
 * Replays a timed script of operations against the real configs controller and prints what
 * happened as one JSON object a line. The whole script is read first; then the controller starts,
 * its start-up publishes settle, and a timer is armed for each operation, so operations can
 * overlap. Each one prints its start, end and result when it finishes. With --events the published
 * states are printed too, on the same clock. The command ends once a shared counter shows that no
 * operation is left and the controller is idle, and it prints the final state last.
 */
#include "core/providers/providers.h"
#include "data/models/json.h"
#include "features/configs/configs_cache.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/subscription_providers.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect configs [--events] [--connected LINK] < SCRIPT\n"
                 "  SCRIPT: one JSON object a line, {\"at\": MS, \"op\": NAME, ...}\n");
    return 2;
}

// Flushed line by line, so a reader on a pipe sees an event when it happens and not when a buffer
// fills.
void printLine(const Json& value) {
    std::fprintf(stdout, "%s\n", value.dump().c_str());
    std::fflush(stdout);
}

// The live measuring flag is added by hand on top of the row's own JSON.
Json rowJson(const PingedConfig& row) {
    Json out = row.toJson();
    out["pinging"] = row.pinging;
    return out;
}

Json rowsJson(const std::vector<PingedConfig>& rows) {
    Json out = Json::array();
    for (const PingedConfig& r : rows) out.push_back(rowJson(r));
    return out;
}

Json stateJson(const ConfigsController& controller, const QHash<QString, QString>& fetch) {
    const ConfigsState& s = *controller.state();
    // The groups as the cache keeps them, each row told whether it is being measured.
    Json groups = configsCacheDocument(s)["groups"];
    // The document's groups and rows are matched to the state's by position. Both sizes bound each
    // loop, so a shorter list on either side is never indexed past its end.
    for (size_t g = 0; g < s.groups.size() && g < groups.size(); ++g) {
        Json& rows = groups[g]["configs"];
        for (size_t r = 0; r < s.groups[g].configs.size() && r < rows.size(); ++r)
            rows[r]["pinging"] = s.groups[g].configs[r].pinging;
    }
    Json stalled = Json::object();
    for (auto it = s.stalled.cbegin(); it != s.stalled.cend(); ++it)
        stalled[toStd(it.key())] = toStd(it.value());
    Json subFetch = Json::object();
    for (auto it = fetch.cbegin(); it != fetch.cend(); ++it) subFetch[toStd(it.key())] = toStd(it.value());
    return Json{{"groups", groups},
                {"importedConfigs", rowsJson(s.importedConfigs)},
                {"freeConfigs", rowsJson(s.freeConfigs)},
                {"refreshing", s.refreshing},
                {"freeLoading", s.freeLoading},
                {"freeFetchedOnce", s.freeFetchedOnce},
                {"freeFetchFailed", s.freeFetchFailed},
                {"cacheLoaded", s.cacheLoaded},
                {"subsSettled", s.subsSettled},
                {"sweeping", s.sweeping},
                {"stalled", stalled},
                {"runnerBusy", controller.sweeping()},
                {"subFetch", subFetch}};
}

// The three readers here are lenient: a missing member or one of another type reads as empty or
// false, and no error is raised.
QString textOf(const Json& op, const char* key) {
    const auto it = op.find(key);
    return it != op.end() && it->is_string() ? toQ(it->get<std::string>()) : QString();
}
bool flagOf(const Json& op, const char* key) {
    const auto it = op.find(key);
    return it != op.end() && it->is_boolean() && it->get<bool>();
}
// Elements that are not texts are dropped, so ["a", 5, "b"] reads as a and b.
QStringList textsOf(const Json& op, const char* key) {
    QStringList out;
    const auto it = op.find(key);
    if (it == op.end() || !it->is_array()) return out;
    for (const Json& v : *it)
        if (v.is_string()) out.append(toQ(v.get<std::string>()));
    return out;
}

// One line of the script, run to its end; its result as the printed line carries it.
QCoro::Task<Json> runOp(std::shared_ptr<ConfigsController> c, Json op) {
    const std::string name = op.value("op", std::string());
    if (name == "refresh") {
        auto running = c->refresh(flagOf(op, "auto"), flagOf(op, "force"));
        co_await std::move(running);
    } else if (name == "pingTargets") {
        // Only pairs of texts count. From [["g1", "link1"], ["g2"]] one target is built, group g1
        // with link1, and the short element is skipped.
        std::vector<RowTarget> targets;
        const auto it = op.find("targets");
        if (it != op.end() && it->is_array())
            for (const Json& t : *it)
                if (t.is_array() && t.size() == 2 && t[0].is_string() && t[1].is_string())
                    targets.push_back({toQ(t[0].get<std::string>()), toQ(t[1].get<std::string>())});
        auto running = c->pingTargets(std::move(targets));
        co_await std::move(running);
    } else if (name == "pingOne") {
        auto running = c->pingOne(textOf(op, "group"), textOf(op, "link"));
        // The result line carries the text the controller returned, or null when it returned none.
        const std::optional<QString> text = co_await std::move(running);
        co_return text ? Json(toStd(*text)) : Json();
    } else if (name == "cancel") {
        // Nothing is awaited, so this operation ends at once with a null result, even while a
        // refresh started by an earlier line is still running.
        c->cancelRefresh();
    } else if (name == "rank") {
        // Entries are built from bare links, with the remark taken from the link itself. The
        // result lists only the links, in the order the controller ranked them.
        std::vector<ConfigEntry> entries;
        for (const QString& l : textsOf(op, "links")) entries.push_back({ConfigEntry::remarkFromUri(l), l});
        auto running = c->rankForAuto(std::move(entries));
        const std::vector<ConfigEntry> ranked = co_await std::move(running);
        Json out = Json::array();
        for (const ConfigEntry& e : ranked) out.push_back(toStd(e.uri));
        co_return out;
    } else if (name == "softRefresh") {
        auto running = c->softRefresh();
        co_await std::move(running);
    } else if (name == "reorder") {
        auto running = c->reorderGroupsByIds(textsOf(op, "ids"));
        co_await std::move(running);
    } else if (name == "applyLocalOrder") {
        auto running = c->applyLocalOrder();
        co_await std::move(running);
    } else if (name == "addLive") {
        auto running =
            c->addSubscriptionLive(textOf(op, "name"), textOf(op, "url"), flagOf(op, "adoptTitle"));
        co_await std::move(running);
    } else if (name == "pingNewSubs") {
        // Kept in a named list because both iterators of the range must come from the same object.
        // The set then drops repeated ids.
        const QStringList ids = textsOf(op, "ids");
        auto running = c->pingNewSubs(QSet<QString>(ids.cbegin(), ids.cend()));
        co_await std::move(running);
    } else if (name == "refreshGroup") {
        auto running = c->refreshGroup(textOf(op, "group"));
        const bool updated = co_await std::move(running);
        co_return Json(updated);
    } else if (name == "resume") {
        // Seconds in the script become whole milliseconds: 1.5 gives 1500, and any fraction of a
        // millisecond is cut off.
        const double away = op.value("away", 0.0);
        auto running = c->autoRefreshOnResume(std::chrono::milliseconds(qint64(away * 1000)));
        co_await std::move(running);
    } else {
        // Caught by the coroutine that runs the operation, which prints it as that line's result;
        // the other operations still run.
        throw std::runtime_error("unknown op " + name);
    }
    co_return Json();
}

}  // namespace

int configsCommand(int argc, char** argv) {
    bool events = false;
    std::optional<QString> connected;
    // Arguments after "configs".
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--events") == 0) {
            events = true;
        } else if (std::strcmp(argv[i], "--connected") == 0 && i + 1 < argc) {
            // Takes the next argument as the link. A trailing --connected with nothing after it
            // fails the bounds check above and ends in the usage text.
            connected = QString::fromUtf8(argv[++i]);
        } else {
            return usage();
        }
    }
    std::vector<Json> script;
    for (std::string line; std::getline(std::cin, line);) {
        // Blank lines take no place in the script, so the "op" index printed later counts objects
        // and not input lines.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With exceptions turned off, text that does not parse gives a discarded value, which is
        // no object either. The one check below therefore covers both bad JSON and JSON of another
        // type.
        Json op = Json::parse(line, nullptr, false);
        if (!op.is_object()) {
            std::fprintf(stderr, "harlix-inspect: not a JSON object: %s\n", line.c_str());
            return 2;
        }
        script.push_back(std::move(op));
    }

    int qargc = 1;
    static char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    QElapsedTimer clock;
    clock.start();

    // Declared after app, so it is destroyed before it.
    ProviderContainer container;
    if (connected) {
        // The link is copied into the closures, so the source does not depend on the parsed
        // option. The override is in place before the controller is first taken from the
        // container.
        const QString link = *connected;
        container.override(connectionSourceProvider, [link](ProviderRef&) {
            return std::make_shared<const ConnectionSource>([link] { return ConnectionView{true, link}; });
        });
    }
    std::shared_ptr<ConfigsController> controller = container.get(configsControllerProvider);
    // Looks the status up again on each call, so every printed state carries the value of that
    // moment.
    const auto fetch = [&container] { return container.get(subFetchStatusProvider); };

    // Publishes before the script starts are printed once its start is known, with negative times.
    std::optional<qint64> scriptStart;
    // Holds raw clock readings until the start is known. A publish at 150 ms with a script start
    // at 420 ms is printed with "at" -270.
    std::vector<std::pair<qint64, Json>> early;
    if (events) {
        // Captures by reference, so the same handler switches from collecting to printing as soon
        // as scriptStart is set.
        QObject::connect(controller.get(), &NotifierBase::changed, controller.get(), [&] {
            const Json state = stateJson(*controller, fetch());
            if (scriptStart) {
                printLine(Json{{"at", clock.elapsed() - *scriptStart}, {"state", state}});
            } else {
                early.emplace_back(clock.elapsed(), state);
            }
        });
    }
    QCoro::waitFor(controller->started());
    // Let the coalesced publishes of the start-up go out.
    QCoro::waitFor([]() -> QCoro::Task<void> {
        auto settle = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await std::move(settle);
    }());
    // Set before the loop below, which subtracts it, and before any timer is armed, so all printed
    // times share one origin.
    scriptStart = clock.elapsed();
    for (const auto& [at, state] : early) printLine(Json{{"at", at - *scriptStart}, {"state", state}});
    early.clear();

    // Counts the operations that have not ended. Each one lowers it once, and the wait further
    // down relies on it reaching zero.
    size_t pending = script.size();
    for (size_t i = 0; i < script.size(); ++i) {
        const Json op = script[i];
        const qint64 at = op.value("at", qint64(0));
        // "at" is measured from the script's start, not from the previous line, and a negative
        // value counts as 0. An operation at 0 that takes 500 ms is still running when one at 100
        // begins. The operation and its index are captured by value because both change with the
        // next turn of the loop.
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(at, 0)), controller.get(), [&, op, i] {
            // The coroutine's lambda captures nothing and gets all it needs as parameters.
            // Parameters are copied into the coroutine's frame, while captures would live in a
            // temporary closure that is gone after the first suspension.
            [](std::shared_ptr<ConfigsController> c, Json line, size_t index, QElapsedTimer* t, qint64 origin,
               size_t* left) -> QCoro::Task<void> {
                // The real start, which can be later than the "at" that was asked for when the
                // event loop was busy.
                const qint64 start = t->elapsed() - origin;
                Json result;
                try {
                    auto running = runOp(c, line);
                    result = co_await std::move(running);
                } catch (const std::exception& e) {
                    // A failing operation becomes a result like any other, so its line is printed
                    // and the counter still goes down; otherwise the final wait would never end.
                    result = Json{{"error", e.what()}};
                }
                printLine(Json{{"op", index},
                               {"name", line.value("op", std::string())},
                               {"start", start},
                               {"end", t->elapsed() - origin},
                               {"result", result}});
                // Lowered after the print, so the line of the last operation comes before the
                // final state.
                --*left;
            }(controller, op, i, &clock, *scriptStart, &pending);
        });
    }
    // Every op has ended, the runner is idle and nothing waits to be published.
    QCoro::waitFor([](std::shared_ptr<ConfigsController> c, size_t* left) -> QCoro::Task<void> {
        // Comparing addresses tells whether the controller's current state is the one it last
        // published; while they differ, a publish is still due. The conditions are checked again
        // every 20 ms.
        while (*left > 0 || c->sweeping() || &c->current() != c->state().get()) {
            auto poll = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await std::move(poll);
        }
    }(controller, &pending));
    // Printed with or without --events, so a run always ends with the full state.
    printLine(Json{{"state", stateJson(*controller, fetch())}});
    controller->dispose();
    return 0;
}

}  // namespace harlix::inspect
