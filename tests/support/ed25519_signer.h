#pragma once

#include <string>

#include "support/test_paths.h"

namespace harlix::test {

// An Ed25519 key made with "openssl genpkey", signing with "openssl pkeyutl -sign -rawin": the
// maker's side of the signed endpoint document.
class Ed25519Signer {
public:
    Ed25519Signer();
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Standard base64 of the 32-byte public key.
    const std::string& publicKeyBase64() const { return publicKey_; }
    // The 64-byte signature over the bytes.
    std::string sign(const std::string& message) const;
    // {"alg": ..., "payload": base64(payload), "sig": base64(signature)}; an empty alg leaves
    // the member out.
    std::string envelope(const std::string& payload, const std::string& alg = "ed25519") const;

    static std::string base64(const std::string& bytes);

private:
    TempDir dir_{"harlix-signer"};
    std::string publicKey_;
    std::string error_;
};

}  // namespace harlix::test
