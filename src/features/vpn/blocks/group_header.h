#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "design/shell/shell_chrome.h"
#include "design/shell/shell_input.h"

class QJSEngine;
class QQmlEngine;

namespace harlix {

// What a group header of the desktop list decides from its group: the tone of its usage (and
// of the bar's fill), whether the line is wide enough for the meta text and the bar, and how
// much of the bar is filled. The bar shows the share left, coloured by the share used.
class GroupHeaderLook {
    Q_GADGET
    QML_VALUE_TYPE(groupHeaderLook)
    Q_PROPERTY(QString tone MEMBER tone CONSTANT)
    Q_PROPERTY(QColor toneColor MEMBER toneColor CONSTANT)
    Q_PROPERTY(bool wide MEMBER wide CONSTANT)
    Q_PROPERTY(bool hasBar READ hasBar CONSTANT)
    Q_PROPERTY(double fill READ fillOrZero CONSTANT)
    Q_PROPERTY(double s MEMBER s CONSTANT)
    Q_PROPERTY(double side MEMBER side CONSTANT)

public:
    static constexpr double kWideAt = 620;  // x s

    QString tone;  // the token's name: "successTone", "warningTone" or "pingBad"
    QColor toneColor;
    bool wide = false;
    std::optional<double> fill;  // the bar's filled share, while the bar shows
    double s = 1;                // 1.2 for remote input
    double side = 10;            // the side padding: 16 for remote input

    bool hasBar() const { return fill.has_value(); }
    double fillOrZero() const { return fill.value_or(0); }

    // `usedFraction` none: the group has no usage; `ended`: the group's plan has ended.
    static GroupHeaderLook of(std::optional<double> usedFraction, bool ended, double width, ShellInput input);
    // The token name of the usage's tone: bad once ended, else by the share used (none as 0).
    static QString toneOf(std::optional<double> usedFraction, bool ended);
};

// The chevron turns, in degrees clockwise on screen. A group header's chevron points down while
// expanded and to the end edge while collapsed; a pinned section header's points up while
// expanded and down while collapsed.
double groupChevronTurn(bool collapsed, bool rightToLeft);
double pinnedChevronTurn(bool collapsed);

// The pinned section header's extent: 48 for remote input, 40 for touch, 34 for a pointer; the
// indent after its start padding (44 for remote input, else 34) and the gap after its chevron
// (9 for a pointer, else 15, times the scale).
double pinnedHeaderExtent(ShellInput input);
double pinnedHeaderIndent(ShellInput input);
double pinnedHeaderEndGap(ShellInput input);

// QML's way to the rules.
class GroupHeaderRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `usedFraction` is null or undefined when the group has none; `revision` is
    // TolmarTokens.revision, passed so a binding follows a change of look.
    Q_INVOKABLE harlix::GroupHeaderLook look(const QVariant& usedFraction, bool ended, double width,
                                             const harlix::ShellChrome& chrome, int revision = 0) const;
    Q_INVOKABLE double groupChevron(bool collapsed, bool rightToLeft) const {
        return groupChevronTurn(collapsed, rightToLeft);
    }
    Q_INVOKABLE double pinnedChevron(bool collapsed) const { return pinnedChevronTurn(collapsed); }
    Q_INVOKABLE double pinnedExtent(const harlix::ShellChrome& chrome) const {
        return pinnedHeaderExtent(chrome.input());
    }
    Q_INVOKABLE double pinnedIndent(const harlix::ShellChrome& chrome) const {
        return pinnedHeaderIndent(chrome.input());
    }
    Q_INVOKABLE double pinnedEndGap(const harlix::ShellChrome& chrome) const {
        return pinnedHeaderEndGap(chrome.input());
    }

    static GroupHeaderRules* create(QQmlEngine*, QJSEngine*);

private:
    explicit GroupHeaderRules(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace harlix
