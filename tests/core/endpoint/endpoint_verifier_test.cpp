#include "core/endpoint/endpoint_verifier.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ed25519_signer.h"
#include "support/qt_app.h"

using harlix::EndpointDocError;
using harlix::EndpointVerifier;
using harlix::SignedEnvelope;
namespace t = harlix::test;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QByteArray flipBit(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

bool verify(const QString& key, const SignedEnvelope& envelope) {
    return t::await(EndpointVerifier(key).verify(envelope));
}

// RFC 8032, section 7.1, tests 1 to 3.
struct Vector {
    const char* name;
    const char* publicKey;
    const char* message;
    const char* signature;
};
const Vector kVectors[] = {
    {"test 1 (empty message)", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "059"
     "5bbe24655141438e7a100b"},
    {"test 2 (one byte)", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb430"
     "2aeeb00d291612bb0c00"},
    {"test 3 (two bytes)", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9716e"
     "d28dc027beceea1ec40a"},
};

TEST(EndpointVerifierTest, AcceptsTheRfc8032VectorsAndNoFlippedBit) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        const QString key = b64(hex(v.publicKey));
        const SignedEnvelope good{hex(v.message), hex(v.signature)};
        EXPECT_TRUE(verify(key, good));
        for (qsizetype at : {qsizetype(0), qsizetype(31), qsizetype(32), qsizetype(63)}) {
            EXPECT_FALSE(verify(key, SignedEnvelope{good.payload, flipBit(good.signature, at)}))
                << "signature bit " << at;
        }
        if (!good.payload.isEmpty()) {
            EXPECT_FALSE(verify(key, SignedEnvelope{flipBit(good.payload, 0), good.signature}))
                << "message bit";
        }
        EXPECT_FALSE(verify(b64(flipBit(hex(v.publicKey), 0)), good)) << "key bit";
    }
}

TEST(EndpointVerifierTest, RefusesWithoutAUsableKey) {
    const Vector& v = kVectors[1];
    const SignedEnvelope good{hex(v.message), hex(v.signature)};
    struct Case {
        const char* name;
        QString key;
        bool configured;
    };
    const Case cases[] = {
        {"empty", QString(), false},
        {"blank", QStringLiteral("  \n"), false},
        {"the placeholder", QString::fromLatin1(EndpointVerifier::kPlaceholderKey), false},
        {"31 bytes", b64(hex(v.publicKey).left(31)), true},
        {"33 bytes", b64(hex(v.publicKey) + '\0'), true},
        {"not base64", QStringLiteral("not*base64*at*all"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EndpointVerifier(c.key).isConfigured(), c.configured);
        EXPECT_FALSE(verify(c.key, good));
    }
    EXPECT_TRUE(verify(QStringLiteral("  ") + b64(hex(v.publicKey)) + QStringLiteral("\n"), good))
        << "key trimmed";
    EXPECT_FALSE(verify(b64(hex(v.publicKey)), SignedEnvelope{good.payload, good.signature.left(63)}));
}

TEST(SignedEnvelopeTest, ReadsTheEnvelopeOrSaysWhyNot) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // none: read
    };
    const Case cases[] = {
        {"algorithm named", R"({"alg":"ed25519","payload":"e30=","sig":"AAAA"})", nullptr},
        {"algorithm in capitals", R"({"alg":"ED25519","payload":"e30=","sig":"AAAA"})", nullptr},
        {"algorithm in mixed case", R"({"alg":"Ed25519","payload":"e30=","sig":"AAAA"})", nullptr},
        {"no algorithm", R"({"payload":"e30=","sig":"AAAA"})", nullptr},
        {"another algorithm", R"({"alg":"rsa","payload":"e30=","sig":"AAAA"})",
         "unsupported signature algorithm"},
        {"no signature", R"({"payload":"e30="})", "envelope missing payload/sig"},
        {"no payload", R"({"alg":"ed25519","sig":"AAAA"})", "envelope missing payload/sig"},
        {"payload not base64", R"({"payload":"e30*","sig":"AAAA"})", "envelope is not standard base64"},
        {"signature in URL-safe base64", R"({"payload":"e30=","sig":"-_-_"})",
         "envelope is not standard base64"},
        {"payload not a string", R"({"payload":7,"sig":"AAAA"})",
         "envelope member \"payload\" is not a string"},
        {"not an object", R"(["e30=","AAAA"])", "envelope is not a JSON object"},
        {"not JSON", "payload=e30=", "envelope is not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = SignedEnvelope::parse(QByteArray(c.text));
        if (!c.error) {
            ASSERT_TRUE(std::holds_alternative<SignedEnvelope>(parsed))
                << std::get<EndpointDocError>(parsed).text.toStdString();
            EXPECT_EQ(std::get<SignedEnvelope>(parsed).payload, QByteArray("{}"));
            EXPECT_EQ(std::get<SignedEnvelope>(parsed).signature, QByteArray(3, '\0'));
        } else {
            ASSERT_TRUE(std::holds_alternative<EndpointDocError>(parsed));
            EXPECT_EQ(std::get<EndpointDocError>(parsed).text.toStdString(), c.error);
        }
    }
}

TEST(SignedEnvelopeTest, AnEnvelopeSignedByOpensslVerifiesUnderItsKeyAlone) {
    t::Ed25519Signer maker;
    t::Ed25519Signer other;
    ASSERT_TRUE(maker.ok()) << maker.error();
    ASSERT_TRUE(other.ok()) << other.error();
    const std::string payload =
        R"({"v":1,"issued":5,"endpoints":[{"origin":"https://api.test","priority":1}]})";
    auto parsed = SignedEnvelope::parse(QByteArray::fromStdString(maker.envelope(payload)));
    ASSERT_TRUE(std::holds_alternative<SignedEnvelope>(parsed));
    const SignedEnvelope& envelope = std::get<SignedEnvelope>(parsed);
    EXPECT_EQ(envelope.payload.toStdString(), payload);
    EXPECT_TRUE(verify(QString::fromStdString(maker.publicKeyBase64()), envelope));
    EXPECT_FALSE(verify(QString::fromStdString(other.publicKeyBase64()), envelope));
}

}  // namespace
