/*
 * Runs one subscription operation through the app's own controller and prints the result as JSON.
 * The words are checked before anything is opened, then the storage, HTTP client and controller
 * are built and the controller's loading is awaited. Each verb waits for its coroutine and ends in
 * one of two helpers, which put the log on stderr first and then give the exit code, so stdout
 * carries just the JSON.
 */
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/configs/stored_dates.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix::inspect {

namespace {
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect subs [--own-proxy RULE] [--timing] list | add URL [NAME] | refresh ID |\n"
        "                      update-url ID URL | rename ID NAME | remove ID | prune\n");
    return 2;
}

// These three turn an absent value into JSON null, so a missing number stays distinct from a
// stored 0.
Json text(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(); }
Json number(const std::optional<qint64>& v) { return v ? Json(*v) : Json(); }
Json date(const std::optional<QDateTime>& v) { return v ? Json(toStd(storedDateText(*v))) : Json(); }

// Every field by name, absent ones null, with what the lists derive from it.
Json describe(const Subscription& s) {
    Json links = Json::array();
    for (const QString& l : s.configUris) links.push_back(toStd(l));
    return Json{{"id", toStd(s.id)},
                {"name", toStd(s.name)},
                {"url", toStd(s.url)},
                {"updatedAt", date(s.updatedAt)},
                {"configUris", links},
                {"usedBytes", number(s.usedBytes)},
                {"totalBytes", number(s.totalBytes)},
                {"expireEpoch", number(s.expireEpoch)},
                {"emptyFetchAt", date(s.emptyFetchAt)},
                {"announce", text(s.announce)},
                {"speedTest", text(s.speedTest)},
                {"webPageUrl", text(s.webPageUrl)},
                {"supportUrl", text(s.supportUrl)},
                {"userNamed", s.userNamed},
                {"endedAt", date(s.endedAt)},
                {"endedReason", text(s.endedReason())},
                {"configCount", s.configCount()},
                {"browserUrl", text(s.browserUrl())}};
}

Json describe(const SubscriptionList& list) {
    Json out = Json::array();
    for (const Subscription& s : list) out.push_back(describe(s));
    return out;
}

// Flushes first, so that entries still buffered are in the state read next.
void printLog() {
    auto log = LogBuffer::current();
    log->flushNow();
    for (const LogEntry& e : *log->state()) std::fprintf(stderr, "%s\n", e.format().toUtf8().constData());
}

int failed(const SubFetchError& error) {
    printLog();
    std::fprintf(stderr, "harlix-inspect: %s (%s)\n",
                 SubscriptionsController::_why(error).toUtf8().constData(),
                 subFetchFailureKind(error).toUtf8().constData());
    return 1;
}

// The replace handler swaps invalid UTF-8, which a fetched name or link may hold, for a
// replacement character; the default handler would throw.
int printed(const Json& value) {
    printLog();
    std::printf("%s\n", value.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return 0;
}

// The longest wait of a 5 ms timer while the command ran: how long the event loop was held.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer wall, sinceTick;
    qint64 longestGap = 0;

    void start() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout,
                         [this] { longestGap = std::max(longestGap, sinceTick.restart()); });
        wall.start();
        sinceTick.start();
        timer.start();
    }
    void report() {
        // Counts the stretch since the last tick too, as no further tick will close it.
        longestGap = std::max(longestGap, sinceTick.elapsed());
        std::fprintf(stderr, "timing: wall %lld ms, longest gap %lld ms\n",
                     static_cast<long long>(wall.elapsed()), static_cast<long long>(longestGap));
    }
};
}  // namespace

int subsCommand(int argc, char** argv) {
    std::optional<QString> ownProxy;
    bool timing = false;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Options may stand anywhere among the words. A final --own-proxy without a value is kept
        // as a plain word, so "list --own-proxy" has n = 2 and gets the usage text.
        if (a == "--own-proxy" && i + 1 < argc) {
            ownProxy = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--timing") {
            timing = true;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return usage();
    const std::string verb = args[0];
    const std::size_t n = args.size();
    const bool known = (verb == "list" && n == 1) || (verb == "add" && (n == 2 || n == 3)) ||
                       (verb == "refresh" && n == 2) || (verb == "update-url" && n == 3) ||
                       (verb == "rename" && n == 3) || (verb == "remove" && n == 2) ||
                       (verb == "prune" && n == 1);
    if (!known) return usage();
    // Gives a null string past the end, which is how add passes on a missing NAME.
    auto arg = [&](std::size_t i) { return i < n ? QString::fromLocal8Bit(args[i].c_str()) : QString(); };

    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    auto storage = std::make_shared<AppStorage>();
    // The shared client is not owned here, so the deleter does nothing.
    auto http = std::shared_ptr<HttpClient>(&HttpClient::shared(), [](HttpClient*) {});
    auto client = std::make_shared<SubClient>(http, &SubClient::runningVersion);
    LoopWatch watch;
    // Started before the controller exists, so the time spent loading is measured as well. The
    // timer needs the application object above.
    if (timing) watch.start();
    auto controller = SubscriptionsController::create(
        storage, client, [ownProxy]() -> QCoro::Task<std::optional<QString>> { co_return ownProxy; });
    // The stored list must be loaded before a verb reads or changes it.
    QCoro::waitFor(controller->ready());

    int code = 0;
    if (verb == "list") {
        code = printed(describe(*controller->state()));
    } else if (verb == "add" || verb == "refresh" || verb == "update-url") {
        // add takes the name first and the URL second, the reverse of the command line.
        SubResult<Subscription> r = verb == "add" ? QCoro::waitFor(controller->add(arg(2), arg(1)))
                                    : verb == "refresh"
                                        ? QCoro::waitFor(controller->refresh(arg(1)))
                                        : QCoro::waitFor(controller->updateUrl(arg(1), arg(2)));
        code = r.ok() ? printed(describe(*r.value)) : failed(*r.error);
    } else if (verb == "rename") {
        // Rename and remove report only whether the save worked, so the whole list is printed to
        // show the effect.
        const bool saved = QCoro::waitFor(controller->rename(arg(1), arg(2).trimmed()));
        code = saved ? printed(describe(*controller->state()))
                     : failed(SubFetchError::ofState("the save failed"));
    } else if (verb == "remove") {
        const bool saved = QCoro::waitFor(controller->remove(arg(1)));
        code = saved ? printed(describe(*controller->state()))
                     : failed(SubFetchError::ofState("the save failed"));
    } else {
        // The ids are gone from the list by now, so what was removed is printed beside what is
        // left.
        const QStringList removed = QCoro::waitFor(controller->pruneEnded({}));
        Json names = Json::array();
        for (const QString& r : removed) names.push_back(toStd(r));
        code = printed(Json{{"removed", names}, {"subscriptions", describe(*controller->state())}});
    }
    if (timing) watch.report();
    return code;
}

}  // namespace harlix::inspect
