#pragma once

#include <QByteArray>

#include <variant>

#include "core/endpoint/endpoint.h"

namespace harlix {

// The file the mirrors serve: the document's payload bytes and an Ed25519 signature over them.
struct SignedEnvelope {
    QByteArray payload;
    QByteArray signature;

    // {"alg": "ed25519" or absent, "payload": base64, "sig": base64}.
    static std::variant<SignedEnvelope, EndpointDocError> parse(const QByteArray& text);
};

}  // namespace harlix
