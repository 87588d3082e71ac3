/*
 * Holds the heartbeat's signature, key parsing and body against fixed expectations, without a
 * network. The signature is checked against the openssl command line, so a mistake in the app's
 * own HMAC code cannot hide in the expected value. The tests therefore need a POSIX shell with
 * openssl and base64 on the path.
 */
#include "core/telemetry/telemetry.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

using namespace harlix;

namespace {

// The heartbeat's signature as openssl computes it over the same message.
std::string opensslSignature(const QByteArray& key, const std::string& deviceId) {
    harlix::test::TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the whole message is
    // on disk before openssl reads it.
    std::ofstream(dir / "message", std::ios::binary) << "tolmar-hb-v1|" << deviceId;
    // The key goes in as hex because it may hold zero bytes, and -w0 keeps base64 from adding line
    // breaks that would spoil the comparison.
    const std::string command = "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + key.toHex().toStdString() +
                                " -binary '" + (dir / "message").string() + "' | base64 -w0";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 256> buf{};
    while (pipe && std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    return out;
}

TEST(TelemetrySignature, MatchesOpensslsHmac) {
    const QByteArray key =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    struct Case {
        const char* name;
        std::string deviceId;
    };
    const Case cases[] = {
        {"a random id", "3f2a9c1e-77aa-4b1c-9d3e-0a1b2c3d4e5f"},
        {"an empty id", ""},
        {"non-ASCII id as UTF-8", "دستگاه-۱"},
    };
    for (const auto& c : cases) {
        const std::string expected = opensslSignature(key, c.deviceId);
        // A missing tool leaves the output empty; stopping here reports that and not a wrong
        // signature.
        ASSERT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(Telemetry::_signature(key, QString::fromStdString(c.deviceId)).toStdString(), expected)
            << c.name;
    }
}

TEST(TelemetrySignature, TheKeyIsBase64OfThirtyTwoBytes) {
    const QString good = QString::fromLatin1(QByteArray(32, '\x07').toBase64());
    // 32 bytes fill eleven groups of three, the last one padded, and 11 * 4 = 44 characters.
    ASSERT_EQ(good.size(), 44);
    EXPECT_EQ(Telemetry::_key(good), QByteArray(32, '\x07'));
    EXPECT_FALSE(Telemetry::_key(std::nullopt));
    // 31 bytes also encode to 44 characters, so a check of the text's length alone would let this
    // key through.
    EXPECT_FALSE(Telemetry::_key(QString::fromLatin1(QByteArray(31, 'a').toBase64())));
    EXPECT_FALSE(Telemetry::_key(QString(44, u'*')));
}

TEST(TelemetryBody, HoldsItsMembersInOrder) {
    // The dumped text is compared, not the parsed object, since only the text shows the order of
    // the members.
    const Json body = Telemetry::_body("dev", "1.2.3", "Debian GNU/Linux 12 (bookworm)", "c2ln");
    EXPECT_EQ(
        dumpJson(body).toStdString(),
        R"j({"deviceId":"dev","appVersion":"1.2.3","platform":"windows","osVersion":"Debian GNU/Linux 12 (bookworm)","sig":"c2ln"})j");
}

}  // namespace
