#pragma once

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>

#include "core/http/http_request.h"
#include "core/http/http_response.h"

namespace harlix {

class HttpTrust;

// One exchange of HttpClient: its libcurl easy handle, the answer as it arrives, and the
// coroutine waiting for it. The client drives it; nothing here touches the multi handle.
class HttpTransfer {
public:
    HttpTransfer(HttpRequest request, const HttpTrust& trust);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Builds the easy handle; an error when the request cannot be sent as given.
    std::optional<HttpError> prepare();

    void* easy() const { return easy_; }
    const HttpRequest& request() const { return request_; }
    bool done() const { return done_; }

    // Ends the exchange with libcurl's result, or with an error of the client's own
    // (a time limit, a cancel) that wins over it.
    void complete(int curlCode, std::optional<HttpError> own = std::nullopt);
    HttpResponse takeResponse() { return std::move(response_); }

    // co_await transfer.finished(): resumes once complete() ran and the client resumed it.
    auto finished() {
        struct Awaiter {
            HttpTransfer* t;
            bool await_ready() const noexcept { return t->done_; }
            void await_suspend(std::coroutine_handle<> h) noexcept { t->waiter_ = h; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    void resumeWaiter();

    QString where() const;  // "host:port" of the URL, for error texts

    // Limits the client enforces itself (libcurl has none of this shape).
    QTimer responseTimer;
    QTimer receiveTimer;
    int cancelListener = 0;

private:
    // The steps of prepare(), in order; each sets one concern of the easy handle.
    std::optional<HttpError> _checkRequest() const;
    void _setBasics();
    void _setMethodAndBody(const QByteArray& method);
    void _setHeaders();
    void _setLimits(const QByteArray& method);
    void _setRedirects();
    void _setProxy();
    std::optional<HttpError> _setPin();  // the pinned address and port to connect to, if any
    void _setTls();

    static size_t _onHeader(char* data, size_t size, size_t count, void* self);
    static size_t _onBody(char* data, size_t size, size_t count, void* self);
    bool _headerLine(QByteArrayView line);
    bool _endOfHead();
    HttpError _errorFor(int curlCode) const;

    enum class Stop { None, TooLarge, Aborted, Downgrade };

    HttpRequest request_;
    const HttpTrust& trust_;
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    void* connectTo_ = nullptr;
    char errorText_[256] = {};

    HttpResponse response_;
    QList<HttpHeader> head_;  // headers of the answer being read
    bool headDone_ = false;   // the final answer's headers are in
    qint64 received_ = 0;
    Stop stop_ = Stop::None;
    QUrl refusedTarget_;

    bool done_ = false;
    std::coroutine_handle<> waiter_;
};

}  // namespace harlix
