// App links on the current environment's stores: one link taken in as after a yes, the running
// instance's server with a started intake, or a start of the program as the desktop makes it.
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "core/l10n/strings.h"
#include "data/models/json.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/new_id.h"
#include "features/configs/subscriptions_controller.h"
#include "features/links/instance_claim.h"
#include "features/links/instance_path.h"
#include "features/links/link_host.h"
#include "features/links/link_intake.h"
#include "features/logs/log_buffer.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace harlix::inspect {

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect links handle TEXT | listen --answer yes|no | launch [ARG...]\n");
    return 2;
}

void printLine(const Json& value) {
    std::printf("%s\n", dumpJson(value).toUtf8().constData());
    std::fflush(stdout);
}

Json text(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(); }

// An English dashboard that answers every question the same way and keeps the last toast.
class AnsweringSurface final : public LinkSurface {
public:
    explicit AnsweringSurface(bool answer) : answer_(answer) {}
    bool mounted() const override { return true; }
    QLocale locale() const override { return QLocale(QLocale::English); }
    void toast(LinkToast toast) override { last = std::move(toast); }
    QCoro::Task<bool> ask(QString question, QString /*addLabel*/) override {
        // Recorded apart from the answer, so `listen` can tell a link that was declined from one
        // that was never asked about.
        asked = true;
        std::fprintf(stderr, "asked: %s\n", question.toUtf8().constData());
        co_return answer_;
    }

    // Called between links; without it a link that shows no toast would be reported with the
    // previous one's.
    void reset() {
        asked = false;
        last.reset();
    }
    bool asked = false;
    std::optional<LinkToast> last;

private:
    bool answer_;
};

