#include "vpn_core/parse/text_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace harlix::textcodec {
namespace {

std::optional<QByteArray> bytes(const char* b) { return QByteArray(b); }
const std::optional<QByteArray> kNone = std::nullopt;

struct Base64Case {
    const char* name;
    const char* text;  // UTF-8; read both as UTF-16 text and as the bytes themselves
    Alphabet alphabet;
    Padding padding;
    std::optional<QByteArray> expected;  // none: refused
};

void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.name; }

constexpr auto std64 = Alphabet::standard;
constexpr auto url64 = Alphabet::urlSafe;
constexpr auto any64 = Alphabet::either;

const Base64Case kBase64[] = {
    {"full_group", "TWFu", std64, Padding::required, bytes("Man")},
    {"one_pad", "TWE=", std64, Padding::required, bytes("Ma")},
    {"two_pads", "TQ==", std64, Padding::required, bytes("M")},
    {"empty", "", std64, Padding::required, bytes("")},
    {"required_pad_missing", "TWE", std64, Padding::required, kNone},
    {"required_pad_half", "TQ=", std64, Padding::required, kNone},
    {"optional_pad_missing", "TQ", std64, Padding::optional, bytes("M")},
    {"optional_pad_half", "TQ=", std64, Padding::optional, bytes("M")},
    {"optional_pad_complete", "TQ==", std64, Padding::optional, bytes("M")},
    {"optional_one_missing", "TWE", std64, Padding::optional, bytes("Ma")},
    {"optional_pad_too_many", "TQ===", std64, Padding::optional, kNone},
    {"optional_pad_after_full_group", "TWFu=", std64, Padding::optional, kNone},
    {"forbidden_unpadded", "TQ", std64, Padding::forbidden, bytes("M")},
    {"forbidden_pad", "TQ==", std64, Padding::forbidden, kNone},
    {"forbidden_pad_after_full_group", "TWFu=", std64, Padding::forbidden, kNone},
    {"dropped_anywhere", "T=W=Fu==", std64, Padding::dropped, bytes("Man")},
    {"dropped_extra", "TQ=====", std64, Padding::dropped, bytes("M")},
    {"dropped_only_pads", "==", std64, Padding::dropped, bytes("")},
    {"dropped_lone_digit", "TWFuT=", std64, Padding::dropped, kNone},
    {"required_lone_digit", "T===", std64, Padding::required, kNone},
    {"optional_lone_digit", "TWFuT", std64, Padding::optional, kNone},
    {"forbidden_lone_digit", "T", std64, Padding::forbidden, kNone},
    {"only_pads", "====", std64, Padding::required, kNone},
    {"pad_before_group", "TQ==TWFu", std64, Padding::required, kNone},
    {"digit_after_pad", "TQ=Q", std64, Padding::optional, kNone},
    {"standard_pair", "+/8=", std64, Padding::required, bytes("\xfb\xff")},
    {"standard_refuses_url_pair", "-_8=", std64, Padding::required, kNone},
    {"url_pair", "-_8=", url64, Padding::required, bytes("\xfb\xff")},
    {"url_refuses_standard_pair", "+/8=", url64, Padding::required, kNone},
    {"either_mixed_pairs", "+_8-", any64, Padding::required, bytes("\xfb\xff>")},
    {"either_still_strict", "TW*u", any64, Padding::optional, kNone},
    {"blank_inside", "TW Fu", any64, Padding::optional, kNone},
    {"line_end_inside", "TWFu\n", any64, Padding::optional, kNone},
    {"non_ascii", "TWF\xc3\xbc", any64, Padding::optional, kNone},
    // U+0141 ends in the byte of "A", and U+00C1 in that byte with the top bit set.
    {"non_ascii_low_byte_in_alphabet", "TWF\xc5\x81", any64, Padding::optional, kNone},
    {"latin1_high_bit_letter", "TWF\xc3\x81", any64, Padding::optional, kNone},
    {"short_group_low_bits_unchecked", "TR==", std64, Padding::required, bytes("M")},
};

class Base64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, DecodesTextAndBytesAlike) {
    const Base64Case& c = GetParam();
    EXPECT_EQ(decodeBase64(QString::fromUtf8(c.text), c.alphabet, c.padding), c.expected) << "as text";
    EXPECT_EQ(decodeBase64(QByteArrayView(c.text), c.alphabet, c.padding), c.expected) << "as bytes";
}

