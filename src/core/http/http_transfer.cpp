/*
 * Carries one HTTP exchange through a libcurl easy handle: it checks the request, turns it into
 * options, gathers the answer and maps failures to HttpError. prepare() comes first, then libcurl
 * calls _onHeader and _onBody as data arrives, then complete() settles the result and
 * resumeWaiter() wakes the waiting coroutine. The callbacks stop libcurl by returning a short
 * count, so they leave the reason in stop_, where _errorFor finds it. Headers collect in head_ and
 * are copied to response_ only when an answer proves to be the final one.
 */
#include "core/http/http_transfer.h"

#include <QHostAddress>
#include <QRegularExpression>

#include "core/http/curl_library.h"

#include "core/http/http_trust.h"

namespace harlix {

namespace {

// NUL counts too: libcurl takes header lines as C strings and would cut the value there.
bool hasLineBreak(QByteArrayView v) { return v.contains('\r') || v.contains('\n') || v.contains('\0'); }

bool isToken(QByteArrayView name) {
    if (name.isEmpty()) return false;
    // A space or control character would break the request line, and a colon would end a header's
    // name early. Bytes from 0x80 up are refused on every platform: they are negative where char
    // is signed and above 127 where it is not.
    for (char c : name)
        if (c <= ' ' || c == ':' || c >= 127) return false;
    return true;
}

HttpError makeError(HttpError::Kind kind, QString text) { return HttpError{kind, std::move(text)}; }

HttpError timeoutError(HttpError::Limit limit, QString text) {
    return HttpError{HttpError::Kind::Timeout, std::move(text), limit};
}

QString ms(std::chrono::milliseconds d) { return QString::number(d.count()) + QStringLiteral(" ms"); }

}  // namespace

// Both timers are single-shot: each start covers one wait, and starting a running timer begins its
// wait anew.
HttpTransfer::HttpTransfer(HttpRequest request, const HttpTrust& trust)
    : request_(std::move(request)), trust_(trust) {
    responseTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
}

// The handle goes first because it still points at both lists. It must already be out of any multi
// handle by then. Freeing a null list does nothing, so a transfer whose prepare() stopped early is
// covered too.
HttpTransfer::~HttpTransfer() {
    if (easy_) libcurl().easy_cleanup(easy_);
    libcurl().slist_free_all(static_cast<curl_slist*>(headerList_));
    libcurl().slist_free_all(static_cast<curl_slist*>(connectTo_));
}

// Names the server for error texts, such as "example.com:443" for an https URL without a port. It
// uses the requested URL, so after a redirect it still names the first server.
QString HttpTransfer::where() const {
    const QUrl& u = request_.url;
    return u.host() + QLatin1Char(':') + QString::number(u.port(u.scheme() == u"https" ? 443 : 80));
}

// Call it once per transfer, since it overwrites easy_ and both lists without freeing earlier
// ones. A returned error means the handle must not be run; whatever was already allocated waits
// for the destructor.
std::optional<HttpError> HttpTransfer::prepare() {
    if (auto refused = _checkRequest()) return refused;
    easy_ = libcurl().easy_init();
    if (!easy_) return makeError(HttpError::Kind::Network, QStringLiteral("out of memory"));
    response_.url = request_.url;
    // The setters compare against upper-case names, so "head" has to become "HEAD" here to be
    // recognised.
    const QByteArray method = request_.method.toUpper();
    _setBasics();
    _setMethodAndBody(method);
    _setHeaders();
    _setLimits(method);
    _setRedirects();
    _setProxy();
    if (auto refused = _setPin()) return refused;
    if (!request_.reuseConnection) libcurl().easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    // libcurl's ALPN follows the version: 1.1 alone offers "http/1.1" alone.
    if (request_.http1Only) libcurl().easy_setopt(easy_, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    _setTls();
    return std::nullopt;
}

// Runs before any libcurl object exists. A line break in a header value would otherwise start a
// further header line of its own in the request.
std::optional<HttpError> HttpTransfer::_checkRequest() const {
    const QUrl& url = request_.url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return makeError(HttpError::Kind::InvalidRequest,
                         QStringLiteral("not an http or https URL: %1").arg(url.toDisplayString()));
    if (!isToken(request_.method))
        return makeError(HttpError::Kind::InvalidRequest, QStringLiteral("bad request method"));
    for (const HttpHeader& h : request_.headers)
        if (!isToken(h.name) || hasLineBreak(h.value))
            return makeError(HttpError::Kind::InvalidRequest,
                             QStringLiteral("bad request header %1").arg(QString::fromLatin1(h.name)));
    return std::nullopt;
}

// libcurl copies string options, so the temporary URL bytes may die at once. It keeps the plain
// pointers, though: this object and errorText_ must stay at the same address while the handle
// lives.
void HttpTransfer::_setBasics() {
    CURL* e = easy_;
    libcurl().easy_setopt(e, CURLOPT_URL, request_.url.toEncoded().constData());
    libcurl().easy_setopt(e, CURLOPT_PRIVATE, this);
    libcurl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    libcurl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    libcurl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    libcurl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::_onHeader);
    libcurl().easy_setopt(e, CURLOPT_HEADERDATA, this);
    libcurl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::_onBody);
    libcurl().easy_setopt(e, CURLOPT_WRITEDATA, this);
}

