/*
 * Checks how the text of an OpenVPN static key becomes 256 bytes and how cipher and HMAC keys are
 * cut from them. One test compares the parser with a key that openvpn itself generated; the others
 * use a counting key, whose known bytes need no openvpn binary.
 */
#include "vpn_core/measure/openvpn_static_key.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "support/openvpn_keygen.h"
#include "support/test_paths.h"
#include "vpn_core/measure/openvpn_probe_texts.h"

namespace harlix {
namespace {

using test::countingKey;

TEST(OpenVpnStaticKey, ReadsAKeyMadeByOpenVpn) {
    test::TempDir dir;
    const std::string text = test::generateStaticKey(dir / "ta.key");
    if (text.empty()) GTEST_SKIP() << "openvpn --genkey did not run";
    const std::optional<OpenVpnStaticKey> key = OpenVpnStaticKey::parse(QString::fromStdString(text));
    ASSERT_TRUE(key);
    // Rebuilds the expected digits without the parser: comment lines start with '#', marker lines
    // with '-', and what remains is the key in hex.
    QString hexLines;
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1Char('-')))
            hexLines += line.trimmed();
    EXPECT_EQ(key->bytes().toHex(), hexLines.toLatin1().toLower());
}

TEST(OpenVpnStaticKey, AcceptsExactly512HexDigits) {
    const QString good = countingKey();
    // Rows derived from the good key change one thing each. An added "0" line makes 513 digits and
    // is refused, while "#00" adds nothing because the whole line is a comment. The upper-case row
    // changes the marker lines too, so their case must not matter either.
    struct Case {
        const char* name;
        QString text;
        bool valid;
    } cases[] = {
        {"as written by openvpn", good, true},
        {"CR LF line ends and indented lines",
         QString(good).replace(QLatin1String("\n"), QLatin1String("\r\n  ")), true},
        {"a line that is not hex is skipped",
         QString(good).replace(QLatin1String("-----END"), QLatin1String("zz not hex\n-----END")), true},
        {"upper-case digits", good.toUpper(), true},
        {"511 digits", countingKey(511), false},
        {"a digit too many", QString(good).replace(QLatin1String("-----END"), QLatin1String("0\n-----END")),
         false},
        {"a comment line of hex digits does not count",
         QString(good).replace(QLatin1String("-----END"), QLatin1String("#00\n-----END")), true},
        {"an empty text", QString(), false},
        {"a key file's name instead of the key", QStringLiteral("ta.key"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenVpnStaticKey::parse(c.text).has_value(), c.valid);
    }
}

TEST(OpenVpnStaticKey, SlicesCipherAndHmacKeysByDirection) {
    const std::optional<OpenVpnStaticKey> key = OpenVpnStaticKey::parse(countingKey());
    ASSERT_TRUE(key);
    // Byte i of the counting key has the value i, so a slice's contents reveal its offset. Key
    // pair 0 starts at byte 0 and pair 1 at 128, with the HMAC half 64 bytes into its pair: HMAC
    // key 1 starts at 128 + 64 = 192, and 64 bytes of it end exactly at 255.
    auto bytesFrom = [](int first, int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i) out.append(static_cast<char>(first + i));
        return out;
    };
    struct Case {
        const char* name;
        QByteArray slice;
        QByteArray expected;
    } cases[] = {
        {"cipher key 0", key->cipherKey(0), bytesFrom(0, 32)},
        {"cipher key 1", key->cipherKey(1), bytesFrom(128, 32)},
        {"HMAC key 0 for SHA-1", key->hmacKey(0, 20), bytesFrom(64, 20)},
        {"HMAC key 1 for SHA-256", key->hmacKey(1, 32), bytesFrom(192, 32)},
        {"HMAC key 1 for SHA-512", key->hmacKey(1, 64), bytesFrom(192, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slice.toHex(), c.expected.toHex());
    }
}

}  // namespace
}  // namespace harlix