INSTANTIATE_TEST_SUITE_P(Rows, Base64Test, ::testing::ValuesIn(kBase64),
                         [](const ::testing::TestParamInfo<Base64Case>& p) {
                             return std::string(p.param.name);
                         });

// Every byte value through every alphabet that can carry it and both ways of closing the text.
TEST(Base64, EveryByteValueDecodes) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    for (qsizetype cut = all.size() - 2; cut <= all.size(); ++cut) {
        const QByteArray data = all.left(cut);
        const QByteArray standard = data.toBase64();
        const QByteArray url = data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        EXPECT_EQ(decodeBase64(standard, Alphabet::standard, Padding::required), data) << cut;
        EXPECT_EQ(decodeBase64(standard, Alphabet::either, Padding::optional), data) << cut;
        EXPECT_EQ(decodeBase64(url, Alphabet::urlSafe, Padding::forbidden), data) << cut;
        EXPECT_EQ(decodeBase64(url, Alphabet::either, Padding::optional), data) << cut;
        EXPECT_EQ(decodeBase64(QString::fromLatin1(url), Alphabet::either, Padding::dropped), data) << cut;
    }
}

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    Bom bom;
    std::optional<QString> expected;  // none: refused
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

// Not fromUtf16, which would take a leading U+FEFF for a byte-order mark and drop it.
QString u(const char16_t* text) { return QStringView(text).toString(); }
const std::optional<QString> kNoText = std::nullopt;

const Utf8Case kUtf8[] = {
    {"ascii", "abc", Bom::keep, u(u"abc")},
    {"empty", "", Bom::refuse, u(u"")},
    {"two_three_four_bytes", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", Bom::strip, u(u"ü€😀")},
    {"nul_byte_kept", QByteArray("a\0b", 3), Bom::keep, QStringView(u"a\0b", 3).toString()},
    {"highest_code_point", "\xf4\x8f\xbf\xbf", Bom::keep, u(u"\U0010FFFF")},
    {"bom_kept",
     "\xef\xbb\xbf"
     "abc",
     Bom::keep, u(u"\uFEFFabc")},
    {"bom_stripped",
     "\xef\xbb\xbf"
     "abc",
     Bom::strip, u(u"abc")},
    {"bom_refused",
     "\xef\xbb\xbf"
     "abc",
     Bom::refuse, kNoText},
    {"bom_alone_stripped", "\xef\xbb\xbf", Bom::strip, u(u"")},
    {"bom_alone_kept", "\xef\xbb\xbf", Bom::keep, u(u"\uFEFF")},
    {"second_bom_stays_when_stripping",
     "\xef\xbb\xbf\xef\xbb\xbf"
     "a",
     Bom::strip, u(u"\uFEFFa")},
    {"later_bom_stays_when_stripping", "a\xef\xbb\xbf", Bom::strip, u(u"a\uFEFF")},
    {"later_bom_not_refused", "a\xef\xbb\xbf", Bom::refuse, u(u"a\uFEFF")},
    {"bom_cut_off", "\xef\xbb", Bom::strip, kNoText},
    {"lone_continuation", "a\x80", Bom::keep, kNoText},
    {"never_a_lead_byte", "\xff", Bom::keep, kNoText},
    {"lead_without_continuation", "\xc3(", Bom::keep, kNoText},
    {"cut_off_at_end", "ok\xe2\x82", Bom::strip, kNoText},
    {"overlong_slash_two_bytes", "\xc0\xaf", Bom::keep, kNoText},
    {"overlong_nul", "\xc0\x80", Bom::keep, kNoText},
    {"overlong_slash_three_bytes", "\xe0\x80\xaf", Bom::keep, kNoText},
    {"overlong_slash_four_bytes", "\xf0\x80\x80\xaf", Bom::keep, kNoText},
    {"high_surrogate", "\xed\xa0\x80", Bom::keep, kNoText},
    {"low_surrogate", "\xed\xbf\xbf", Bom::strip, kNoText},
    {"surrogate_pair_as_two_sequences", "\xed\xa0\xbd\xed\xb8\x80", Bom::keep, kNoText},
    {"past_highest_code_point", "\xf4\x90\x80\x80", Bom::keep, kNoText},
    {"five_byte_lead", "\xf8\x88\x80\x80\x80", Bom::keep, kNoText},
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Decodes) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(decodeUtf8(c.bytes, c.bom), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8Test, ::testing::ValuesIn(kUtf8),
                         [](const ::testing::TestParamInfo<Utf8Case>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace harlix::textcodec
