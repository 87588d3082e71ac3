#include "core/endpoint/doh_resolver.h"

#include <QElapsedTimer>

#include "core/async_result.h"
#include "core/builtin_values.h"
#include "core/http/http_client.h"
#include "data/models/json.h"
#include "platform/debug_console.h"

namespace harlix {

struct DohResolver::State {
    HttpClient& http;
    QList<Provider> providers;
};

namespace {

DohResolver::Provider providerFor(QString address, const char* path) {
    const QString prefix =
        QStringLiteral("https://") + address + QLatin1String(path) + QStringLiteral("?name=");
    // The host goes in as written; the resolvers take it unescaped.
    return [prefix](const QString& host) { return prefix + host + QStringLiteral("&type=A"); };
}

// The look-up's answer: the first non-empty list, or empty once every query has answered.
struct Race {
    explicit Race(qsizetype queries) : left(queries) {}
    AsyncResult<QStringList> result;
    qsizetype left;

    void answer(QStringList addresses) {
        --left;
        if (result.isSet()) return;
        if (!addresses.isEmpty() || left == 0) result.set(std::move(addresses));
    }
};

QCoro::Task<void> runQuery(QCoro::Task<QStringList> query, std::shared_ptr<Race> race) {
    race->answer(co_await std::move(query));
}

}  // namespace

DohResolver::DohResolver(HttpClient& http, QStringList addresses) {
    QList<Provider> providers;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        providers.append(providerFor(addresses[i], i < 2 ? "/dns-query" : "/resolve"));
    state_ = std::make_shared<const State>(State{http, std::move(providers)});
}

DohResolver DohResolver::fromBuiltin(HttpClient& http, const BuiltinValues& builtin) {
    return DohResolver(http, builtin.dohResolvers().value_or(QStringList{}));
}

const QList<DohResolver::Provider>& DohResolver::providers() const { return state_->providers; }

QCoro::Task<QStringList> DohResolver::resolveA(QString host) const {
    auto state = state_;
    QElapsedTimer clock;
    clock.start();
    QStringList found;
    if (!state->providers.isEmpty()) {
        auto race = std::make_shared<Race>(state->providers.size());
        // Every query runs to its end on its own; only the first useful answer is awaited.
        for (const Provider& provider : state->providers) runQuery(_query(state, provider(host)), race);
        found = co_await race->result;
    }
    dbg::print(u"ep",
               QStringLiteral("doh %1 -> %2 ip(s) in %3ms").arg(host).arg(found.size()).arg(clock.elapsed()));
    co_return found;
}

QCoro::Task<QStringList> DohResolver::_query(std::shared_ptr<const State> state, QString url) {
    HttpRequest request;
    request.url = QUrl(url);
    request.headers = {{"accept", "application/dns-json"}};
    request.connectTimeout = kConnectTimeout;
    request.responseTimeout = kReceiveTimeout;
    request.receiveTimeout = kReceiveTimeout;
    const HttpResponse response = co_await state->http.send(std::move(request));
    if (!response.ok() || response.status < 200 || response.status > 299) co_return QStringList{};
    co_return _parse(response.body);
}

QStringList DohResolver::_parse(const QByteArray& body) {
    if (body.isEmpty()) return {};
    const std::optional<Json> json = parseJson(body);
    if (!json || !json->is_object()) return {};
    auto answers = json->find("Answer");
    if (answers == json->end() || !answers->is_array()) return {};
    QStringList addresses;
    for (const Json& record : *answers) {
        if (!record.is_object()) continue;
        auto type = record.find("type");
        if (type == record.end() || !type->is_number() || type->get<double>() != 1.0) continue;
        auto data = record.find("data");
        if (data == record.end()) continue;
        const QString text = data->is_string() ? toQ(data->get<std::string>()) : toQ(data->dump());
        if (_isIpv4(text)) addresses.append(text);
    }
    return addresses;
}

bool DohResolver::_isIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255) return false;
    }
    return true;
}

}  // namespace harlix
