/*
 * Runs one backend call from the command line through the app's own providers and prints the
 * outcome as JSON. backendCommand checks the verb and its arguments, then blocks on the matching
 * coroutine, which takes its clients from a container made for this run. All verbs but doh first
 * go through initialized, so that the endpoint manager has settled on an origin. The exit code is
 * 0 for a result, 1 for a refused API call and 2 for wrong usage.
 */
#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/endpoint/doh_resolver.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/http/http_client.h"
#include "core/providers/providers.h"
#include "core/telemetry/telemetry.h"
#include "data/api/api_client.h"
#include "data/api/tv_pair_api.h"
#include "data/models/json.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect backend start | get PATH | post PATH JSON | heartbeat [N] | doh HOST |"
        " tv-wait ID TOKEN [WAIT_MS]\n");
    return 2;
}

void print(const Json& value) { std::printf("%s\n", value.dump(2).c_str()); }

// Null when the error carries no status, which keeps such a failure apart from a reply with a
// status code.
Json statusJson(const std::optional<int>& status) { return status ? Json(*status) : Json(nullptr); }

// The body of a 2xx reply, else the refusal as {"message", "status"}; exit code 0 or 1.
int printResult(const ApiResult<Json>& result) {
    if (result.ok()) {
        print(result.value());
        return 0;
    }
    print(Json{{"message", result.error().message.toStdString()},
               {"status", statusJson(result.error().status)}});
    return 1;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// one is added. The "?" is reached only by a value outside the listed ones.
const char* statusName(TvPairStatus status) {
    switch (status) {
        case TvPairStatus::pending:
            return "pending";
        case TvPairStatus::paired:
            return "paired";
        case TvPairStatus::expired:
            return "expired";
    }
    return "?";
}

const char* outcomeName(Telemetry::Outcome outcome) {
    switch (outcome) {
        case Telemetry::Outcome::skipped:
            return "skipped";
        case Telemetry::Outcome::sent:
            return "sent";
        case Telemetry::Outcome::failed:
            return "failed";
    }
    return "?";
}

// Reads the argument in the local encoding. Callers dereference the result without a check, which
// is valid only because backendCommand has compared argc first.
std::optional<QString> arg(int argc, char** argv, int i) {
    if (i >= argc) return std::nullopt;
    return QString::fromLocal8Bit(argv[i]);
}

QCoro::Task<void> initialized(ProviderContainer& container);

// Reports where the start-up check ended: the pool of origins, the one in use and the last good
// one read back from storage. The last two are null when there is none.
QCoro::Task<int> start(ProviderContainer& container) {
    co_await initialized(container);
    auto manager = container.get(endpointManagerProvider);
    Json pool = Json::array();
    for (const Endpoint& e : manager->pool()) pool.push_back(e.origin().toStdString());
    const auto current = manager->current();
    const auto lastGood =
        co_await container.get(appStorageProvider)->read(QString::fromLatin1(EndpointManager::kLastGoodKey));
    print(Json{{"pool", pool},
               {"current", current ? Json(current->origin().toStdString()) : Json(nullptr)},
               {"lastGood", lastGood ? Json(lastGood->toStdString()) : Json(nullptr)}});
    co_return 0;
}

// Every call waits for the manager's start and its start-up check, so it begins from the origin
// that check settled on: a call racing the check could see the check's fresh pin as no new
// address and move along the pool.
QCoro::Task<void> initialized(ProviderContainer& container) {
    auto manager = container.get(endpointManagerProvider);
    co_await manager->initialize();
    co_await manager->startupCheckDone();
}

QCoro::Task<int> get(ProviderContainer& container, QString path) {
    co_await initialized(container);
    const ApiResult<Json> result = co_await container.get(apiClientProvider)->get(path);
    co_return printResult(result);
}

QCoro::Task<int> post(ProviderContainer& container, QString path, Json body) {
    co_await initialized(container);
    const ApiResult<Json> result = co_await container.get(apiClientProvider)->post(path, body);
    co_return printResult(result);
}

QCoro::Task<int> heartbeat(ProviderContainer& container, int calls) {
    co_await initialized(container);
    auto telemetry = container.get(telemetryProvider);
    Json outcomes = Json::array();
    // The calls run one after another, each awaited before the next, so the array shows how
    // earlier heartbeats affect later ones.
    for (int i = 0; i < calls; ++i) outcomes.push_back(outcomeName(co_await telemetry->heartbeat()));
    print(outcomes);
    co_return 0;
}

// Does not wait for the endpoint manager: the resolver is built from the HTTP client and the
// built-in values alone, so it can be tried without any origin being settled.
QCoro::Task<int> doh(ProviderContainer& container, QString host) {
    const DohResolver resolver =
        DohResolver::fromBuiltin(*container.get(httpClientProvider), *container.get(builtinValuesProvider));
    const QStringList addresses = co_await resolver.resolveA(host);
    Json list = Json::array();
    for (const QString& a : addresses) list.push_back(a.toStdString());
    print(list);
    co_return 0;
}

// Waits for a pairing that already exists: the session is rebuilt from the id and the poll token
// given, and nothing is created here. An expired pairing is still a result with exit code 0; only
// a failed call gives 1.
QCoro::Task<int> tvWait(ProviderContainer& container, QString id, QString token, std::optional<int> waitMs) {
    co_await initialized(container);
    std::shared_ptr<TvPairApi> api = container.get(tvPairApiProvider);
    // The provider's instance keeps its own wait time, so another one is built around the same API
    // client only when a time was given.
    if (waitMs)
        api =
            std::make_shared<TvPairApi>(container.get(apiClientProvider), std::chrono::milliseconds(*waitMs));
    TvPairSession session;
    session.id = id;
    session.pollToken = token;
    const ApiResult<TvPairResult> result = co_await api->wait(session, HttpCancel());
    if (!result.ok()) {
        print(Json{{"message", result.error().message.toStdString()},
                   {"status", statusJson(result.error().status)}});
        co_return 1;
    }
    const TvPairResult& r = result.value();
    print(Json{{"status", statusName(r.status)},
               {"subUrl", r.subUrl.toStdString()},
               {"name", r.name.toStdString()}});
    co_return 0;
}

}  // namespace

int backendCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    // The block below ends the container before the application, so the providers are torn down
    // while Qt's application object still exists.
    int code = 2;
    {
        ProviderContainer container;
        const std::string verb = argv[0];
        if (verb == "start" && argc == 1) {
            code = QCoro::waitFor(start(container));
        } else if (verb == "get" && argc == 2) {
            code = QCoro::waitFor(get(container, *arg(argc, argv, 1)));
        } else if (verb == "post" && argc == 3) {
            // Parsed before anything is sent, so bad JSON costs no request and ends with 2.
            const auto body = parseJson(*arg(argc, argv, 2));
            if (!body) {
                std::fprintf(stderr, "harlix-inspect: JSON is not JSON text\n");
                return 2;
            }
            code = QCoro::waitFor(post(container, *arg(argc, argv, 1), *body));
        } else if (verb == "heartbeat" && argc <= 2) {
            const int calls = argc == 2 ? std::atoi(argv[1]) : 1;
            // atoi gives 0 for text that is not a number, so this check refuses "abc" as well as 0
            // and negative counts. Without an argument one heartbeat is sent. The wait time of
            // tv-wait is checked in the same way.
            if (calls < 1) return usage();
            code = QCoro::waitFor(heartbeat(container, calls));
        } else if (verb == "doh" && argc == 2) {
            code = QCoro::waitFor(doh(container, *arg(argc, argv, 1)));
        } else if (verb == "tv-wait" && (argc == 3 || argc == 4)) {
            std::optional<int> waitMs;
            if (argc == 4) waitMs = std::atoi(argv[3]);
            if (waitMs && *waitMs < 1) return usage();
            code = QCoro::waitFor(tvWait(container, *arg(argc, argv, 1), *arg(argc, argv, 2), waitMs));
        } else {
            return usage();
        }
    }
    return code;
}

}  // namespace harlix::inspect
