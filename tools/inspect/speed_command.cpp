/*
 * Runs a speed test over a given route and streams its progress to stdout as JSON lines. Arguments
 * set the route and the measuring windows, then the test runs to its end inside a waiting event
 * loop while a callback prints the events. The last line holds the result with exit code 0, or an
 * error text with exit code 1; bad arguments return 2 before any test starts.
 */
#include "tools/inspect/commands.h"

#include "data/models/json.h"
#include "vpn_core/measure/speed_test.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect speed [--window MS] [ROUTE]\n"
                 "  ROUTE: DIRECT (the default) or \"PROXY host:port\"\n"
                 "  one JSON line per progress event, then the result or {\"error\": TEXT}\n"
                 "  --window MS  test aid: the download and upload windows in milliseconds\n");
    return 2;
}

// Keeps the key in the line with null when nothing has been measured, so a reader can tell that
// from a measured 0.
template <typename T>
Json orNull(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Json progressJson(const SpeedProgress& p) {
    Json line = Json::object();
    line["phase"] = toStd(speedPhaseText(p.phase));
    line["mbps"] = p.mbps;
    line["progress"] = p.progress;
    line["pingMs"] = orNull(p.pingMs);
    line["jitterMs"] = orNull(p.jitterMs);
    line["downMbps"] = orNull(p.downMbps);
    line["stability"] =
        p.stability ? Json{{"stalls", p.stability->stalls}, {"dips", p.stability->dips}} : Json(nullptr);
    return line;
}

}  // namespace

// One speed test through the route, every progress event printed as it comes.
int speedCommand(int argc, char** argv) {
    SpeedLimits limits;
    QStringList route;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
            const std::chrono::milliseconds window(std::atoll(argv[++i]));
            // Text that is not a number reads as 0 and is refused here along with negative values.
            if (window.count() <= 0) return usage();
            limits.downloadWindow = limits.uploadWindow = window;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            // Words are gathered and later joined by spaces, so the proxy form works both quoted
            // and as two arguments.
            route << QString::fromLocal8Bit(argv[i]);
        }
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);

    auto test = std::make_shared<SpeedTest>(
        route.isEmpty() ? QStringLiteral("DIRECT") : route.join(QLatin1Char(' ')), [] { return false; },
        limits);
    const SpeedOutcome outcome =
        QCoro::waitFor(test->run([](const SpeedProgress& p) { printLine(progressJson(p)); }));
    if (outcome.error) {
        printLine(Json{{"error", toStd(outcome.error->toString())}});
        return 1;
    }
    // Read only after the error branch has returned, as this relies on an outcome without an error
    // carrying a result.
    const SpeedResult& r = *outcome.result;
    printLine(Json{{"latencyMs", r.latencyMs},
                   {"jitterMs", r.jitterMs},
                   {"downMbps", orNull(r.downMbps)},
                   {"upMbps", orNull(r.upMbps)}});
    return 0;
}

}  // namespace harlix::inspect
