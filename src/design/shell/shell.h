#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "design/shell/shell_chrome.h"
#include "design/shell/shell_input.h"

class QJSEngine;
class QQmlEngine;

namespace harlix {

// The widest an adaptive column lets its child be.
inline constexpr qreal kAdaptiveColumnWidth = 560;

// The width an adaptive column gives its child out of `available`.
qreal adaptiveColumnWidth(qreal available);

// The index of the first option whose "value" equals `value`, or -1 when none does. Options are
// maps with a "value" and a "label", as a segmented control takes them.
int shellOptionIndex(const QVariantList& options, const QVariant& value);

// A segment's width: its natural width, at most an equal share of `available` among `count`.
qreal shellSegmentWidth(qreal natural, qreal available, int count);

// The shell kit as QML sees it: the three chromes, the colours, the text functions.
class Shell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(harlix::ShellChrome pointerChrome READ pointerChrome CONSTANT)
    Q_PROPERTY(harlix::ShellChrome touchChrome READ touchChrome CONSTANT)
    Q_PROPERTY(harlix::ShellChrome remoteChrome READ remoteChrome CONSTANT)
    Q_PROPERTY(QColor paneColor READ paneColor NOTIFY looksChanged)
    Q_PROPERTY(QColor accentLight READ accentLight NOTIFY looksChanged)
    Q_PROPERTY(QColor trackColor READ trackColor NOTIFY looksChanged)
    Q_PROPERTY(QColor thumbColor READ thumbColor NOTIFY looksChanged)

public:
    static ShellChrome pointerChrome() { return ShellChrome::pointer; }
    static ShellChrome touchChrome() { return ShellChrome::touch; }
    static ShellChrome remoteChrome() { return ShellChrome::remote; }
    static QColor paneColor();
    static QColor accentLight();
    static QColor trackColor();
    static QColor thumbColor();

    Q_INVOKABLE harlix::ShellChrome chromeFor(harlix::ShellInput input) const { return ShellChrome(input); }
    Q_INVOKABLE QString inputText(harlix::ShellInput input) const;
    Q_INVOKABLE QString ltrRun(const QString& text) const;
    Q_INVOKABLE QString latinDigits(const QString& text) const;
    Q_INVOKABLE int optionIndex(const QVariantList& options, const QVariant& value) const {
        return shellOptionIndex(options, value);
    }
    Q_INVOKABLE qreal columnWidth(qreal available) const { return adaptiveColumnWidth(available); }
    Q_INVOKABLE qreal segmentWidth(qreal natural, qreal available, int count) const {
        return shellSegmentWidth(natural, available, count);
    }

    static Shell* instance();
    static Shell* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void looksChanged();

private:
    explicit Shell(QObject* parent = nullptr);
};

}  // namespace harlix
