#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "core/http/http_cancel.h"
#include "data/api/api_client.h"
#include "data/api/api_exception.h"
#include "data/models/json.h"

namespace harlix {

// A pairing session the TV shows and waits on.
struct TvPairSession {
    QString id;
    QString code;  // the six digits shown on the TV
    QString pollToken;
    QString pairUrl;   // shown as a QR code
    QDateTime expiry;  // local time
};

enum class TvPairStatus { pending, paired, expired };

struct TvPairResult {
    TvPairStatus status = TvPairStatus::pending;
    QString subUrl;  // empty unless paired
    QString name;    // empty unless paired
};

// The four backend calls that hand a subscription link to a TV. No state of its own.
class TvPairApi {
public:
    static constexpr std::chrono::milliseconds kWaitTimeout{40'000};

    // waitTimeout: how long one wait is held open before it counts as pending.
    explicit TvPairApi(std::shared_ptr<ApiClient> client,
                       std::chrono::milliseconds waitTimeout = kWaitTimeout);

    QCoro::Task<ApiResult<TvPairSession>> create() const;
    // pending, paired or expired; a cancel fails the call with the cancellation.
    QCoro::Task<ApiResult<TvPairResult>> wait(TvPairSession session, HttpCancel cancel) const;
    QCoro::Task<ApiResult<QString>> submitLink(QString id, QString subUrl) const;  // the link's name
    QCoro::Task<ApiResult<QString>> resolveCode(QString code) const;               // the session id

    // ASCII digits kept, Persian and Arabic-Indic digits made ASCII, everything else dropped.
    static QString latinDigits(const QString& text);

    // The session of a creation reply read at `now`; none without its four texts.
    static std::optional<TvPairSession> _sessionOf(const Json& body, const QDateTime& now);
    static TvPairResult _resultOf(const ApiReply& reply);  // a 2xx, 403 or 404 reply

    const std::shared_ptr<ApiClient>& client() const { return client_; }

private:
    std::shared_ptr<ApiClient> client_;
    std::chrono::milliseconds waitTimeout_;
};

}  // namespace harlix
