#include "core/endpoint/signed_envelope.h"

namespace harlix {

namespace {

// Standard base64 with its padding; anything else is refused rather than skipped over.
std::optional<QByteArray> fromBase64(const std::string& text) {
    auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                       QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

}  // namespace

std::variant<SignedEnvelope, EndpointDocError> SignedEnvelope::parse(const QByteArray& text) {
    const std::optional<Json> json = parseJson(text);
    if (!json) return EndpointDocError{QStringLiteral("envelope is not JSON")};
    if (!json->is_object()) return EndpointDocError{QStringLiteral("envelope is not a JSON object")};

    std::string alg = "ed25519";
    if (auto it = json->find("alg"); it != json->end() && !it->is_null()) {
        if (!it->is_string())
            return EndpointDocError{QStringLiteral("envelope member \"alg\" is not a string")};
        alg = toStd(toQ(it->get<std::string>()).toLower());
    }
    if (alg != "ed25519") return EndpointDocError{QStringLiteral("unsupported signature algorithm")};

    const Json* payload = nullptr;
    const Json* sig = nullptr;
    for (auto [member, out] : {std::pair{"payload", &payload}, std::pair{"sig", &sig}}) {
        auto it = json->find(member);
        if (it == json->end() || it->is_null()) continue;
        if (!it->is_string())
            return EndpointDocError{
                QStringLiteral("envelope member \"%1\" is not a string").arg(QLatin1String(member))};
        *out = &*it;
    }
    if (!payload || !sig) return EndpointDocError{QStringLiteral("envelope missing payload/sig")};

    auto payloadBytes = fromBase64(payload->get<std::string>());
    auto sigBytes = fromBase64(sig->get<std::string>());
    if (!payloadBytes || !sigBytes)
        return EndpointDocError{QStringLiteral("envelope is not standard base64")};
    return SignedEnvelope{std::move(*payloadBytes), std::move(*sigBytes)};
}

}  // namespace harlix
