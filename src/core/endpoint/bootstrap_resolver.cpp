#include "core/endpoint/bootstrap_resolver.h"

#include "core/async_result.h"
#include "core/builtin_values.h"
#include "core/http/http_client.h"
#include "platform/debug_console.h"

namespace harlix {

namespace {

constexpr std::chrono::milliseconds kMirrorTimeout{8000};
constexpr std::chrono::milliseconds kCryptoDnsTimeout{4000};

// The fetch's answer: the first document, or none once every mirror has answered.
struct Race {
    explicit Race(qsizetype mirrors) : left(mirrors) {}
    AsyncResult<std::optional<EndpointDoc>> result;
    qsizetype left;

    void answer(std::optional<EndpointDoc> doc) {
        --left;
        if (result.isSet()) return;
        if (doc || left == 0) result.set(std::move(doc));
    }
};

QCoro::Task<void> runFetch(QCoro::Task<std::optional<EndpointDoc>> fetch, std::shared_ptr<Race> race) {
    race->answer(co_await std::move(fetch));
}

}  // namespace

DnsCryptoResolver::DnsCryptoResolver(QString publicKeyBase64) : verifier(std::move(publicKeyBase64)) {
    request.connectTimeout = kCryptoDnsTimeout;
    request.responseTimeout = kCryptoDnsTimeout;
    request.receiveTimeout = kCryptoDnsTimeout;
    request.headers = {{"accept", "application/dns-json"}};
}

struct BootstrapResolver::State {
    HttpClient& http;
    QStringList sources;
    EndpointVerifier verifier;
    DnsCryptoResolver cryptoDns;
};

BootstrapResolver::BootstrapResolver(HttpClient& http, QStringList sources, QString publicKeyBase64)
    : state_(std::make_shared<const State>(State{http, std::move(sources), EndpointVerifier(publicKeyBase64),
                                                 DnsCryptoResolver(publicKeyBase64)})) {}

BootstrapResolver BootstrapResolver::fromBuiltin(HttpClient& http, const BuiltinValues& builtin) {
    return BootstrapResolver(http, builtinBootstrapSources(builtin),
                             builtin.endpointPublicKey().value_or(QString()));
}

QStringList builtinBootstrapSources(const BuiltinValues& builtin) {
    return builtin.bootstrapSources().value_or(QStringList{});
}

const QStringList& BootstrapResolver::sources() const { return state_->sources; }

bool BootstrapResolver::isConfigured() const { return state_->verifier.isConfigured(); }

QCoro::Task<std::optional<EndpointDoc>> BootstrapResolver::fetch() const {
    auto state = state_;
    if (!state->verifier.isConfigured() || state->sources.isEmpty()) co_return std::nullopt;
    auto race = std::make_shared<Race>(state->sources.size());
    // The slower mirrors run on to their end; their answers are dropped.
    for (const QString& url : state->sources) runFetch(_fetchOne(state, url), race);
    std::optional<EndpointDoc> doc = co_await race->result;
    co_return doc;
}

QCoro::Task<std::optional<EndpointDoc>> BootstrapResolver::_fetchOne(std::shared_ptr<const State> state,
                                                                     QString url) {
    HttpRequest request;
    request.url = QUrl(url);
    request.headers = {{"User-Agent", "Quindle/1.0"}};
    request.connectTimeout = kMirrorTimeout;
    request.responseTimeout = kMirrorTimeout;
    request.receiveTimeout = kMirrorTimeout;
    const HttpResponse response = co_await state->http.send(std::move(request));
    if (!response.ok()) {
        dbg::print(u"ep", QStringLiteral("mirror %1: %2").arg(url, response.error->text));
        co_return std::nullopt;
    }
    if (response.status < 200 || response.status > 299 || response.body.isEmpty()) {
        dbg::print(u"ep", QStringLiteral("mirror %1: status %2, %3 bytes")
                              .arg(url)
                              .arg(response.status)
                              .arg(response.body.size()));
        co_return std::nullopt;
    }
    auto envelope = SignedEnvelope::parse(response.body);
    if (auto* e = std::get_if<EndpointDocError>(&envelope)) {
        dbg::print(u"ep", QStringLiteral("mirror %1: %2").arg(url, e->text));
        co_return std::nullopt;
    }
    if (!co_await state->verifier.verify(std::get<SignedEnvelope>(envelope))) {
        dbg::print(u"ep", QStringLiteral("mirror %1: signature does not verify").arg(url));
        co_return std::nullopt;
    }
    auto doc = EndpointDoc::fromPayloadBytes(std::get<SignedEnvelope>(envelope).payload);
    if (auto* e = std::get_if<EndpointDocError>(&doc)) {
        dbg::print(u"ep", QStringLiteral("mirror %1: %2").arg(url, e->text));
        co_return std::nullopt;
    }
    co_return std::get<EndpointDoc>(std::move(doc));
}

}  // namespace harlix
