// The column's words for the connection: the clock, the state word and its colour, the caption
// and the hint, per state and chrome.
#include <gtest/gtest.h>

#include <string>

#include "app/column/column_texts.h"
#include "design/tolmar_tokens.h"

namespace harlix {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The span is in milliseconds, so cases can hold parts of a second and negative values.
struct ClockCase {
    const char* name;
    milliseconds span;
    const char* text;
};

// Minutes and seconds have two digits and hours are not padded: 3729 s is 1:02:09. Hours keep
// counting past a day, so 27 hours is 27:00:00. Parts of a second are cut and not rounded, so
// 65,999 ms is 01:05. A negative span, which a clock set back can cause, reads as zero.
TEST(ColumnClock, ReadsMinutesBelowAnHourAndHoursAbove) {
    const ClockCase cases[] = {
        {"zero", milliseconds(0), "00:00"},
        {"seven minutes five", seconds(7 * 60 + 5), "07:05"},
        {"part of a second is dropped", milliseconds(65'999), "01:05"},
        {"last second below an hour", seconds(59 * 60 + 59), "59:59"},
        {"one hour", seconds(3600), "1:00:00"},
        {"one hour two minutes nine", seconds(3600 + 2 * 60 + 9), "1:02:09"},
        {"more than a day", seconds(27 * 3600), "27:00:00"},
        {"wall clock set back", milliseconds(-1), "00:00"},
        {"wall clock set back an hour", seconds(-3600), "00:00"},
    };
    for (const ClockCase& c : cases) {
        EXPECT_EQ(columnClock(c.span).toStdString(), c.text) << c.name;
    }
}

// An empty internetOk means not known yet, which the column treats differently from false: only
// false brings up the warnings.
VpnRuntime runtimeOf(VpnState status, std::optional<bool> internetOk = std::nullopt, bool dnsOnly = false) {
    VpnRuntime r;
    r.status = status;
    r.internetOk = internetOk;
    r.dnsOnly = dnsOnly;
    return r;
}

// The word and the caption are text keys, not translated text, so the cases do not depend on a
// language.
struct WordCase {
    const char* name;
    VpnRuntime runtime;
    const char* word;
    const char* color;  // a token's name, or AARRGGBB
    const char* caption;
};

// DNS only and no internet can hold at once, and then they share the result: the word is dnsOnly
// while the colour is the internet warning. Unknown internet looks the same as working internet.
// After an error the caption offers to connect, as when disconnected.
TEST(ColumnWords, StateWordColourAndCaption) {
    // The active brightness is shared by the whole program and decides the DNS-only colour, so it
    // is set before any colour is read.
    TolmarTokens::active = Brightness::dark;
    const WordCase cases[] = {
        {"disconnected", runtimeOf(VpnState::disconnected), "statusReady", "textSecondary", "shellConnect"},
        {"connecting", runtimeOf(VpnState::connecting), "statusConnecting", "warningTone", "shellCancel"},
        {"connected, internet not known", runtimeOf(VpnState::connected), "statusConnected", "pingGood",
         "shellDisconnect"},
        {"connected, internet fine", runtimeOf(VpnState::connected, true), "statusConnected", "pingGood",
         "shellDisconnect"},
        {"connected, no internet", runtimeOf(VpnState::connected, false), "statusConnected", "warningTone",
         "shellDisconnect"},
        {"no internet wins over DNS only", runtimeOf(VpnState::connected, false, true), "dnsOnly",
         "warningTone", "shellDisconnect"},
        {"DNS only, dark", runtimeOf(VpnState::connected, true, true), "dnsOnly", "FFFBBF24",
         "shellDisconnect"},
        {"disconnecting", runtimeOf(VpnState::disconnecting), "statusDisconnecting", "warningTone",
         "statusDisconnecting"},
        {"error", runtimeOf(VpnState::error), "statusError", "pingBad", "shellConnect"},
    };
    for (const WordCase& c : cases) {
        EXPECT_EQ(columnStateWordKey(c.runtime).toStdString(), c.word) << c.name;
        // A colour without a token has its AARRGGBB value as its name, which is how the DNS-only
        // case can be compared here.
        EXPECT_EQ(columnStateColor(c.runtime).name.toStdString(), c.color) << c.name;
        EXPECT_EQ(columnActionWordKey(c.runtime.status).toStdString(), c.caption) << c.name;
    }
    TolmarTokens::active = Brightness::light;
    EXPECT_EQ(columnStateColor(runtimeOf(VpnState::connected, true, true)).name.toStdString(), "FF854D0E");
    // Checks the real colour as well, since a right name could still go with a wrong value.
    EXPECT_EQ(columnStateColor(runtimeOf(VpnState::connected, true, true)).color,
              QColor::fromRgba(0xFF854D0E));
    // Puts back the dark setting for tests that run later in the same process.
    TolmarTokens::active = Brightness::dark;
}

struct HintCase {
    const char* name;
    VpnState state;
    ShellChrome chrome;
    const char* hint;  // "" for none
};

// The hint depends on both the state and the chrome. An error gives none, although its caption
// offers to connect just as the disconnected state does.
TEST(ColumnWords, HintOnlyWhileDisconnectedAndNotOnTouch) {
    const HintCase cases[] = {
        {"pointer", VpnState::disconnected, ShellChrome::pointer, "shellDblHint"},
        {"remote", VpnState::disconnected, ShellChrome::remote, "shellOkHint"},
        {"touch", VpnState::disconnected, ShellChrome::touch, ""},
        {"pointer, connected", VpnState::connected, ShellChrome::pointer, ""},
        {"remote, connecting", VpnState::connecting, ShellChrome::remote, ""},
        {"pointer, error", VpnState::error, ShellChrome::pointer, ""},
    };
    for (const HintCase& c : cases) {
        // No hint reads as "", so a hint that appears where none belongs fails too.
        EXPECT_EQ(columnHintKey(c.state, c.chrome).value_or(QString()).toStdString(), c.hint) << c.name;
    }
}

// An empty key stands for no message, and the colour is then empty as well.
struct MessageCase {
    const char* name;
    VpnRuntime runtime;
    const char* key;  // "" for none
    const char* color;
};

// The order differs from the state word's: with no internet over DNS only, the message is the
// internet warning while the word stays dnsOnly. The internet flag counts only when connected, so
// connecting with internetOk false gives no message.
TEST(ColumnWords, MessageUnderTheServer) {
    // The error state is built apart because its message needs an error code, which runtimeOf does
    // not take.
    VpnRuntime failed = runtimeOf(VpnState::error);
    failed.error = QStringLiteral("errTimeout");
    const MessageCase cases[] = {
        {"error", failed, "error", "textSecondary"},
        {"no internet", runtimeOf(VpnState::connected, false), "noInternetWarning", "warningTone"},
        {"no internet over DNS only", runtimeOf(VpnState::connected, false, true), "noInternetWarning",
         "warningTone"},
        {"DNS only", runtimeOf(VpnState::connected, true, true), "dnsOnlyWarning", "textSecondary"},
        {"connected", runtimeOf(VpnState::connected, true), "", ""},
        {"connecting", runtimeOf(VpnState::connecting, false), "", ""},
        {"disconnected", runtimeOf(VpnState::disconnected), "", ""},
    };
    const Strings en(QLocale(QLocale::English));
    for (const MessageCase& c : cases) {
        const std::optional<ColumnMessage> m = columnMessage(en, c.runtime);
        // A missing message becomes two empty strings, so the same two checks serve cases with and
        // without one.
        EXPECT_EQ(m ? m->key.toStdString() : "", c.key) << c.name;
        EXPECT_EQ(m ? m->color.name.toStdString() : "", c.color) << c.name;
        // For the other messages the key is also the key of the text, so the text must equal its
        // translation.
        if (m && m->key != QLatin1String("error")) {
            EXPECT_EQ(m->text, en.t(m->key)) << c.name;
        }
        // The error text is not the plain translation of "error", so the test asks just that there
        // is some text.
        if (m && m->key == QLatin1String("error")) {
            EXPECT_FALSE(m->text.isEmpty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace harlix
