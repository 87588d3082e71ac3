#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "design/shell/shell_input.h"

namespace harlix {

// The sizes of the shell's controls for one kind of input. Immutable; QML gets the three
// instances from the Shell singleton.
class ShellChrome {
    Q_GADGET
    QML_VALUE_TYPE(shellChrome)
    Q_PROPERTY(harlix::ShellInput input READ input CONSTANT)
    Q_PROPERTY(qreal scale READ scale CONSTANT)
    Q_PROPERTY(qreal controlHeight READ controlHeight CONSTANT)
    Q_PROPERTY(qreal headerTop READ headerTop CONSTANT)
    Q_PROPERTY(qreal headerBottom READ headerBottom CONSTANT)
    Q_PROPERTY(qreal headerExtent READ headerExtent CONSTANT)
    Q_PROPERTY(qreal iconSize READ iconSize CONSTANT)
    Q_PROPERTY(qreal iconFocusBorder READ iconFocusBorder CONSTANT)
    Q_PROPERTY(qreal segmentFocusBorder READ segmentFocusBorder CONSTANT)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(qreal segmentRadius READ segmentRadius CONSTANT)

public:
    // A default-built chrome is the pointer chrome (QML needs a default for its properties).
    constexpr ShellChrome() = default;
    constexpr explicit ShellChrome(ShellInput input) : input_(input) {}

    static const ShellChrome pointer;
    static const ShellChrome touch;
    static const ShellChrome remote;

    ShellInput input() const { return input_; }
    bool isRemote() const { return input_ == ShellInput::remote; }

    qreal scale() const { return isRemote() ? 1.2 : 1.0; }
    qreal controlHeight() const;
    qreal headerTop() const { return isRemote() ? 24 : 10; }
    qreal headerBottom() const { return isRemote() ? 16 : 10; }
    qreal headerExtent() const { return headerTop() + controlHeight() + headerBottom(); }
    qreal iconSize() const { return (input_ == ShellInput::pointer ? 18 : 22) * scale(); }
    qreal iconFocusBorder() const { return isRemote() ? 3 : 2; }
    qreal segmentFocusBorder() const { return isRemote() ? 3 : 1.5; }
    // Of an icon button and of a segmented control's track.
    qreal cornerRadius() const { return isRemote() ? 12 : 8; }
    qreal segmentRadius() const { return isRemote() ? 10 : 6; }

    Q_INVOKABLE qreal segmentedHeight(bool dense) const { return controlHeight() - (dense ? 2 : 0); }
    Q_INVOKABLE qreal segmentInset(bool dense) const { return (dense ? 10 : 14) * scale(); }
    Q_INVOKABLE qreal segmentFontSize(bool dense) const { return (dense ? 12 : 13) * scale(); }

    bool operator==(const ShellChrome&) const = default;

private:
    ShellInput input_ = ShellInput::pointer;
};

}  // namespace harlix
