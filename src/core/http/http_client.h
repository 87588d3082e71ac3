#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

#include "core/http/http_cancel.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"

namespace harlix {

// The app's HTTP(S) client: libcurl's multi interface driven by the Qt event loop of the thread
// that owns the client, so any number of requests run at once and none blocks the loop.
//
//     HttpRequest req;
//     req.url = QUrl("https://rules.example.com/rules/a.srs");
//     req.responseTimeout = 30s;
//     HttpResponse r = co_await HttpClient::shared().send(std::move(req));
//     if (!r.ok()) log(r.error->text); else use(r.status, r.body);
//
// TLS is always verified, against the system's certificates plus those of the PEM file named by
// HARLIX_EXTRA_CA. Failures come back as HttpResponse::error; send() never throws.
class HttpClient : public QObject {
public:
    // extraCaFile: the PEM file whose certificates are trusted beside the system's.
    explicit HttpClient(std::optional<QString> extraCaFile = extraCaFromEnvironment(),
                        QObject* parent = nullptr);
    ~HttpClient() override;  // requests still running end with Cancelled

    // The process's client, made on first use on the calling thread (the app's UI thread).
    static HttpClient& shared();
    static std::optional<QString> extraCaFromEnvironment();

    // Runs one exchange; it completes on this client's thread.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    int running() const;  // exchanges in flight

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace harlix