// The stores of the data file, and the add the connect list makes of a subscription link: saved
// pending, then downloaded. Each add's end is counted, so that a command can wait for them.
struct Stores {
    std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>();
    std::shared_ptr<ImportedConfigsController> imported = ImportedConfigsController::create(storage);
    // The HTTP client is the process-wide one; the empty deleter lets it be passed as a shared_ptr
    // without being deleted along with it.
    std::shared_ptr<SubscriptionsController> subscriptions = SubscriptionsController::create(
        storage,
        std::make_shared<SubClient>(std::shared_ptr<HttpClient>(&HttpClient::shared(), [](HttpClient*) {}),
                                    &SubClient::runningVersion),
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    int addsRunning = 0;

    QCoro::Task<void> addLive(QString name, QString url, bool adoptTitle) {
        // Counted before the first await, so a waiter that looks right after the call already sees
        // this add.
        ++addsRunning;
        const QString id = newId();
        // Each step started first, then awaited: GCC 12 destroys temporaries of a co_await
        // expression twice.
        auto adding = subscriptions->addPending(name, url, id, !adoptTitle);
        co_await adding;
        auto downloading = subscriptions->refresh(id, SubRefreshOptions{adoptTitle, std::nullopt});
        SubResult<Subscription> r = co_await downloading;
        // A failed download is reported and the count still drops, so `waitForAdds` can end; the
        // pending entry is not removed here.
        if (!r.ok())
            std::fprintf(stderr, "download: %s\n",
                         SubscriptionsController::_why(*r.error).toUtf8().constData());
        --addsRunning;
    }
};

// `stores` is captured by reference, so it has to outlive the intake made from these parts; both
// callers declare it first. The surface is shared, so what it recorded can be read after the
// intake has used it.
LinkIntakeParts partsOver(Stores& stores, std::shared_ptr<AnsweringSurface> surface,
                          std::shared_ptr<LinksChannel> channel) {
    LinkIntakeParts parts;
    parts.channel = std::move(channel);
    parts.contextOf = [surface] { return surface; };
    parts.imported = stores.imported;
    parts.subscriptions = stores.subscriptions;
    parts.softRefresh = []() -> QCoro::Task<void> { co_return; };
    parts.addSubscriptionLive = [&stores](QString name, QString url, bool adoptTitle) {
        return stores.addLive(std::move(name), std::move(url), adoptTitle);
    };
    parts.requestQuickConnect = [] { printLine(Json{{"quickConnect", true}}); };
    return parts;
}

Json toastOf(const AnsweringSurface& surface) {
    if (!surface.last) return Json{{"toast", nullptr}, {"text", nullptr}};
    return Json{{"toast", toStd(surface.last->key)}, {"text", toStd(surface.last->text)}};
}

// Looks again every 20 ms until the count is 0, and returns at once when nothing runs. It holds a
// reference, so `stores` must live until the task ends.
QCoro::Task<void> waitForAdds(const Stores& stores) {
    while (stores.addsRunning > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

// `_handle` is called directly, without the channel or `start`, and the surface says yes to its
// question. The caller must have made the application, since the waits below run an event loop.
int handle(const QString& link) {
    Stores stores;
    auto surface = std::make_shared<AnsweringSurface>(true);
    auto intake = LinkIntake::create(partsOver(stores, surface, std::make_shared<LinksChannel>()));
    // Also when the link turns out to be nothing: a load still running off the loop must not
    // outlive the application.
    QCoro::waitFor(stores.imported->ready());
    QCoro::waitFor(stores.subscriptions->ready());
    const std::optional<QString> failure = QCoro::waitFor(intake->_handle(link));
    // Adds are tracked by their own count, so they are waited for apart from the link; returning
    // while one runs would destroy `stores` under it.
    QCoro::waitFor(waitForAdds(stores));
    if (failure) {
        std::fprintf(stderr, "harlix-inspect: %s\n", failure->toUtf8().constData());
        return 1;
    }
    printLine(toastOf(*surface));
    return 0;
}

// Handovers one after another, so that each line tells what its own link did.
struct Listener {
    // Declared first and so destroyed last: the intake's parts refer to it.
    Stores stores;
    std::shared_ptr<AnsweringSurface> surface;
    std::shared_ptr<LinksChannel> channel = std::make_shared<LinksChannel>();
    LinkHost host{channel, LaunchRequest{}};
    std::shared_ptr<LinkIntake> intake;
    std::deque<LaunchRequest> queue;
    bool draining = false;

    explicit Listener(bool answer) : surface(std::make_shared<AnsweringSurface>(answer)) {
        intake = LinkIntake::create(partsOver(stores, surface, channel));
    }

    void take(LaunchRequest request) {
        // A request that comes in while another is being handled just joins the queue, and the
        // running `drain` picks it up. Two links sent together thus give two lines in order,
        // without mixing their toasts.
        queue.push_back(std::move(request));
        if (!draining) drain();
    }

    // Runs at once up to its first suspension, so `draining` is set before `take` returns. `take`
    // drops the task, which then goes on under the event loop, so the listener must live as long
    // as the loop runs.
    QCoro::Task<void> drain() {
        draining = true;
        while (!queue.empty()) {
            LaunchRequest next = std::move(queue.front());
            queue.pop_front();
            if (next.link) {
                surface->reset();
                auto taking = channel->callApp({QStringLiteral("link"), *next.link});
                const ChannelReply reply = co_await taking;
                // Waited for before printing, so a toast shown while an add runs lands in this
                // link's line.
                co_await waitForAdds(stores);
                Json line = Json{{"link", toStd(*next.link)}, {"asked", surface->asked}};
                line["toast"] = surface->last ? Json(toStd(surface->last->key)) : Json();
                if (!reply.ok()) line["error"] = toStd(reply.error);
                printLine(line);
            }
            // Comes after the link, so a request with both does the link first. Nothing is printed
            // here; the `requestQuickConnect` part prints its own line when it is called.
            if (next.quickConnect) {
                auto connecting = channel->callApp({QStringLiteral("quickConnect"), QVariant()});
                co_await connecting;
            }
        }
        // No await lies between the last look at the queue and this line, so a request cannot slip
        // in unnoticed.
        draining = false;
    }
};

int listen(bool answer) {
    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) {
        std::fprintf(stderr, "harlix-inspect: no signal descriptor\n");
        return 1;
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    QSocketNotifier notifier(signals, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [signals] {
        signalfd_siginfo info{};
        while (::read(signals, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });

    // The in-app log on stderr as it is published (refused clients, dropped messages).
    std::shared_ptr<LogBuffer> log = LogBuffer::current();
    // Counts the entries already written. With 5 printed and a state of 7, entries 5 and 6 follow;
    // a state of 2 is shorter than what was printed, so counting starts again from 0.
    qsizetype printed = 0;
    QObject::connect(log.get(), &NotifierBase::changed, [log, &printed] {
        const auto& entries = *log->state();
        if (entries.size() < printed) printed = 0;
        for (qsizetype i = printed; i < entries.size(); ++i)
            std::fprintf(stderr, "%s\n", entries[i].format().toUtf8().constData());
        std::fflush(stderr);
        printed = entries.size();
    });

    // Made after the log is connected, so that messages from building it are shown too.
    Listener listener(answer);
    // Loaded before the socket is claimed, so a link cannot arrive ahead of the stores it writes
    // to.
    QCoro::waitFor(listener.stores.imported->ready());
    QCoro::waitFor(listener.stores.subscriptions->ready());
    InstanceClaim claim =
        claimInstance(instanceSocketPath(), LaunchRequest{},
                      [&listener](LaunchRequest request) { listener.take(std::move(request)); });
    // Without a server the claim was not won: either a running instance took the empty request, or
    // claiming failed with a reason.
    if (!claim.server) {
        std::fprintf(stderr, "harlix-inspect: %s\n",
                     claim.handedOver ? "another instance runs" : claim.error.toUtf8().constData());
        return 1;
    }
    listener.intake->start();
    // Printed once the socket is claimed and the intake started, so a caller can wait for this
    // line before sending links.
    printLine(Json{{"listening", toStd(claim.server->path())}});
    const int code = app.exec();
    ::close(signals);
    return code;
}

// What the program's start does before its window: hand the request to the running instance.
int launch(int argc, char** argv) {
    QStringList arguments{QStringLiteral("Harlix")};
    for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
    const LaunchRequest request = parseLaunchArguments(arguments);
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    const HandOver handOver = handOverToInstance(instanceSocketPath(), request);
    // Exit codes tell the outcomes apart: 0 taken, 3 no instance running, 1 refused. When none
    // runs, the parsed request is printed, which shows what the arguments were read as.
    switch (handOver.outcome) {
        case HandOver::Outcome::taken:
            printLine(Json{{"handedOver", true}});
            return 0;
        case HandOver::Outcome::noneRuns:
            printLine(Json{
                {"handedOver", false}, {"link", text(request.link)}, {"quickConnect", request.quickConnect}});
            return 3;
        case HandOver::Outcome::refused:
            break;
    }
    std::fprintf(stderr, "harlix-inspect: refused: %s\n", handOver.why.toUtf8().constData());
    printLine(Json{{"handedOver", false}, {"refused", toStd(handOver.why)}});
    return 1;
}
}  // namespace

int linksCommand(int argc, char** argv) {
    // The application is made here for `handle`, which builds none of its own; `listen` makes it
    // after its signal descriptor and `launch` after parsing.
    if (argc == 2 && std::strcmp(argv[0], "handle") == 0) {
        int qargc = 1;
        char name[] = "harlix-inspect";
        char* qargv[] = {name, nullptr};
        QCoreApplication app(qargc, qargv);
        return handle(QString::fromLocal8Bit(argv[1]));
    }
    if (argc == 3 && std::strcmp(argv[0], "listen") == 0 && std::strcmp(argv[1], "--answer") == 0 &&
        (std::strcmp(argv[2], "yes") == 0 || std::strcmp(argv[2], "no") == 0)) {
        return listen(std::strcmp(argv[2], "yes") == 0);
    }
    // What follows the verb is left to `parseLaunchArguments`, so `launch` alone is accepted too.
    if (argc >= 1 && std::strcmp(argv[0], "launch") == 0) return launch(argc - 1, argv + 1);
    return usage();
}

}  // namespace harlix::inspect
