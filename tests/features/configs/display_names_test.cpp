/*
 * Checks how raw text from links, response headers and imported server names is turned into a name
 * fit to show. Each test runs a table of inputs through one free function, with no state shared
 * between cases. The case name is added to the failure message, and a failed case does not stop
 * the rest of its table. An empty string mostly stands for no usable name, while the lookup in a
 * link reports that with nullopt.
 */
#include "features/configs/display_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace harlix {
namespace {

struct TextCase {
    std::string name;
    QString input;
    QString expected;
};

QString repeated(const char* unit, int times) { return QString::fromUtf8(unit).repeated(times); }

// Lengths are UTF-16 units, not visible characters, so a cut can fall inside a surrogate pair.
// With 39 letters before the flag, unit 40 would be the first half of a pair and is dropped,
// leaving 39. With 38 letters the first pair fills units 39 and 40 and stays, even though that is
// only half of the flag.
TEST(TidyName, CleansBlanksAndControlsAndCutsAtFortyUnitsWithoutSplittingAPair) {
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");  // two pairs, four units
    // The control character literal is split into pieces because b and c are hex digits and would
    // otherwise be read as part of the \x escapes. Trimming also has to follow the cut: 39 letters
    // and a blank make 40 units, and the blank then goes.
    const TextCase cases[] = {
        {"tabs and line breaks", QStringLiteral("  Fast\t\tserver\r\nDE  "),
         QStringLiteral("Fast server DE")},
        {"control characters",
         QStringLiteral("a\x01"
                        "b\x7f"
                        "c"),
         QStringLiteral("a b c")},
        {"forty-one characters keep forty", repeated("a", 41), repeated("a", 40)},
        {"a blank at the cut is trimmed", repeated("a", 39) + QStringLiteral(" bcd"), repeated("a", 39)},
        {"exactly forty stay", repeated("b", 40), repeated("b", 40)},
        {"a pair opening at the fortieth unit is left out", repeated("a", 39) + flag, repeated("a", 39)},
        {"a pair ending at the fortieth unit is kept", repeated("a", 38) + flag,
         repeated("a", 38) + flag.left(2)},
        {"no-break space counts as white space", QString::fromUtf8("a\u00A0\u00A0b"), QStringLiteral("a b")},
        {"empty", QString(), QString()},
    };
    for (const TextCase& c : cases) {
        const QString out = tidyName(c.input);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_LE(out.size(), 40) << c.name;
        // back() needs a non-empty string, and the empty case yields none.
        if (!out.isEmpty()) {
            EXPECT_FALSE(out.back().isHighSurrogate()) << c.name;
        }
    }
}

// Once the base64 prefix is found, a failure at any stage gives an empty string instead of the raw
// header. Missing padding is accepted, but wrong padding is not. Without the prefix, text is
// re-read as UTF-8 bytes only if that works: C3 A9 becomes é, a lone E9 is not valid UTF-8 and
// stays, and a character above 255 cannot be a Latin-1 byte, so that text stays whole.
TEST(DecodeHeaderTitle, DecodesBase64RepairsLatin1AndLeavesTheRest) {
    const TextCase cases[] = {
        {"base64 of UTF-8", QStringLiteral("base64:8J+HqfCfh6ogRmFzdA=="),
         QString::fromUtf8("\U0001F1E9\U0001F1EA Fast")},
        {"prefix in capitals, unpadded, blanks", QStringLiteral("  BASE64: 0J/RgNC40LLQtdGC "),
         QString::fromUtf8("Привет")},
        {"URL-safe alphabet", QStringLiteral("base64:-_8"), QString()},  // bytes FB FF: not UTF-8
        {"URL-safe alphabet of text", QStringLiteral("base64:Pz8_"), QStringLiteral("???")},
        {"percent-escaped alphabet", QStringLiteral("base64:SGk%3D"), QStringLiteral("Hi")},
        {"escaped non-alphabet character", QStringLiteral("base64:SGk%20"), QString()},
        {"not base64", QStringLiteral("base64:***"), QString()},
        {"wrong padding", QStringLiteral("base64:SGk=="), QString()},
        {"bytes not UTF-8", QStringLiteral("base64:/w=="), QString()},
        {"UTF-8 read as Latin-1 is repaired", QString::fromLatin1("Caf\xc3\xa9 VPN"),
         QString::fromUtf8("Café VPN")},
        {"Latin-1 that is no UTF-8 stays", QString::fromLatin1("Caf\xe9"), QString::fromLatin1("Caf\xe9")},
        {"a character above 255 stays", QString::fromUtf8("Привет \u00e9"),
         QString::fromUtf8("Привет \u00e9")},
        {"plain ASCII trimmed", QStringLiteral("  My Panel "), QStringLiteral("My Panel")},
    };
    for (const TextCase& c : cases) EXPECT_EQ(decodeHeaderTitle(c.input), c.expected) << c.name;
}

TEST(FilenameFromDisposition, PrefersTheExtendedFormAndDropsTheLastExtension) {
    const TextCase cases[] = {
        {"extended wins over plain",
         QStringLiteral("attachment; filename=\"plain.txt\"; filename*=UTF-8''%D0%9C%D0%BE%D0%B9.yaml"),
         QString::fromUtf8("Мой")},
        {"extended with language", QStringLiteral("attachment; FILENAME*=utf-8'en'My%20Sub.txt"),
         QStringLiteral("My Sub")},
        {"undecodable extended stays escaped", QStringLiteral("attachment; filename*=UTF-8''bad%FF.txt"),
         QStringLiteral("bad%FF")},
        {"empty extended falls back to plain", QStringLiteral("attachment; filename*=; filename=x.conf"),
         QStringLiteral("x")},
        {"quoted plain", QStringLiteral("attachment; filename=\"My VPN.txt\""), QStringLiteral("My VPN")},
        {"unquoted plain with blanks around =", QStringLiteral("inline; filename = sub.list ; size=3"),
         QStringLiteral("sub")},
        {"two dots keep the first part", QStringLiteral("attachment; filename=a.b.c"), QStringLiteral("a.b")},
        {"a leading only dot stays", QStringLiteral("attachment; filename=.profile"),
         QStringLiteral(".profile")},
        {"no dot", QStringLiteral("attachment; filename=README"), QStringLiteral("README")},
        {"no file name", QStringLiteral("attachment"), QString()},
    };
    for (const TextCase& c : cases) EXPECT_EQ(filenameFromDisposition(c.input), c.expected) << c.name;
}

// Only whole labels are dropped, so the vpn inside fast-vpn survives while a label that is just
// vpn goes. For sub.my_panel+x.co.uk that leaves my_panel+x, whose separators turn into blanks.
// When every label would go, as in api.vpn.net, the last one is kept so the name is not empty. IP
// addresses skip all this and lose just the port and brackets.
TEST(SubNameFromHost, DropsServiceLabelsAndEndingsAndCapitalisesTheRest) {
    const TextCase cases[] = {
        {"www and com", QStringLiteral("https://www.fast-vpn.com/sub"), QStringLiteral("Fast Vpn")},
        {"sub, co and uk", QStringLiteral("https://sub.my_panel+x.co.uk/abc"), QStringLiteral("My Panel X")},
        {"api, vpn and net keep the last label", QStringLiteral("http://api.vpn.net"), QStringLiteral("Net")},
        {"upper case host", QStringLiteral("https://PANEL.Example.ORG/x"), QStringLiteral("Example")},
        {"IPv4 unchanged", QStringLiteral("http://203.0.113.9:8080/s"), QStringLiteral("203.0.113.9")},
        {"IPv6 unchanged", QStringLiteral("http://[2001:db8::1]/s"), QStringLiteral("2001:db8::1")},
        {"a single label", QStringLiteral("http://localhost/s"), QStringLiteral("Localhost")},
        {"no host", QStringLiteral("file:///etc/x"), QString()},
        {"does not parse", QStringLiteral("http://[zz/"), QString()},
    };
    for (const TextCase& c : cases) EXPECT_EQ(subNameFromHost(c.input), c.expected) << c.name;
}

struct LinkNameCase {
    std::string name;
    QString url;
    // nullopt means the link names nothing, so a caller can tell that apart from a name.
    std::optional<QString> expected;
};

// Parameters are picked by the rank of their key, not by their place in the link: remarks wins
// although name comes first. A value that is blank after decoding is passed over. Bad escapes are
// treated differently in the two places: a fragment such as 50% is kept as written, while a bad
// query yields no parameters.
TEST(SubNameFromLink, TakesTheFragmentThenTheFirstNamingParameter) {
    const LinkNameCase cases[] = {
        {"fragment", QStringLiteral("https://h/s?name=Q#My%20Sub"), QStringLiteral("My Sub")},
        {"undecodable fragment as written", QStringLiteral("https://h/s#50%"), QStringLiteral("50%")},
        {"blank fragment falls through to parameters", QStringLiteral("https://h/s?title=T#%20"),
         QStringLiteral("T")},
        {"remarks before name", QStringLiteral("https://h/s?name=N&remarks=R"), QStringLiteral("R")},
        {"key in capitals, plus as blank", QStringLiteral("https://h/s?Title=Big+Panel"),
         QStringLiteral("Big Panel")},
        {"an empty remark gives way to a later key", QStringLiteral("https://h/s?remark=%20&alias=A"),
         QStringLiteral("A")},
        {"undecodable query has no parameters", QStringLiteral("https://h/s?name=%FF"), std::nullopt},
        {"nothing named", QStringLiteral("https://h/s?token=1"), std::nullopt},
        {"does not parse", QStringLiteral("http://[zz/"), std::nullopt},
    };
    for (const LinkNameCase& c : cases) EXPECT_EQ(subNameFromLink(c.url), c.expected) << c.name;
}

struct GroupNameCase {
    std::string name;
    QStringList names;
    // Used, trimmed, only when the names give no prefix, and not when it is an IP address.
    QString server;
    QString expected;
};

// "DE 1" and "DE 2" share only DE once trimmed, which is too short, so the server is used. Blank
// names are removed first, since one of them would leave no common prefix for Alpha-1 and Alpha-2.
// The two flags begin with the same high surrogate, so comparing by units would leave half a
// character after "Fast"; comparing by code points stops before it.
TEST(GroupNameFromImport, CommonPrefixElseServerElseNothing) {
    const GroupNameCase cases[] = {
        {"shared prefix without separators",
         {QStringLiteral("Germany | 1"), QStringLiteral("Germany | 2")},
         QStringLiteral("de.example"),
         QStringLiteral("Germany")},
        {"blank names are dropped",
         {QStringLiteral(" "), QStringLiteral("Alpha-1"), QStringLiteral("Alpha-2")},
         QString(),
         QStringLiteral("Alpha")},
        {"short prefix falls back to the server",
         {QStringLiteral("DE 1"), QStringLiteral("DE 2")},
         QStringLiteral(" host.example "),
         QStringLiteral("host.example")},
        {"identical names fall back to the server",
         {QStringLiteral("Same"), QStringLiteral("Same")},
         QStringLiteral("s.example"),
         QStringLiteral("s.example")},
        {"IPv4 server gives nothing", {QStringLiteral("a")}, QStringLiteral("198.51.100.1"), QString()},
        {"IPv6 server gives nothing", {}, QStringLiteral("2001:db8::1"), QString()},
        {"a prefix is cut by code points",
         {QString::fromUtf8("Fast \U0001F1E9\U0001F1EA"), QString::fromUtf8("Fast \U0001F1EB\U0001F1F7")},
         QString(),
         QStringLiteral("Fast")},
    };
    for (const GroupNameCase& c : cases)
        EXPECT_EQ(groupNameFromImport(c.names, c.server), c.expected) << c.name;
}

}  // namespace
}  // namespace harlix
