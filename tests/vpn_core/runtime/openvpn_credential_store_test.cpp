/*
 * Checks how OpenVPN user names and passwords are keyed, stored and looked up by profile. keyFor()
 * makes a storage key from the profile inside a share link, and write(), read() and remove() work
 * on AppStorage under that key. resolve() looks in storage first and then at the credentials
 * written in the profile itself. The fixture redirects the data folders into a temporary directory
 * before it builds the storage.
 */
#include "vpn_core/runtime/openvpn_credential_store.h"

#include "core/app_storage.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace harlix;
using harlix::test::await;
using harlix::test::ScopedEnv;
using harlix::test::TempDir;

namespace {

const QString kProfile = QStringLiteral(
    "client\ndev tun\nproto udp\nremote 198.51.100.7 1194\nauth-user-pass\n"
    "<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n");
// The inline block has a user name and no password line, which reads as an empty password.
const QString kInlineProfile =
    QStringLiteral("client\ndev tun\nremote 198.51.100.8 1194\n<auth-user-pass>\nalice\n</auth-user-pass>\n");

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override { harlix::test::qtApp(); }
    TempDir dir;
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdg{"XDG_DATA_HOME", (dir / "xdg").string()};
    // Members are built in the order they are declared: dir first, then the variables that point
    // into it, then the storage. Moving this line up could build the storage on the user's real
    // folders.
    AppStorage storage;
    OpenVpnCredentialStore store{storage};
};

TEST(CredentialKey, SameProfileSameKeyWhateverTheNameOrBase64Form) {
    const QString link = OpenVpnProfile::toShareUri(kProfile, QStringLiteral("Home"));
    const QString body = link.mid(7, link.indexOf(QLatin1Char('#')) - 7);
    QString standard = body;
    // Turns the URL alphabet into the standard one; the loop then pads to a multiple of four, so
    // 10 characters would get two "=".
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    while (standard.size() % 4) standard.append(QLatin1Char('='));

    const QString key = OpenVpnCredentialStore::keyFor(link);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tolmar_ovpn_cred_[0-9a-f]{40}$")).match(key).hasMatch())
        << key.toStdString();
    for (const QString& other : {OpenVpnProfile::toShareUri(kProfile, QStringLiteral("Renamed")),
                                 OpenVpnProfile::toShareUri(kProfile), QStringLiteral("ovpn://") + standard})
        EXPECT_EQ(OpenVpnCredentialStore::keyFor(other), key) << other.toStdString();
    // Another profile needs another key, or the two would share one set of credentials.
    EXPECT_NE(OpenVpnCredentialStore::keyFor(OpenVpnProfile::toShareUri(kInlineProfile)), key);
}

TEST_F(CredentialStoreTest, WriteReadDeleteAndStoredForm) {
    const QString link = OpenVpnProfile::toShareUri(kProfile, QStringLiteral("Home"));
    EXPECT_FALSE(await(store.read(link)));
    ASSERT_TRUE(
        await(store.write(link, OpenVpnCredentials(QStringLiteral("bob"), QStringLiteral("s3cr\"et")))));
    // Reads the raw storage to pin the written form: "u" before "p", with the quote in the
    // password escaped.
    EXPECT_EQ(await(storage.read(OpenVpnCredentialStore::keyFor(link))),
              QStringLiteral(R"({"u":"bob","p":"s3cr\"et"})"));
    // The link with another name finds the same record.
    auto back = await(store.read(OpenVpnProfile::toShareUri(kProfile, QStringLiteral("Renamed"))));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, OpenVpnCredentials(QStringLiteral("bob"), QStringLiteral("s3cr\"et")));
    ASSERT_TRUE(await(store.remove(link)));
    EXPECT_FALSE(await(store.read(link)));
}

TEST_F(CredentialStoreTest, OddStoredValuesReadAsNothingOrEmptyPassword) {
    const QString link = OpenVpnProfile::toShareUri(kProfile);
    const QString key = OpenVpnCredentialStore::keyFor(link);
    // A missing "p" gives an empty password, but a "p" that is null voids the record. The user
    // name must be text that is not empty, so "", 5 and no "u" at all read as nothing.
    struct Case {
        const char* stored;
        std::optional<OpenVpnCredentials> expected;
    } cases[] = {
        {R"({"u":"bob"})", OpenVpnCredentials(QStringLiteral("bob"), QString())},
        {R"({"u":"","p":"x"})", std::nullopt},
        {R"({"p":"x"})", std::nullopt},
        {R"({"u":5,"p":"x"})", std::nullopt},
        {R"({"u":"bob","p":null})", std::nullopt},
        {R"(["bob"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Goes past store.write() to place raw text under the key; each row replaces the one
        // before.
        ASSERT_TRUE(await(storage.write(key, QString::fromUtf8(c.stored))));
        EXPECT_EQ(await(store.read(link)), c.expected) << c.stored;
    }
}

TEST_F(CredentialStoreTest, ResolvePrefersStoredThenInline) {
    const QString inlineLink = OpenVpnProfile::toShareUri(kInlineProfile);
    // No parsed profile is passed, so resolve() has to find "alice" through the link alone.
    auto inlineOnly = await(store.resolve(inlineLink, std::nullopt));
    ASSERT_TRUE(inlineOnly);
    EXPECT_EQ(*inlineOnly, OpenVpnCredentials(QStringLiteral("alice"), QString()));

    ASSERT_TRUE(
        await(store.write(inlineLink, OpenVpnCredentials(QStringLiteral("carol"), QStringLiteral("pw")))));
    // Both sources are at hand now, and the stored "carol" wins over the inline "alice".
    auto stored = await(store.resolve(inlineLink, OpenVpnProfile::parse(kInlineProfile)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->user(), QStringLiteral("carol"));

    // Nothing is stored for this profile and it only asks for credentials; the link after it is
    // not an OpenVPN one.
    EXPECT_FALSE(await(store.resolve(OpenVpnProfile::toShareUri(kProfile), std::nullopt)));
    EXPECT_FALSE(await(store.resolve(QStringLiteral("vless://x@198.51.100.1:443"), std::nullopt)));
    EXPECT_FALSE(OpenVpnCredentialStore::inlineOf(OpenVpnProfile::parse(kProfile)));
    EXPECT_FALSE(OpenVpnCredentialStore::inlineOf(std::nullopt));
}

TEST(OpenVpnCredentials, UnsafeValuesAndRedactedText) {
    struct Case {
        const char* value;
        bool unsafe;
    } cases[] = {{"plain", false},
                 {"a\nb", true},
                 {"a\rb", true},
                 {"x</auth-user-pass>y", true},
                 {"</auth-user", false}};
    // A line break would end the value's line inside the inline block, and the full closing tag
    // would end the block itself. The cut-off tag in the last row does neither.
    for (const auto& c : cases)
        EXPECT_EQ(OpenVpnCredentials::isUnsafe(QString::fromUtf8(c.value)), c.unsafe) << c.value;
    const OpenVpnCredentials creds(QStringLiteral("bob"), QStringLiteral("hunter2"));
    EXPECT_EQ(creds.toString(), QStringLiteral("OpenVpnCredentials(<redacted>)"));
    // Equal values must hash alike, or hashed containers would not find them.
    EXPECT_EQ(qHash(creds), qHash(OpenVpnCredentials(QStringLiteral("bob"), QStringLiteral("hunter2"))));
}

}  // namespace
