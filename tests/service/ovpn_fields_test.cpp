#include "service/ovpn_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlix::service {
namespace {

using Fields = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string line;
    bool ok;
    Fields fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, ReadsTheLineAsOpenVpnDoes) {
    OvpnFields got = SplitOvpnLine(GetParam().line);
    EXPECT_EQ(got.ok, GetParam().ok) << got.error;
    EXPECT_EQ(got.fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Split,
    ::testing::Values(
        SplitCase{"plain", "remote a 1194\n", true, {"remote", "a", "1194"}},
        SplitCase{"double_dash_name", "--plugin x", true, {"plugin", "x"}},
        SplitCase{"double_dash_alone_stays", "-- x", true, {"--", "x"}},
        SplitCase{"double_dash_only_on_the_name", "remote --x", true, {"remote", "--x"}},
        SplitCase{"double_quotes", "\"plu gin\" x", true, {"plu gin", "x"}},
        SplitCase{"single_quotes_keep_backslashes", "'plugin' 'a\\b'", true, {"plugin", "a\\b"}},
        SplitCase{"escaped_blank", "a\\ b c", true, {"a b", "c"}},
        SplitCase{"escaped_quote_in_quotes", "\"a\\\"b\"", true, {"a\"b"}},
        SplitCase{"escaped_quote_opens_no_quote", "\\\"a b", true, {"\"a", "b"}},
        SplitCase{"bad_backslash_refused", "plu\\gin x", false, {}},
        SplitCase{"bad_backslash_in_quotes_refused", "\"a\\b\"", false, {}},
        SplitCase{"comment_hash", "# plugin x", true, {}},
        SplitCase{"comment_after_a_field", "remote a ;x", true, {"remote", "a"}},
        SplitCase{"hash_inside_a_field", "remote a#b", true, {"remote", "a#b"}},
        SplitCase{"backslash_does_not_stop_a_comment", "remote \\#x", true, {"remote"}},
        SplitCase{"vertical_tab_separates", "plugin\vx", true, {"plugin", "x"}},
        SplitCase{"form_feed_separates", "plugin\fx", true, {"plugin", "x"}},
        SplitCase{"carriage_return_separates", "up\r/bin/x", true, {"up", "/bin/x"}},
        SplitCase{"crlf_end", "verb 3\r\n", true, {"verb", "3"}},
        SplitCase{"quote_ends_the_field", "\"a\"b", true, {"a", "b"}},
        SplitCase{"empty_quoted_field", "auth \"\"", true, {"auth", ""}},
        SplitCase{"open_quote_refused", "x \"abc", false, {}},
        SplitCase{"open_single_quote_refused", "x 'abc", false, {}},
        SplitCase{"backslash_at_the_very_end_refused", "x\\", false, {}},
        SplitCase{"backslash_line_feed_is_kept", "x\\\n", true, {"x\n"}},
        SplitCase{"nul_ends_the_line", std::string("up\0 x", 5), true, {"up"}},
        SplitCase{"non_ascii_is_no_blank",
                  "a\xa0"
                  "b",
                  true,
                  {"a\xa0"
                   "b"}},
        SplitCase{"block_opener_with_comment", "<ca> #c", true, {"<ca>"}},
        SplitCase{"block_opener_with_vertical_tab", "<ca>\v\n", true, {"<ca>"}},
        SplitCase{"sixteen_fields_kept",
                  "a b c d e f g h i j k l m n o p q r s",
                  true,
                  {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"}},
        SplitCase{"field_of_256_bytes", "x " + std::string(256, 'a'), true, {"x", std::string(256, 'a')}},
        SplitCase{"field_of_257_bytes_refused", "x " + std::string(257, 'a'), false, {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

struct JoinCase {
    const char* name;
    Fields fields;
    std::string line;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, WritesALineThatReadsBackTheSame) {
    std::optional<std::string> line = JoinOvpnFields(GetParam().fields);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, GetParam().line);
    OvpnFields back = SplitOvpnLine(*line + "\n");
    EXPECT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Join,
    ::testing::Values(
        JoinCase{"plain", {"remote", "192.0.2.1", "1194", "udp"}, "remote 192.0.2.1 1194 udp"},
        JoinCase{"ipv6_literal", {"remote", "[2001:db8::7]"}, "remote [2001:db8::7]"},
        JoinCase{"blanks", {"verify-x509-name", "C=x, CN=a b"}, "verify-x509-name \"C=x, CN=a b\""},
        JoinCase{"comment_signs", {"x", "#a", ";b"}, "x \"#a\" \";b\""},
        JoinCase{"empty", {"x", ""}, "x \"\""},
        JoinCase{"quotes_and_backslashes", {"x", "a\"b\\c", "'q'"}, "x \"a\\\"b\\\\c\" \"'q'\""},
        JoinCase{"other_blanks", {"x", "t\tv\vf\fr\r"}, "x \"t\tv\vf\fr\r\""}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(JoinOvpnFields, RefusesWhatNoLineCanCarry) {
    EXPECT_FALSE(JoinOvpnFields({"x", "a\nb"}));
    EXPECT_FALSE(JoinOvpnFields({"x", std::string("a\0b", 3)}));
}

}  // namespace
}  // namespace harlix::service
