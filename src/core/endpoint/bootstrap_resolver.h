#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/endpoint/endpoint_doc.h"
#include "core/endpoint/endpoint_verifier.h"
#include "core/http/http_request.h"

namespace harlix {

class BuiltinValues;
class HttpClient;

// A DNS-over-HTTPS client of its own with its own verifier, built beside the fetcher. It has no
// operations and nothing calls it.
struct DnsCryptoResolver {
    explicit DnsCryptoResolver(QString publicKeyBase64);
    HttpRequest request;  // 4 s limits, "accept: application/dns-json"
    EndpointVerifier verifier;
};

// Fetches the signed endpoint document from its mirrors, all at once, and gives the first one
// whose signature verifies. Copies share one fetcher; a fetch in flight keeps what it needs.
class BootstrapResolver {
public:
    // http must outlive every fetch; sources are the mirrors' URLs in order.
    BootstrapResolver(HttpClient& http, QStringList sources, QString publicKeyBase64);
    // The built-in mirrors and key.
    static BootstrapResolver fromBuiltin(HttpClient& http, const BuiltinValues& builtin);

    // None when no mirror gave a verified document, or at once when no key is configured.
    QCoro::Task<std::optional<EndpointDoc>> fetch() const;

    const QStringList& sources() const;
    bool isConfigured() const;

private:
    struct State;
    static QCoro::Task<std::optional<EndpointDoc>> _fetchOne(std::shared_ptr<const State> state, QString url);
    std::shared_ptr<const State> state_;
};

// The two mirrors' URLs of the built-in values (empty when none are built in).
QStringList builtinBootstrapSources(const BuiltinValues& builtin);

}  // namespace harlix
