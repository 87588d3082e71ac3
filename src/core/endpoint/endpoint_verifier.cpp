#include "core/endpoint/endpoint_verifier.h"

#include "platform/openssl_lifetime.h"

#include <openssl/evp.h>

#include <memory>

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

EndpointVerifier::EndpointVerifier(QString publicKeyBase64) : key_(publicKeyBase64.trimmed()) {}

bool EndpointVerifier::isConfigured() const {
    return !key_.isEmpty() && key_ != QLatin1String(kPlaceholderKey);
}

QCoro::Task<bool> EndpointVerifier::verify(SignedEnvelope envelope) const { co_return verifyNow(envelope); }

bool EndpointVerifier::verifyNow(const SignedEnvelope& envelope) const {
    if (!isConfigured()) return false;
    const auto decoded = QByteArray::fromBase64Encoding(
        key_.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    const QByteArray key = *decoded;
    if (key.size() != 32) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the message itself: no digest is named.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(envelope.signature.constData()),
                            size_t(envelope.signature.size()),
                            reinterpret_cast<const unsigned char*>(envelope.payload.constData()),
                            size_t(envelope.payload.size())) == 1;
}

}  // namespace harlix
