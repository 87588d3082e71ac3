/*
 * Measures the links from stdin either as one sweep or, with --one, as a single ping, and prints
 * JSON lines as reports arrive. A sweep runs inside a SweepRunner, whose token reaches the batch;
 * the callbacks share a SweepSink that counts results and can cancel that runner. In both modes
 * the ping service is stopped and waited for before the application object goes.
 */
#include "tools/inspect/commands.h"

#include "features/settings/settings_controller.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/measure/sweep_runner.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect ping [--timeout S] [--one] [--cancel-after N] < LINKS\n"
                 "  a sweep over the links (one a line) through the measuring engine, one JSON line per\n"
                 "  report: {\"result\": I, \"delay\": MS|null}, {\"stall\": I, \"verdict\": TEXT},\n"
                 "  {\"pinged\": true}, and last {\"results\": [...]}\n"
                 "  --timeout S        the settings' ping time-out in seconds (held within 2 to 20)\n"
                 "  --one              the first link alone: {\"delay\": MS} or {\"error\": TEXT}\n"
                 "  --cancel-after N   cancel the sweep through its runner after N results\n");
    return 2;
}

void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Json delayJson(const std::optional<int>& ms) { return ms ? Json(*ms) : Json(nullptr); }

// Where a sweep's reports go, and after how many results it is cancelled (never when below 1).
struct SweepSink {
    // Not owned; it points to the runner in sweep()'s frame.
    SweepRunner* runner = nullptr;
    int cancelAfter = -1;
    int reported = 0;
    RealPing::Delays results;
};

// The links and the token are taken by value, so the coroutine's frame holds them while it is
// suspended. The sink is only pointed to and must outlive the run.
QCoro::Task<void> sweepBody(QStringList links, PingCancelToken token, SweepSink* sink) {
    auto onResult = [sink](int index, std::optional<int> ms) {
        printLine(Json{{"result", index}, {"delay", delayJson(ms)}});
        // The count goes up before the comparison: with 2, the second result cancels and the third
        // doesn't do so again. With 0 or -1 the two never match.
        if (++sink->reported == sink->cancelAfter) sink->runner->cancel();
    };
    auto onStall = [](int index, QString verdict) {
        printLine(Json{{"stall", index}, {"verdict", toStd(verdict)}});
    };
    auto onPinged = [] { printLine(Json{{"pinged", true}}); };
    auto sweeping = RealPing::pingBatch(links, token, onResult, onStall, onPinged);
    // Filled only when the batch returns; until then the sink keeps its starting values.
    sink->results = co_await sweeping;
}

QCoro::Task<void> sweep(QStringList links, int cancelAfter) {
    SweepRunner runner([](bool) {}, [] {});
    // Starts with one empty delay per link, so a run that never stores its results still prints a
    // null for each.
    SweepSink sink{&runner, cancelAfter, 0, RealPing::Delays(static_cast<std::size_t>(links.size()))};
    // The lambda just passes its copies on to sweepBody, whose frame then has its own. The sink is
    // held by reference and stays alive in this frame across the await.
    auto running =
        runner.run([links, &sink](PingCancelToken token) { return sweepBody(links, token, &sink); });
    co_await running;
    Json all = Json::array();
    for (const std::optional<int>& ms : sink.results) all.push_back(delayJson(ms));
    printLine(Json{{"results", all}});
}

QCoro::Task<void> one(QString link) {
    auto pinging = RealPing::pingOne(link);
    const PingResult result = co_await pinging;
    if (result.delay)
        printLine(Json{{"delay", *result.delay}});
    else
        printLine(Json{{"error", toStd(result.error.value_or(QString()))}});
}

}  // namespace

// Latency sweeps and single pings of the links on stdin, as the app measures a list.
int pingCommand(int argc, char** argv) {
    std::optional<Json> timeout;
    bool single = false;
    int cancelAfter = -1;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            const std::string value = argv[++i];
            // The value is read as JSON first: "5" becomes the number 5, while "abc" isn't valid
            // JSON and is passed on as a string.
            timeout = parseJson(QByteArray::fromStdString(value)).value_or(Json(value));
        } else if (std::strcmp(argv[i], "--one") == 0) {
            single = true;
        } else if (std::strcmp(argv[i], "--cancel-after") == 0 && i + 1 < argc) {
            // Text that isn't a number gives 0, which means no cancelling.
            cancelAfter = std::atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    if (timeout) applyPingTimeout(*timeout);

    QStringList links;
    for (std::string line; std::getline(std::cin, line);) {
        const QString link = QString::fromStdString(line).trimmed();
        // Blank lines take no place in the list: a, blank, b makes b the second link.
        if (!link.isEmpty()) links.append(link);
    }
    if (single) {
        // --one needs a link, while a sweep over an empty list is still run.
        if (links.isEmpty()) return usage();
        QCoro::waitFor(one(links.front()));
    } else {
        QCoro::waitFor(sweep(links, cancelAfter));
    }
    // Waited for here because the stop needs a running event loop, which is gone once this
    // function returns.
    auto ending = PingService::stop();
    QCoro::waitFor(std::move(ending));
    return 0;
}

}  // namespace harlix::inspect