void HttpTransfer::_setMethodAndBody(const QByteArray& method) {
    CURL* e = easy_;
    if (method == "HEAD") {
        libcurl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        // Setting post fields already makes the request a POST. For other methods, CUSTOMREQUEST
        // replaces just the word on the request line, so a PUT still sends its body the same way.
        if (method != "POST") libcurl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it the
        // body would end at its first NUL. An empty body is sent with length 0.
        libcurl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
        libcurl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request_.body.constData());
    }
}

// libcurl copies each line but not the list itself, so headerList_ keeps the list alive until the
// destructor.
void HttpTransfer::_setHeaders() {
    curl_slist* list = nullptr;
    for (const HttpHeader& h : request_.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const QByteArray line = h.value.isEmpty() ? h.name + ';' : h.name + ": " + h.value;
        list = libcurl().slist_append(list, line.constData());
    }
    list = libcurl().slist_append(list, "Expect:");  // no 100-continue round trip for bodies
    headerList_ = list;
    libcurl().easy_setopt(easy_, CURLOPT_HTTPHEADER, list);
}

// Covers the limits libcurl enforces itself; the response and receive limits run on the two timers
// instead. libcurl reads a file size of 0 as no cap, so a maxBodyBytes of 0 is left to _onBody,
// which refuses the first byte.
void HttpTransfer::_setLimits(const QByteArray& method) {
    CURL* e = easy_;
    if (request_.connectTimeout.count() > 0)
        libcurl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                              static_cast<long>(request_.connectTimeout.count()));
    if (request_.totalTimeout.count() > 0)
        libcurl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.totalTimeout.count()));
    // A declared length past the cap fails before any of the body is read (a HEAD has none).
    if (request_.maxBodyBytes > 0 && method != "HEAD")
        libcurl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request_.maxBodyBytes));
}

// http and https only; the https-to-http step is refused in _endOfHead.
void HttpTransfer::_setRedirects() {
    // A negative count behaves like 0 here; passed on, -1 would tell libcurl to follow without
    // limit.
    if (request_.maxRedirects <= 0) return;
    CURL* e = easy_;
    libcurl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    libcurl().easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(request_.maxRedirects));
    libcurl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

