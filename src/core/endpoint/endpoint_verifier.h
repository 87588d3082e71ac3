#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/endpoint/signed_envelope.h"

namespace harlix {

// Checks envelopes against the maker's Ed25519 public key (standard base64 of 32 bytes).
class EndpointVerifier {
public:
    static constexpr const char* kPlaceholderKey = "REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64";

    explicit EndpointVerifier(QString publicKeyBase64);

    // A key is given and it is not the placeholder.
    bool isConfigured() const;
    // True only for a good signature under a configured 32-byte key.
    QCoro::Task<bool> verify(SignedEnvelope envelope) const;
    bool verifyNow(const SignedEnvelope& envelope) const;

private:
    QString key_;
};

}  // namespace harlix
