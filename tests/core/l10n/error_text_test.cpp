/*
 * Checks how an error from a connection or a ping becomes the one line of text a user reads.
 * resolveVpnError and resolvePingError take a Strings for the language and the error, and put a
 * cause into a translated frame; _netCauseKey, which picks a cause from the text, is also tested
 * alone. The tests walk tables of inputs and compare the whole line. English lines are spelled
 * out, so rewording such a row means changing the expectation here too.
 */
#include "core/l10n/error_text.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include "core/l10n/text_format.h"

namespace harlix {
namespace {

// Read by both English table tests, whose expected lines are this language's rows written out.
const Strings kEnglish{QLocale(QLocale::English)};

// Four outcomes are covered. No error and an empty one give the plain status word, a message key
// with a row in the main table gives that row, raw text with a known pattern gives the frame with
// a cause, and the rest gives the general failure. The text "tls: handshake timeout" fits two
// causes and must show the time-out. shellServer has no main row, so it counts as raw text.
TEST(ResolveVpnErrorTest, ShowsKeysTheirCausesOrTheGeneralFailure) {
    struct Case {
        const char* name;
        // nullopt and an empty text are separate inputs that must end in the same line.
        std::optional<QString> error;
        const char* expected;
    };
    const Case cases[] = {
        {"no error", std::nullopt, "Error"},
        {"empty error", QString(), "Error"},
        {"known error key", QStringLiteral("errServiceUnavailable"),
         "The Harlix tunnel helper is not running. Allow Harlix in your antivirus and run its installer "
         "again"},
        {"known key that is itself a general failure", QStringLiteral("connectFailed"),
         "Couldn't connect. Try another server or update the subscription"},
        {"any other key of the main table", QStringLiteral("statusNoInternet"), "Connected, but no internet"},
        {"reset", QStringLiteral("read tcp 10.0.0.2:5555: connection reset by peer"),
         "Couldn't connect \u00B7 connection closed"},
        {"TLS and a time-out: time-outs first", QStringLiteral("tls: handshake timeout"),
         "Couldn't connect \u00B7 timed out"},
        {"DNS", QStringLiteral("dial tcp: lookup vpn.example.com: no such host"),
         "Couldn't connect \u00B7 DNS lookup failed"},
        {"capitals", QStringLiteral("Connection REFUSED"), "Couldn't connect \u00B7 connection refused"},
        {"certificate", QStringLiteral("x509: certificate signed by unknown authority"),
         "Couldn't connect \u00B7 TLS handshake failed"},
        {"no route", QStringLiteral("connect: no route to host"),
         "Couldn't connect \u00B7 network unreachable"},
        {"deadline", QStringLiteral("context deadline exceeded"), "Couldn't connect \u00B7 timed out"},
        {"a key of the shell table is no error key", QStringLiteral("shellServer"),
         "Couldn't connect. Try another server or update the subscription"},
        {"nothing known", QStringLiteral("something odd happened"),
         "Couldn't connect. Try another server or update the subscription"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The literals hold the middle dot as two UTF-8 bytes, so they are decoded with fromUtf8;
        // fromLatin1 would make two characters of it and the comparison would fail.
        EXPECT_EQ(resolveVpnError(kEnglish, c.error), QString::fromUtf8(c.expected));
    }
}

TEST(ResolveVpnErrorTest, SpeaksTheLocalesLanguage) {
    const Strings fa{QLocale(QLocale::Persian)};
    EXPECT_EQ(resolveVpnError(fa, QStringLiteral("errNeedsAdmin")), fa.t("errNeedsAdmin"));
    // The frame and the cause are two rows, both taken in Persian; fmt puts the cause into the
    // frame's placeholder.
    EXPECT_EQ(resolveVpnError(fa, QStringLiteral("i/o timeout")),
              fmt(fa.t("connectFailedCause"), fa.t("pingCauseTimeout")));
    EXPECT_EQ(resolveVpnError(fa, std::nullopt), fa.t("statusError"));
    // The expectations above come from the same Strings as the results, so they would hold even if
    // Persian fell back to English. This line rules that out for statusError.
    EXPECT_NE(resolveVpnError(fa, std::nullopt), QStringLiteral("Error"));
}

// Differs from the connection errors in its fallbacks: a message key is not looked up, and text
// without a known pattern, the empty one included, gets the unreachable cause. The stalled and
// OpenVPN probe patterns count only at the start of the text. So "stalled after 3 KB" is a stall,
// while "the server stalled after 2 KB" ends as unreachable.
TEST(ResolvePingErrorTest, AlwaysNamesACauseAndNeverTheRawText) {
    struct Case {
        const char* name;
        const char* error;
        const char* expected;
    };
    const Case cases[] = {
        {"stalled", "stalled after 3 KB", "Ping failed \u00B7 connects, then stops after a few KB"},
        {"OpenVPN probe in capitals", "OpenVPN probe not measurable: no TCP remote",
         "Ping failed \u00B7 cannot be measured"},
        {"OpenVPN probe in small letters", "openvpn probe not measurable: udp",
         "Ping failed \u00B7 cannot be measured"},
        {"OpenVPN prefix not at the start", "probe: openvpn probe not measurable: x",
         "Ping failed \u00B7 server unreachable"},
        {"stalled not at the start", "the server stalled after 2 KB",
         "Ping failed \u00B7 server unreachable"},
        {"time-out", "dial tcp 192.0.2.1:443: i/o timeout", "Ping failed \u00B7 timed out"},
        {"timed-out", "probe timed-out", "Ping failed \u00B7 timed out"},
        {"refused", "connect: connection refused", "Ping failed \u00B7 connection refused"},
        {"EOF", "unexpected EOF", "Ping failed \u00B7 connection closed"},
        {"broken pipe", "write: broken pipe", "Ping failed \u00B7 connection closed"},
        {"resolver misbehaving", "lookup x: server misbehaving", "Ping failed \u00B7 DNS lookup failed"},
        {"network unreachable", "connect: network is unreachable", "Ping failed \u00B7 network unreachable"},
        {"a message key is not looked up", "errServiceUnavailable", "Ping failed \u00B7 server unreachable"},
        {"nothing known", "weird", "Ping failed \u00B7 server unreachable"},
        {"empty", "", "Ping failed \u00B7 server unreachable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvePingError(kEnglish, QString::fromUtf8(c.error)), QString::fromUtf8(c.expected));
    }
}

// Five cases hold patterns of two classes and pin which one wins: "dns server refused" must be DNS
// and "tls: eof" must be TLS, so reordering the classes changes what users read. Patterns match as
// plain substrings, which is why "endnsure" counts as DNS.
TEST(NetCauseKeyTest, FirstClassWithAMatchWins) {
    struct Case {
        const char* name;
        // Has to be in lower case already, since _netCauseKey does not fold it: "TIMEOUT" finds
        // nothing.
        const char* lowered;
        // nullopt means that no class matched, which leaves the fallback to the caller.
        std::optional<QString> key;
    };
    const Case cases[] = {
        {"time-out beats TLS", "tls handshake timeout", QStringLiteral("pingCauseTimeout")},
        {"DNS beats refused", "dns server refused", QStringLiteral("pingCauseDns")},
        {"refused beats closed", "refused, connection closed", QStringLiteral("pingCauseRefused")},
        {"TLS beats EOF", "tls: eof", QStringLiteral("pingCauseTls")},
        {"closed beats no route", "closed: no route", QStringLiteral("pingCauseClosed")},
        {"host lookup", "host lookup failed", QStringLiteral("pingCauseDns")},
        {"name resolution", "temporary failure in name resolution", QStringLiteral("pingCauseDns")},
        {"name or service", "name or service not known", QStringLiteral("pingCauseDns")},
        {"a pattern inside a word", "endnsure", QStringLiteral("pingCauseDns")},
        {"not lowered by the classifier", "TIMEOUT", std::nullopt},
        {"none", "permission denied", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_netCauseKey(QString::fromUtf8(c.lowered)), c.key);
    }
}

}  // namespace
}  // namespace harlix
