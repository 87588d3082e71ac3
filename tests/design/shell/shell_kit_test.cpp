// The shell kit's rules: the chromes' measures, the two text functions, the colours the
// controls draw and the small layout rules, each over the cases that tell them apart.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <optional>

#include "design/shell/shell.h"
#include "design/shell/shell_chrome.h"
#include "design/shell/shell_colors.h"
#include "design/shell/shell_input.h"
#include "design/shell/shell_looks.h"
#include "design/shell/shell_text.h"
#include "design/tolmar_tokens.h"

namespace harlix {
namespace {

// Runs the shell kit's functions over tables of cases: measures, texts, colours, then layout. The
// colours depend on the brightness and accent held in TolmarTokens for the whole process, so those
// tests first set them through LookInForce and only then read the expected colours. Colours are
// compared as upper-case #AARRGGBB text, which limits the comparison to 8 bits per channel and
// makes failures readable. The look objects are also checked for their change signals when the
// accent changes.
QString hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

// Sets the look in force for one test and puts the default back afterwards.
class LookInForce {
public:
    // The old values are saved in the initialisers, before the body overwrites them. Only the two
    // statics are set and no reader is refreshed, so objects that hold colours should be made
    // after this one.
    LookInForce(Brightness b, AppAccent accent)
        : brightness_(TolmarTokens::active), accent_(TolmarTokens::activeAccent) {
        TolmarTokens::active = b;
        TolmarTokens::activeAccent = accent;
    }
    // Runs at the end of the scope, also when an ASSERT leaves the test early, so a look can't
    // leak into the next test.
    ~LookInForce() {
        TolmarTokens::active = brightness_;
        TolmarTokens::activeAccent = accent_;
    }

private:
    Brightness brightness_;
    AppAccent accent_;
};

TEST(ShellChrome, MeasuresOfEachInput) {
    struct Case {
        const char* name;
        ShellChrome chrome;
        qreal scale, controlHeight, headerTop, headerBottom, headerExtent, iconSize, iconBorder,
            segmentBorder;
        qreal cornerRadius, segmentRadius;
    };
    // The header's extent is top + control + bottom: 10 + 30 + 10 = 50 for the pointer, 24 + 46 +
    // 16 = 86 for the remote. The remote's icon is the touch size scaled, 22 x 1.2 = 26.4, while
    // its control height is a measure of its own: 38 x 1.2 would be 45.6, not 46.
    const Case cases[] = {
        {"pointer", ShellChrome::pointer, 1.0, 30, 10, 10, 50, 18, 2, 1.5, 8, 6},
        {"touch", ShellChrome::touch, 1.0, 38, 10, 10, 58, 22, 2, 1.5, 8, 6},
        {"remote", ShellChrome::remote, 1.2, 46, 24, 16, 86, 26.4, 3, 3, 12, 10},
        {"default-built is pointer", ShellChrome(), 1.0, 30, 10, 10, 50, 18, 2, 1.5, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_DOUBLE_EQ allows the last few bits to differ, which products such as 22 x 1.2
        // need.
        EXPECT_DOUBLE_EQ(c.chrome.scale(), c.scale);
        EXPECT_DOUBLE_EQ(c.chrome.controlHeight(), c.controlHeight);
        EXPECT_DOUBLE_EQ(c.chrome.headerTop(), c.headerTop);
        EXPECT_DOUBLE_EQ(c.chrome.headerBottom(), c.headerBottom);
        EXPECT_DOUBLE_EQ(c.chrome.headerExtent(), c.headerExtent);
        EXPECT_DOUBLE_EQ(c.chrome.iconSize(), c.iconSize);
        EXPECT_DOUBLE_EQ(c.chrome.iconFocusBorder(), c.iconBorder);
        EXPECT_DOUBLE_EQ(c.chrome.segmentFocusBorder(), c.segmentBorder);
        EXPECT_DOUBLE_EQ(c.chrome.cornerRadius(), c.cornerRadius);
        EXPECT_DOUBLE_EQ(c.chrome.segmentRadius(), c.segmentRadius);
    }
}

TEST(ShellChrome, SegmentMeasuresFollowDensityAndScale) {
    struct Case {
        const char* name;
        ShellChrome chrome;
        bool dense;
        qreal height, inset, fontSize;
    };
    // Dense takes 2 off the height whatever the scale: 30 to 28, 38 to 36, 46 to 44. Inset and
    // font size are scaled instead: 14 x 1.2 = 16.8 and 13 x 1.2 = 15.6, or 10 x 1.2 = 12 and 12 x
    // 1.2 = 14.4 when dense.
    const Case cases[] = {
        {"pointer", ShellChrome::pointer, false, 30, 14, 13},
        {"pointer dense", ShellChrome::pointer, true, 28, 10, 12},
        {"touch dense", ShellChrome::touch, true, 36, 10, 12},
        {"remote", ShellChrome::remote, false, 46, 16.8, 15.6},
        {"remote dense", ShellChrome::remote, true, 44, 12, 14.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.chrome.segmentedHeight(c.dense), c.height);
        EXPECT_DOUBLE_EQ(c.chrome.segmentInset(c.dense), c.inset);
        EXPECT_DOUBLE_EQ(c.chrome.segmentFontSize(c.dense), c.fontSize);
    }
}

TEST(ShellInput, TextFormAndOrder) {
    EXPECT_EQ(shellInputText(ShellInput::pointer), "ShellInput.pointer");
    EXPECT_EQ(shellInputText(ShellInput::touch), "ShellInput.touch");
    EXPECT_EQ(shellInputText(ShellInput::remote), "ShellInput.remote");
    // The numbers matter beyond the order: OptionIndexComparesValues matches ShellInput::touch
    // with the option whose value is 1.
    EXPECT_EQ(static_cast<int>(ShellInput::pointer), 0);
    EXPECT_EQ(static_cast<int>(ShellInput::remote), 2);
}

TEST(ShellText, LtrRunIsolatesTheText) {
    struct Case {
        const char* name;
        QString in, out;
    };
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the run keeps its order inside
    // right-to-left text. The marks are added around the text, which itself stays unchanged,
    // digits included.
    const Case cases[] = {
        {"empty gives the two marks only", "", QString::fromUtf16(u"\u2066\u2069")},
        {"a byte count", "1.5 GB", QString::fromUtf16(u"\u20661.5 GB\u2069")},
        {"right-to-left digits are left alone", QString::fromUtf16(u"\u06F1\u06F2 \u06AF\u06CC\u06AF"),
         QString::fromUtf16(u"\u2066\u06F1\u06F2 \u06AF\u06CC\u06AF\u2069")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ltrRun(c.in), c.out);
    }
}

TEST(ShellText, LatinDigitsTurnsOnlyDigitsAndSeparators) {
    struct Case {
        const char* name;
        QString in, out;
    };
    // U+066C becomes a comma and U+066B a point. The code points expected to stay lie just outside
    // the digit ranges 0660 to 0669 and 06F0 to 06F9 or beside the separators, so a range one too
    // wide shows. U+1D7D8 is a digit as well, but of neither range, and stays.
    const Case cases[] = {
        {"Persian sentence with digits and both separators",
         QString::fromUtf16(
             u"\u062D\u062C\u0645 \u06F1\u066C\u06F2\u06F3\u06F4\u066B\u06F5 \u06AF\u06CC\u06AF"),
         QString::fromUtf16(u"\u062D\u062C\u0645 1,234.5 \u06AF\u06CC\u06AF")},
        {"every Persian digit",
         QString::fromUtf16(u"\u06F0\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9"), "0123456789"},
        {"every Arabic-Indic digit",
         QString::fromUtf16(u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"), "0123456789"},
        {"neighbours of the ranges stay", QString::fromUtf16(u"\u065F\u066A\u066D\u06EF\u06FA"),
         QString::fromUtf16(u"\u065F\u066A\u066D\u06EF\u06FA")},
        {"Latin letters, digits and spaces stay", "Plan 30 GB, 2 users", "Plan 30 GB, 2 users"},
        {"a character outside the basic plane passes intact",
         QString::fromUtf16(u"\U0001F600\u06F7\U0001D7D8"), QString::fromUtf16(u"\U0001F6007\U0001D7D8")},
        {"a lone surrogate stays as it was", QString(QChar(0xD83D)) + QString::fromUtf16(u"\u06F3"),
         QString(QChar(0xD83D)) + "3"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(latinDigits(c.in), c.out);
    }
}

TEST(ShellColors, PaneColourByBrightness) {
    {
        // The inner blocks end one look before the next is set, so the statics are back at their
        // former values in between.
        LookInForce look(Brightness::light, AppAccent::violet);
        EXPECT_EQ(hex(shellPaneColor()), hex(TolmarTokens::surface()));
    }
    {
        // Classic dark: surface FF2A2248 at 62 % over background FF201A3A.
        LookInForce look(Brightness::dark, AppAccent::violet);
        // These two lines pin the inputs of the blend, so a changed token fails here and not as a
        // seemingly wrong mixture. Red is 42 x 0.62 + 32 x 0.38 = 38.2, or 0x26; green is 30.96,
        // rounded to 0x1F; blue is 66.68, rounded to 0x43.
        EXPECT_EQ(hex(TolmarTokens::surface()), "#FF2A2248");
        EXPECT_EQ(hex(TolmarTokens::background()), "#FF201A3A");
        EXPECT_EQ(hex(shellPaneColor()), "#FF261F43");
    }
}

TEST(ShellColors, IconButtonColours) {
    // Has to come before the colours below and the table are read, as they are taken from the look
    // in force at that moment.
    LookInForce look(Brightness::dark, AppAccent::blue);
    const QColor accentLight = TolmarTokens::swatchColors(AppAccent::blue).second;
    const QColor primary = TolmarTokens::textPrimary();
    // Flags in the order active, fillActive, hovered.
    auto in = [](bool active, bool fillActive, bool hovered, std::optional<QColor> color = std::nullopt) {
        // Leaves the last field false in all cases; the focus border is checked apart from the
        // table.
        return ShellIconButtonInput{color, active, fillActive, hovered, false};
    };
    struct Case {
        const char* name;
        ShellIconButtonInput in;
        QColor icon, background;
    };
    // The fill of an active button replaces the hover tint and isn't added to it: hovered or not,
    // the alpha is 0.10. fillActive has no effect unless the button is active, and a colour from
    // the caller goes before the accent.
    const Case cases[] = {
        {"idle", in(false, false, false), TolmarTokens::textSecondary(), Qt::transparent},
        {"hovered", in(false, false, true), TolmarTokens::textSecondary(), withAlpha(primary, 0.07)},
        {"active without fill", in(true, false, false), accentLight, Qt::transparent},
        {"active without fill, hovered", in(true, false, true), accentLight, withAlpha(primary, 0.07)},
        {"active with fill", in(true, true, false), accentLight, withAlpha(primary, 0.10)},
        {"active with fill, hovered", in(true, true, true), accentLight, withAlpha(primary, 0.10)},
        {"fill without active is no fill", in(false, true, false), TolmarTokens::textSecondary(),
         Qt::transparent},
        {"the caller's colour wins", in(true, false, false, QColor(Qt::red)), Qt::red, Qt::transparent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(shellIconColor(c.in)), hex(c.icon));
        EXPECT_EQ(hex(shellIconBackground(c.in)), hex(c.background));
    }
    EXPECT_EQ(hex(shellFocusBorder(true)), hex(accentLight));
    // Only the alpha is checked, since the colour channels of an invisible border don't matter.
    EXPECT_EQ(shellFocusBorder(false).alpha(), 0);
}

TEST(ShellColors, SegmentedColours) {
    {
        LookInForce look(Brightness::light, AppAccent::violet);
        EXPECT_EQ(hex(shellTrackColor()), hex(withAlpha(Qt::black, 0.055)));
        EXPECT_EQ(hex(shellThumbColor()), "#FFFFFFFF");
    }
    LookInForce look(Brightness::dark, AppAccent::violet);
    EXPECT_EQ(hex(shellTrackColor()), hex(withAlpha(Qt::black, 0.22)));
    // The mixture is opaque: red is 255 x 0.13 + 42 x 0.87 = 69.69, rounded to 70 or 0x46; green
    // is 62.73, giving 0x3F, and blue 95.79, giving 0x60.
    const QColor thumb = shellThumbColor();
    // White at 13 % over the classic dark surface FF2A2248.
    EXPECT_EQ(hex(thumb), "#FF463F60");

    struct Case {
        const char* name;
        ShellSegmentInput in;  // selected, hovered, focused
        QColor label, background;
    };
    // Hovering changes the label alone, selection changes label and background, and focus changes
    // neither of them.
    const Case cases[] = {
        {"idle", {false, false, false}, TolmarTokens::textSecondary(), Qt::transparent},
        {"hovered", {false, true, false}, TolmarTokens::textPrimary(), Qt::transparent},
        {"selected", {true, false, false}, TolmarTokens::textPrimary(), thumb},
        {"focused only", {false, false, true}, TolmarTokens::textSecondary(), Qt::transparent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(shellSegmentLabelColor(c.in)), hex(c.label));
        EXPECT_EQ(hex(shellSegmentBackground(c.in, thumb)), hex(c.background));
    }
}

TEST(ShellLooks, FollowTheLookInForce) {
    // Declared first and so destroyed last: the former look returns only after the look objects
    // and the spies are gone.
    LookInForce look(Brightness::dark, AppAccent::violet);
    ShellIconButtonLook button;
    // Sets the property by name through Qt's meta-object; a misspelt name would only make
    // setProperty() return false, so the colour check after it is what proves the effect.
    button.setProperty("active", true);
    EXPECT_EQ(hex(button.iconColor()), hex(TolmarTokens::swatchColors(AppAccent::violet).second));
    button.setProperty("color", QColor(Qt::green));
    EXPECT_EQ(hex(button.iconColor()), hex(QColor(Qt::green)));
    // An invalid QColor stands for "no colour of its own" and brings the accent back.
    button.setProperty("color", QColor());
    EXPECT_EQ(hex(button.iconColor()), hex(TolmarTokens::swatchColors(AppAccent::violet).second));

    ShellSegmentLook segment;
    // The spies are made after the property changes above, so their counts start at zero and cover
    // the accent change alone.
    QSignalSpy buttonChanged(&button, &ShellIconButtonLook::changed);
    QSignalSpy segmentChanged(&segment, &ShellSegmentLook::changed);
    QSignalSpy shellChanged(Shell::instance(), &Shell::looksChanged);
    // Setting the accent and refreshing the readers must together give exactly one signal per
    // watcher; a second one would mean needless work for bindings. The colour is then read again
    // to show that the button follows the new accent and keeps no stale one.
    TolmarTokens::activeAccent = AppAccent::blue;
    TolmarTokens::_refreshTokenReaders();
    EXPECT_EQ(buttonChanged.count(), 1);
    EXPECT_EQ(segmentChanged.count(), 1);
    EXPECT_EQ(shellChanged.count(), 1);
    EXPECT_EQ(hex(button.iconColor()), hex(TolmarTokens::swatchColors(AppAccent::blue).second));
}

TEST(ShellLayout, AdaptiveColumnWidth) {
    struct Case {
        const char* name;
        qreal available, width;
    };
    // 560 and 561 lie on both sides of the limit: the width is the smaller of the available width
    // and 560.
    const Case cases[] = {
        {"narrow fills", 360, 360},
        {"exactly 560 is untouched", 560, 560},
        {"561 is held at 560", 561, 560},
        {"wide is held at 560", 1100, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(adaptiveColumnWidth(c.available), c.width);
    }
}

TEST(ShellLayout, SegmentWidthIsCappedByAnEqualShare) {
    struct Case {
        const char* name;
        qreal natural, available;
        int count;
        qreal width;
    };
    // The share is 300 / 3 = 100, so 60 stays and 140 is cut to 100. Unbounded space has an
    // infinite share and leaves the natural width. With no segments there is no share to divide
    // into, and the natural width is expected back.
    const Case cases[] = {
        {"fits", 60, 300, 3, 60},
        {"capped", 140, 300, 3, 100},
        {"no bound", 140, std::numeric_limits<qreal>::infinity(), 3, 140},
        {"no segments", 50, 300, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(shellSegmentWidth(c.natural, c.available, c.count), c.width);
    }
}

TEST(ShellLayout, OptionIndexComparesValues) {
    // All options carry the same label, so only the value can decide the match.
    auto option = [](QVariant value) { return QVariantMap{{"value", value}, {"label", "x"}}; };
    const QVariantList numbers = {option(1), option(2), option(3)};
    const QVariantList words = {option("auto"), option("tun"), option("proxy")};
    struct Case {
        const char* name;
        QVariantList options;
        QVariant value;
        int index;
    };
    // Numbers match across types, so 3.0 finds 3 and the enumeration's member finds 1. Text and
    // number never match here, although QVariant could convert "2" to 2. The result is the
    // position in the list, not the value, and -1 stands for no match, for an invalid value and
    // for an empty list.
    const Case cases[] = {
        {"middle number", numbers, 2, 1},
        {"a number read as a double", numbers, 3.0, 2},
        {"a word", words, "proxy", 2},
        {"an enumeration's member as its index", numbers, QVariant::fromValue(ShellInput::touch), 0},
        {"a text is not a number", numbers, "2", -1},
        {"a number is not a text", {option("2")}, 2, -1},
        {"matches no option", numbers, 7, -1},
        {"no value", numbers, QVariant(), -1},
        {"no options", {}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shellOptionIndex(c.options, c.value), c.index);
    }
}

}  // namespace
}  // namespace harlix
