#include "design/shell/shell.h"

#include <QJSEngine>

#include <QVariantMap>
#include <algorithm>

#include "design/shell/shell_colors.h"
#include "design/shell/shell_text.h"
#include "design/tolmar_tokens.h"

namespace harlix {

qreal adaptiveColumnWidth(qreal available) {
    return available <= kAdaptiveColumnWidth ? available : kAdaptiveColumnWidth;
}

qreal shellSegmentWidth(qreal natural, qreal available, int count) {
    if (count <= 0) return natural;
    return std::min(natural, available / count);
}

namespace {

bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return v.metaType().flags().testFlag(QMetaType::IsEnumeration);
    }
}

// As a script compares with ===: numbers by value whatever their C++ type (QML hands an
// enumeration's member or a whole number over as an int or a double), everything else only
// within its own type, so that the text "1" is not the number 1.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid()) return false;
    if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
    return a.metaType() == b.metaType() && a == b;
}

}  // namespace

int shellOptionIndex(const QVariantList& options, const QVariant& value) {
    for (int i = 0; i < options.size(); ++i)
        if (sameValue(options.at(i).toMap().value(QStringLiteral("value")), value)) return i;
    return -1;
}

Shell::Shell(QObject* parent) : QObject(parent) {
    connect(TolmarTokens::instance(), &TolmarTokens::tokensChanged, this, &Shell::looksChanged);
}

QColor Shell::paneColor() { return shellPaneColor(); }
QColor Shell::accentLight() { return shellAccentLight(); }
QColor Shell::trackColor() { return shellTrackColor(); }
QColor Shell::thumbColor() { return shellThumbColor(); }

QString Shell::inputText(ShellInput input) const { return shellInputText(input); }
QString Shell::ltrRun(const QString& text) const { return harlix::ltrRun(text); }
QString Shell::latinDigits(const QString& text) const { return harlix::latinDigits(text); }

Shell* Shell::instance() {
    static Shell* one = new Shell;
    return one;
}

Shell* Shell::create(QQmlEngine*, QJSEngine*) {
    Shell* one = instance();
    // Shared by every engine of the process and never theirs to delete.
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

}  // namespace harlix
