/*
 * Works out a group header's look from its usage, width and input kind, along with the turns and
 * sizes of chevrons and pinned headers. QML calls look, which turns a QVariant into an optional
 * fraction and hands it to GroupHeaderLook::of. The functions keep no state, so equal arguments
 * give equal answers while the colour tokens stay the same.
 */
#include "features/vpn/blocks/group_header.h"

#include <algorithm>
#include <cmath>

#include "design/tolmar_tokens.h"

namespace harlix {

namespace {

// A fraction that is no number counts as none.
std::optional<double> finite(std::optional<double> v) {
    // NaN would fail both comparisons in toneOf and come out as pingBad.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

QString GroupHeaderLook::toneOf(std::optional<double> usedFraction, bool ended) {
    if (ended) return QStringLiteral("pingBad");
    usedFraction = finite(usedFraction);
    const double used = usedFraction ? std::clamp(*usedFraction, 0.0, 1.0) : 0.0;
    // A bound belongs to the worse tone: exactly 0.8 is a warning, exactly 0.95 is bad.
    if (used < 0.8) return QStringLiteral("successTone");
    if (used < 0.95) return QStringLiteral("warningTone");
    return QStringLiteral("pingBad");
}

GroupHeaderLook GroupHeaderLook::of(std::optional<double> usedFraction, bool ended, double width,
                                    ShellInput input) {
    GroupHeaderLook look;
    // Filtered here as well as in toneOf, because the fill below reads the fraction too.
    usedFraction = finite(usedFraction);
    const bool remote = input == ShellInput::remote;
    look.s = remote ? 1.2 : 1.0;
    look.side = remote ? 16 : 10;
    look.tone = toneOf(usedFraction, ended);
    look.toneColor = look.tone == QLatin1String("successTone")   ? TolmarTokens::successTone()
                     : look.tone == QLatin1String("warningTone") ? TolmarTokens::warningTone()
                                                                 : TolmarTokens::pingBad();
    // Remote input needs a width of 744, the others 620.
    look.wide = width >= kWideAt * look.s;
    // A share of 0.85 used leaves a fill of about 0.15 in the warning tone; 1.2 used gives an
    // empty bar, which hasBar still reports.
    if (look.wide && usedFraction) look.fill = 1.0 - std::clamp(*usedFraction, 0.0, 1.0);
    return look;
}

double groupChevronTurn(bool collapsed, bool rightToLeft) {
    if (!collapsed) return 0;
    // From pointing down, -90 turns the tip right and 90 turns it left.
    return rightToLeft ? 90 : -90;
}

double pinnedChevronTurn(bool collapsed) { return collapsed ? 0 : 180; }

double pinnedHeaderExtent(ShellInput input) {
    switch (input) {
        case ShellInput::remote:
            return 48;
        case ShellInput::touch:
            return 40;
        case ShellInput::pointer:
            break;
    }
    return 34;
}

double pinnedHeaderIndent(ShellInput input) { return input == ShellInput::remote ? 44 : 34; }

double pinnedHeaderEndGap(ShellInput input) { return input == ShellInput::pointer ? 9 : 15; }

GroupHeaderLook GroupHeaderRules::look(const QVariant& usedFraction, bool ended, double width,
                                       const ShellChrome& chrome, int revision) const {
    Q_UNUSED(revision)
    std::optional<double> used;
    if (usedFraction.isValid() && !usedFraction.isNull()) used = usedFraction.toDouble();
    return GroupHeaderLook::of(used, ended, width, chrome.input());
}

GroupHeaderRules* GroupHeaderRules::create(QQmlEngine*, QJSEngine*) { return new GroupHeaderRules; }

}  // namespace harlix