// "" switches off the environment's proxy variables as well.
void HttpTransfer::_setProxy() {
    libcurl().easy_setopt(easy_, CURLOPT_PROXY, request_.proxy.toUtf8().constData());
    // Without this, the proxy's "200" to the CONNECT request would reach _onHeader, and _endOfHead
    // would take it for the final answer.
    libcurl().easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

// The entry applies to the URL's own host and port, so a redirect to another host connects there
// normally.
std::optional<HttpError> HttpTransfer::_setPin() {
    if (!request_.pin) return std::nullopt;
    const HttpPin& pin = *request_.pin;
    const QUrl& url = request_.url;
    // Built once and never destroyed, so it stays usable during program exit. The pattern admits
    // no colon, which would shift the fields of the entry below.
    static const QRegularExpression& hostName =
        *new QRegularExpression(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    QString target = pin.address;
    QHostAddress ip(pin.address);
    // Brackets keep the colons of an IPv6 address apart from the entry's separators: "::1" becomes
    // "[::1]".
    if (!ip.isNull() && ip.protocol() == QAbstractSocket::IPv6Protocol)
        target = QLatin1Char('[') + pin.address + QLatin1Char(']');
    else if (ip.isNull() && !hostName.match(pin.address).hasMatch())
        return makeError(HttpError::Kind::InvalidRequest,
                         QStringLiteral("bad pinned address %1").arg(pin.address));
    if (pin.port < 0 || pin.port > 65535)
        return makeError(HttpError::Kind::InvalidRequest, QStringLiteral("bad pinned port"));
    // The encoded form matches the host in the URL given to libcurl, which came from toEncoded();
    // a host in another spelling would not match and the pin would be ignored.
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    const int urlPort = url.port(url.scheme().toLower() == u"https" ? 443 : 80);
    const QString entry = QStringLiteral("%1:%2:%3:%4")
                              .arg(host)
                              .arg(urlPort)
                              .arg(target, pin.port ? QString::number(pin.port) : QString());
    auto* connectTo = libcurl().slist_append(nullptr, entry.toUtf8().constData());
    connectTo_ = connectTo;
    libcurl().easy_setopt(easy_, CURLOPT_CONNECT_TO, connectTo);
    return std::nullopt;
}

// Verified always, against the trust's one store: libcurl reads no roots itself.
void HttpTransfer::_setTls() {
    CURL* e = easy_;
    libcurl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl require that the certificate names the host.
    libcurl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    libcurl().easy_setopt(e, CURLOPT_CAPATH, nullptr);
    libcurl().easy_setopt(e, CURLOPT_CAINFO, nullptr);
    libcurl().easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &HttpTrust::installStore);
    // libcurl hands this pointer to installStore when it sets up a TLS context, so trust_ must
    // stay valid as long as the handle.
    libcurl().easy_setopt(e, CURLOPT_SSL_CTX_DATA, &trust_);
}

// Returning anything but n makes libcurl end the transfer with a write error, which is how a
// refused head stops the exchange.
size_t HttpTransfer::_onHeader(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    return static_cast<HttpTransfer*>(self)->_headerLine(QByteArrayView(data, qsizetype(n))) ? n : 0;
}

// Called once per header line, for every answer on the way. Stripping the line ending leaves the
// blank line that closes a head empty, and that triggers _endOfHead.
bool HttpTransfer::_headerLine(QByteArrayView line) {
    QByteArrayView text = line;
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    if (text.isEmpty()) return _endOfHead();
    if (text.startsWith("HTTP/")) {  // status line of a new answer (interim, redirect or final)
        // Drops the headers of an interim or redirect answer, so head_ describes one answer at a
        // time.
        head_.clear();
        return true;
    }
    if (text.front() == ' ' || text.front() == '\t') {  // obsolete folded continuation
        // "a" followed by a folded " b" becomes "a b"; a folded line before any header is dropped.
        if (!head_.isEmpty()) head_.back().value += ' ' + text.trimmed().toByteArray();
        return true;
    }
    const qsizetype colon = text.indexOf(':');
    // Lines with no colon, or with nothing before it, are skipped without failing the exchange.
    if (colon <= 0) return true;
    head_.append(HttpHeader{text.first(colon).trimmed().toByteArray(),
                            text.sliced(colon + 1).trimmed().toByteArray()});
    return true;
}

// Decides whether the answer just announced is interim, a redirect to follow or the final one.
// Only the final one reaches response_ and onHead. False stops the exchange.
bool HttpTransfer::_endOfHead() {
    long code = 0;
    libcurl().easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return true;  // interim answer; the real one follows

    HttpResponse probe;
    probe.headers = head_;
    const auto location = probe.header("Location");
    // This has to agree with what libcurl will follow. A 3xx without Location, or any 3xx when
    // maxRedirects is 0, falls through and counts as the final answer.
    if (request_.maxRedirects > 0 && code >= 300 && code < 400 && code != 304 && location) {
        char* current = nullptr;
        libcurl().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
        const QUrl from(QString::fromUtf8(current));
        const QUrl to = from.resolved(QUrl(QString::fromUtf8(*location)));
        if (from.scheme().toLower() == u"https" && to.scheme().toLower() == u"http") {
            stop_ = Stop::Downgrade;
            refusedTarget_ = to;
            return false;
        }
        // Each hop gets the full response limit again, so three answers in a row may take up to
        // three times responseTimeout.
        if (request_.responseTimeout.count() > 0) responseTimer.start(request_.responseTimeout);
        return true;  // libcurl follows; the next answer's head replaces this one
    }

    headDone_ = true;
    response_.status = int(code);
    // Status and headers are in place before onHead runs and before _onBody passes the status to
    // onChunk.
    response_.headers = head_;
    responseTimer.stop();
    if (request_.receiveTimeout.count() > 0) receiveTimer.start(request_.receiveTimeout);
    if (request_.onHead) request_.onHead(response_.status, response_.headers);
    return true;
}

size_t HttpTransfer::_onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<HttpTransfer*>(self);
    const size_t n = size * count;
    // Checked before anything is counted or delivered, so onChunk sees no data after the token has
    // fired.
    if (t->request_.cancel.isCancelled()) return 0;  // the client ends it as Cancelled
    // Reaching the cap exactly is allowed: with a cap of 10 and 8 bytes received, 2 more pass,
    // while 3 more make 11 and the whole chunk is refused. This also catches bodies that declared
    // no length.
    if (t->request_.maxBodyBytes >= 0 && t->received_ + qint64(n) > t->request_.maxBodyBytes) {
        t->stop_ = Stop::TooLarge;
        return 0;
    }
    t->received_ += qint64(n);
    // Restarted for each chunk, so it measures the silence between chunks and not the whole
    // download.
    if (t->request_.receiveTimeout.count() > 0) t->receiveTimer.start(t->request_.receiveTimeout);
    const QByteArrayView chunk(data, qsizetype(n));
    if (t->request_.onChunk) {
        if (!t->request_.onChunk(t->response_.status, chunk)) {
            t->stop_ = Stop::Aborted;
            return 0;
        }
    } else {
        t->response_.body.append(chunk);
    }
    return n;
}

