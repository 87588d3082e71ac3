/*
 * Checks BuiltinValues from three sides: small JSON files written for a case, a JSON value parsed
 * in memory, and the builtin.json found at the default path. The table tests hold one rule for
 * single strings and for lists, namely that a value of the wrong shape reads as no value instead
 * of an error. The tests on the default path check the form of what is there, such as scheme, host
 * and key length. The last test covers the instance shared by the whole process, which keeps what
 * it read at its first use.
 */
#include "core/builtin_values.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/test_paths.h"

using harlix::BuiltinValues;
namespace t = harlix::test;

namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Binary mode keeps the bytes as given, and truncation drops a longer earlier text. The stream is
// a temporary, so it is closed at the end of the statement and a read right after sees the whole
// file.
void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

TEST(BuiltinValuesTest, ReadsStringMembersAndGivesNoneOtherwise) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file at all
        std::optional<QString> rulesOrigin;
    };
    const Case cases[] = {
        {"origin given", R"({"rulesOrigin": "https://rules.example.com", "other": 1})",
         QStringLiteral("https://rules.example.com")},
        {"member missing", R"({"other": "x"})", std::nullopt},
        {"member not a string", R"({"rulesOrigin": ["https://rules.example.com"]})", std::nullopt},
        {"member empty", R"({"rulesOrigin": ""})", std::nullopt},
        {"not JSON", "rulesOrigin=https://rules.example.com", std::nullopt},
        {"JSON but not an object", R"(["https://rules.example.com"])", std::nullopt},
        {"empty file", "", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    t::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "builtin.json";
        // The cases share one path, so the file of the case before must go first, or "no file"
        // would read it. Removing a file that does not exist is no error.
        std::filesystem::remove(path);
        if (c.file) write(path, *c.file);
        EXPECT_EQ(BuiltinValues::fromFile(qpath(path)).rulesOrigin(), c.rulesOrigin);
    }
}

TEST(BuiltinValuesTest, ReadsListsOfNonEmptyStringsOnly) {
    struct Case {
        const char* name;
        const char* member;  // JSON value of "dohResolvers"; none: missing
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {"in order", R"(["10.0.0.1", "10.0.0.2", "10.0.0.1"])",
         QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")}},
        {"one item", R"(["10.0.0.1"])", QStringList{QStringLiteral("10.0.0.1")}},
        {"empty list", "[]", std::nullopt},
        {"an empty item", R"(["10.0.0.1", ""])", std::nullopt},
        {"an item not a string", R"(["10.0.0.1", 7])", std::nullopt},
        {"a string, not a list", R"("10.0.0.1")", std::nullopt},
        {"missing", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's text is pasted in raw, so "[]" gives {"dohResolvers": []}, while a null
        // pointer gives an object without the member.
        const std::string text = c.member ? std::string(R"({"dohResolvers": )") + c.member + "}" : "{}";
        const BuiltinValues values(harlix::Json::parse(text));
        EXPECT_EQ(values.list("dohResolvers"), c.expected);
        EXPECT_EQ(values.dohResolvers(), c.expected);
    }
}

TEST(BuiltinValuesTest, ShipsTheBackendsAddressesAndKeys) {
    t::ScopedEnv none("HARLIX_BUILTIN", "");
    const BuiltinValues values = BuiltinValues::fromFile(BuiltinValues::defaultPath());
    EXPECT_EQ(values.endpointPublicKey(), QStringLiteral("REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64"))
        << "the maker's key is not known yet";
    for (const auto& [name, origin] : {std::pair{"defaultBackendOrigin", values.defaultBackendOrigin()},
                                       std::pair{"frontOrigin", values.frontOrigin()}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(origin.has_value());
        const QUrl url(*origin);
        EXPECT_EQ(url.scheme(), u"https");
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_FALSE(origin->endsWith(u'/'));
    }
    EXPECT_NE(values.frontOrigin(), values.defaultBackendOrigin());
    const auto addresses = values.dohResolvers();
    ASSERT_TRUE(addresses.has_value());
    EXPECT_EQ(addresses->size(), 4);
    ASSERT_TRUE(values.frontIp().has_value());
    // Each checked address must split at its dots into four parts. The size check above does not
    // stop the test, so value() is used: past the end it gives an empty string, which splits into
    // one part and fails here without a crash.
    for (const QString& ip : QStringList{*values.frontIp(), addresses->value(0), addresses->value(3)})
        EXPECT_EQ(ip.split(u'.').size(), 4) << ip.toStdString();
    ASSERT_TRUE(values.downloadHost().has_value());
    EXPECT_FALSE(values.downloadHost()->contains(u'/'));
    for (const auto& [name, key] : {std::pair{"heartbeatKey", values.heartbeatKey()},
                                    std::pair{"handshakeKey", values.handshakeKey()}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(key.has_value());
        // 32 bytes are ten groups of three and two bytes over, so base64 takes 11 groups of four
        // characters, 44 with the padding. Qt's decoder skips characters outside the alphabet, so
        // the decoded length is checked as well.
        EXPECT_EQ(key->size(), 44);
        EXPECT_EQ(QByteArray::fromBase64(key->toLatin1()).size(), 32);
    }
    EXPECT_NE(values.heartbeatKey(), values.handshakeKey());
}

TEST(BuiltinValuesTest, ShipsAnHttpsRulesOriginBesideThePrograms) {
    t::ScopedEnv none("HARLIX_BUILTIN", "");
    const QString path = BuiltinValues::defaultPath();
    EXPECT_EQ(path, qpath(t::binaryDir() / "bin" / "builtin.json"));
    const auto origin = BuiltinValues::fromFile(path).rulesOrigin();
    ASSERT_TRUE(origin.has_value()) << "no rulesOrigin in " << path.toStdString();
    const QUrl url(*origin);
    EXPECT_EQ(url.scheme(), u"https");
    EXPECT_FALSE(url.host().isEmpty());
}

TEST(BuiltinValuesTest, ReadsTheNamedFileOnceForTheProcess) {
    t::TempDir dir;
    const auto path = dir / "values.json";
    write(path, R"({"rulesOrigin": "https://first.example.com"})");
    t::ScopedEnv named("HARLIX_BUILTIN", path.string());
    EXPECT_EQ(BuiltinValues::defaultPath(), qpath(path));
    // This must be the first use of instance() in the process, with the variable already set,
    // since the values read here stay for all later calls.
    EXPECT_EQ(BuiltinValues::instance().rulesOrigin(), QStringLiteral("https://first.example.com"));

    write(path, R"({"rulesOrigin": "https://second.example.com"})");
    EXPECT_EQ(BuiltinValues::instance().rulesOrigin(), QStringLiteral("https://first.example.com"));
}

}  // namespace
