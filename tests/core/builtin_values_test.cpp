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
        std::filesystem::remove(path);
        if (c.file) write(path, *c.file);
        EXPECT_EQ(BuiltinValues::fromFile(qpath(path)).rulesOrigin(), c.rulesOrigin);
    }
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
    EXPECT_EQ(BuiltinValues::instance().rulesOrigin(), QStringLiteral("https://first.example.com"));

    write(path, R"({"rulesOrigin": "https://second.example.com"})");
    EXPECT_EQ(BuiltinValues::instance().rulesOrigin(), QStringLiteral("https://first.example.com"));
}

}  // namespace