// Takes libcurl's result code, or in own an error the caller has already decided on. The response
// may hold an error together with the status and part of the body, so a caller must check the
// error first.
void HttpTransfer::complete(int curlCode, std::optional<HttpError> own) {
    responseTimer.stop();
    receiveTimer.stop();
    if (char* effective = nullptr;
        libcurl().easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response_.url = QUrl(QString::fromUtf8(effective));
    if (!headDone_) response_.headers.clear();

    // Cancellation outranks everything, even a successful end, and own outranks libcurl's code,
    // which may merely reflect how the transfer was stopped.
    if (request_.cancel.isCancelled())
        response_.error = makeError(HttpError::Kind::Cancelled, QStringLiteral("request cancelled"));
    else if (own)
        response_.error = std::move(own);
    else if (curlCode != CURLE_OK)
        response_.error = _errorFor(curlCode);
    done_ = true;
}

// Checks run from most to least specific: a stop made by the callbacks, then the proxy's answer,
// then libcurl's code. In another order, a callback's stop would show up as a plain write error of
// kind Network.
HttpError HttpTransfer::_errorFor(int code) const {
    using K = HttpError::Kind;
    // errorText_ holds libcurl's detailed message if it wrote one; otherwise the general text for
    // the code is used.
    const QString detail = errorText_[0]
                               ? QString::fromUtf8(errorText_)
                               : QString::fromUtf8(libcurl().easy_strerror(static_cast<CURLcode>(code)));
    long redirects = 0, proxyAnswer = 0;
    libcurl().easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
    libcurl().easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);

    switch (stop_) {
        case Stop::TooLarge:
            return makeError(K::TooLarge, QStringLiteral("answer from %1 is larger than %2 bytes")
                                              .arg(where())
                                              .arg(request_.maxBodyBytes));
        case Stop::Aborted:
            return makeError(K::Aborted,
                             QStringLiteral("stopped while reading the answer from %1").arg(where()));
        case Stop::Downgrade:
            return makeError(K::Redirect, QStringLiteral("refused redirect from https to %1")
                                              .arg(refusedTarget_.toDisplayString(QUrl::RemoveUserInfo |
                                                                                  QUrl::RemoveQuery)));
        case Stop::None:
            break;
    }
    // 0 means no tunnel was requested. A 407, for example, is reported as Proxy whatever code
    // libcurl ended with.
    if (proxyAnswer != 0 && proxyAnswer != 200)
        return makeError(K::Proxy,
                         QStringLiteral("proxy answered %1 to the tunnel request").arg(proxyAnswer));

    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // _checkRequest has already limited the first URL to http and https, so with redirects
            // on, the unsupported scheme came from a redirect.
            if (redirects > 0 || request_.maxRedirects > 0)
                return makeError(K::Redirect,
                                 QStringLiteral("refused redirect to another scheme: %1").arg(detail));
            return makeError(K::InvalidRequest, detail);
        case CURLE_URL_MALFORMAT:
            return makeError(K::InvalidRequest, detail);
        case CURLE_TOO_MANY_REDIRECTS:
            return makeError(
                K::Redirect,
                QStringLiteral("more than %1 redirects from %2").arg(request_.maxRedirects).arg(where()));
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return makeError(K::Resolve, detail);
        case CURLE_COULDNT_CONNECT:
            // With a proxy set, the connection that failed was the one to the proxy.
            return makeError(request_.proxy.isEmpty() ? K::Connect : K::Proxy, detail);
        case CURLE_PROXY:
            return makeError(K::Proxy, detail);
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            libcurl().easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &connected);
            // The pretransfer time stays 0 until the connection is ready. If that never happened,
            // the shorter limit is blamed: connect 10 s with total 30 s gives Connect, while total
            // 5 s gives Total. Response and Receive limits are not produced here and can arrive
            // only through own.
            if (connected == 0 && request_.connectTimeout.count() > 0 &&
                (request_.totalTimeout.count() == 0 || request_.connectTimeout < request_.totalTimeout))
                return timeoutError(HttpError::Limit::Connect,
                                    QStringLiteral("no connection to %1 within %2")
                                        .arg(where(), ms(request_.connectTimeout)));
            return timeoutError(HttpError::Limit::Total,
                                QStringLiteral("exchange with %1 took longer than %2")
                                    .arg(where(), ms(request_.totalTimeout)));
        }
        // Comes from the length check set in _setLimits; the text matches the one for
        // Stop::TooLarge, so both paths read alike.
        case CURLE_FILESIZE_EXCEEDED:
            return makeError(K::TooLarge, QStringLiteral("answer from %1 is larger than %2 bytes")
                                              .arg(where())
                                              .arg(request_.maxBodyBytes));
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return makeError(K::Tls, QStringLiteral("TLS with %1 failed: %2").arg(where(), detail));
        default:
            return makeError(K::Network, QStringLiteral("exchange with %1 failed: %2").arg(where(), detail));
    }
}

void HttpTransfer::resumeWaiter() {
    // waiter_ is emptied before resuming, so a second call does nothing. The resumed coroutine may
    // destroy this transfer, so no member may be touched after resume().
    if (auto h = std::exchange(waiter_, {})) h.resume();
}

}  // namespace harlix
