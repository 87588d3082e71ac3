#include "core/telemetry/telemetry.h"

#include "core/app_storage.h"
#include "data/api/api_client.h"
#include "platform/openssl_lifetime.h"
#include "platform/platform_identity.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

std::shared_ptr<Telemetry> Telemetry::create(Sources sources) {
    return std::shared_ptr<Telemetry>(new Telemetry(std::move(sources)));
}

QString Telemetry::_signature(const QByteArray& key, const QString& deviceId) {
    const QByteArray message = QByteArrayLiteral("tolmar-hb-v1|") + deviceId.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.constData()),
              static_cast<size_t>(message.size()), mac, &length))
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), length).toBase64());
}

Json Telemetry::_body(const QString& deviceId, const QString& appVersion, const QString& osVersion,
                      const QString& sig) {
    Json body = Json::object();
    body["deviceId"] = deviceId.toStdString();
    body["appVersion"] = appVersion.toStdString();
    body["platform"] = PlatformIdentity::backendName().toStdString();
    body["osVersion"] = osVersion.toStdString();
    body["sig"] = sig.toStdString();
    return body;
}

std::optional<QByteArray> Telemetry::_key(const std::optional<QString>& base64) {
    if (!base64 || base64->size() != 44) return std::nullopt;
    auto decoded =
        QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
    return decoded.decoded;
}

QCoro::Task<Telemetry::Outcome> Telemetry::heartbeat() {
    auto self = shared_from_this();
    if (inFlight_) co_return Outcome::skipped;
    const auto now = sources_.now();
    if (lastSuccess_ && now - *lastSuccess_ < kInterval) co_return Outcome::skipped;
    if (!sources_.key) co_return Outcome::failed;
    inFlight_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{inFlight_};

    // Both null once the app's objects are gone (the beat outlived them): nothing to send.
    std::shared_ptr<AppStorage> storage = sources_.storage();
    if (!storage) co_return Outcome::skipped;
    auto reading = storage->deviceId();
    const QString deviceId = co_await reading;
    const QString appVersion = sources_.appVersion().value_or(QString());
    std::shared_ptr<ApiClient> client = sources_.client();
    if (!client) co_return Outcome::skipped;
    const Json body = _body(deviceId, appVersion, sources_.osVersion(), _signature(*sources_.key, deviceId));
    auto posting = client->post(QString::fromLatin1(kPath), body);
    const ApiResult<Json> result = co_await posting;
    if (!result.ok()) co_return Outcome::failed;
    lastSuccess_ = now;
    co_return Outcome::sent;
}

}  // namespace harlix
