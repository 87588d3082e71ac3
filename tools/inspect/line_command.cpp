/*
 * Measures the line's quality or judges samples given on standard input, and prints one JSON
 * object. Both ways end in the same `classifyLine` call, so the lists printed by a measured run
 * can be fed to `classify` to get its verdict again. Measuring runs as a coroutine under a Qt
 * application; classifying is synchronous and needs none. Exit code 1 means no usable targets or
 * input, 2 wrong arguments.
 */
#include "tools/inspect/commands.h"

#include "core/line_quality.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect line            the user's line, measured on the built-in targets:\n"
        "         {\"level\": L, \"domestic\": [[MS or null, ...] per target], \"international\": [...],\n"
        "          \"ms\": ELAPSED}\n"
        "       harlix-inspect line classify   the verdict of {\"domestic\": [[...]...],\n"
        "                                        \"international\": [[...]...]} on stdin: {\"level\": L}\n");
    return 2;
}

void printLine(const Json& doc) {
    const std::string text = toStd(dumpJson(doc));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Json listsJson(const LineSampleLists& lists) {
    Json out = Json::array();
    for (const auto& list : lists) {
        Json samples = Json::array();
        // A sample without a value is written as null and so keeps its place in the list;
        // `listsFrom` reads null back the same way.
        for (const LineSample& s : list) samples.push_back(s ? Json(*s) : Json(nullptr));
        out.push_back(std::move(samples));
    }
    return out;
}

// A list of lists of whole numbers or nulls; none for anything else.
std::optional<LineSampleLists> listsFrom(const Json& doc, const char* member) {
    // One element of the wrong kind rejects the whole member: [[12, null], [30]] is taken,
    // [[12.5]] and [12] are not. An empty array is accepted and gives no lists.
    auto it = doc.find(member);
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    LineSampleLists lists;
    for (const Json& list : *it) {
        if (!list.is_array()) return std::nullopt;
        std::vector<LineSample> samples;
        for (const Json& s : list) {
            if (s.is_null())
                samples.push_back(std::nullopt);
            else if (s.is_number_integer())
                samples.push_back(s.get<int>());
            else
                return std::nullopt;
        }
        lists.push_back(std::move(samples));
    }
    return lists;
}

int classify() {
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const auto doc = parseJson(QByteArray::fromStdString(input));
    // Anything but an object leaves both results as none, so the single check below covers bad
    // JSON, a wrong top level and bad members alike.
    const auto domestic = doc && doc->is_object() ? listsFrom(*doc, "domestic") : std::nullopt;
    const auto international = doc && doc->is_object() ? listsFrom(*doc, "international") : std::nullopt;
    if (!domestic || !international) {
        std::fprintf(stderr,
                     "stdin is not {\"domestic\": [[MS or null, ...]...], \"international\": [...]}\n");
        return 1;
    }
    Json out = Json::object();
    out["level"] = toStd(lineLevelName(LineQuality::classifyLine(*domestic, *international)));
    printLine(out);
    return 0;
}

QCoro::Task<int> measure() {
    const std::optional<LineTargets> targets = LineTargets::fromBuiltin(BuiltinValues::instance());
    if (!targets) {
        std::fprintf(stderr, "no valid \"lineTargets\" in %s\n", toStd(BuiltinValues::defaultPath()).c_str());
        co_return 1;
    }
    QElapsedTimer clock;
    clock.start();
    // The task gets a name before it is awaited, so no temporary of the call lives inside the
    // co_await expression.
    auto measuring = LineQuality::measureSamples(*targets);
    const LineSamples samples = co_await measuring;
    // Taken before classifying and dumping, so `ms` covers the measuring alone.
    const qint64 elapsed = clock.elapsed();
    Json out = Json::object();
    out["level"] = toStd(lineLevelName(LineQuality::classifyLine(samples.domestic, samples.international)));
    out["domestic"] = listsJson(samples.domestic);
    out["international"] = listsJson(samples.international);
    out["ms"] = elapsed;
    printLine(out);
    co_return 0;
}

}  // namespace

// The line check on the built-in targets, or the verdict of given samples.
int lineCommand(int argc, char** argv) {
    // Handled before the application is built, as it has nothing to wait for.
    if (argc == 1 && std::strcmp(argv[0], "classify") == 0) return classify();
    if (argc != 0) return usage();
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    // Runs the event loop until the coroutine has ended and passes its code on, which is why `app`
    // has to exist by now.
    return QCoro::waitFor(measure());
}

}  // namespace harlix::inspect
