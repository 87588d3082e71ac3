/*
 * Turns the state a QML control sets into the colours it draws, by packing the members into input
 * structs for the shell colour functions. Nothing is cached: `changed` makes bindings read the
 * colours again, after a property write as after a token change.
 */
#include "design/shell/shell_looks.h"

#include "design/shell/shell_colors.h"
#include "design/tolmar_tokens.h"

namespace harlix {

ShellIconButtonLook::ShellIconButtonLook(QObject* parent) : QObject(parent) {
    connect(TolmarTokens::instance(), &TolmarTokens::tokensChanged, this, &ShellIconButtonLook::changed);
}

QColor ShellIconButtonLook::iconColor() const {
    // The values go in by position, so their order must match the fields of ShellIconButtonInput.
    return shellIconColor({color_.isValid() ? std::optional<QColor>(color_) : std::nullopt, active_,
                           fillActive_, hovered_, focused_});
}

QColor ShellIconButtonLook::background() const {
    return shellIconBackground({std::nullopt, active_, fillActive_, hovered_, focused_});
}

QColor ShellIconButtonLook::borderColor() const { return shellFocusBorder(focused_); }

ShellSegmentLook::ShellSegmentLook(QObject* parent) : QObject(parent) {
    connect(TolmarTokens::instance(), &TolmarTokens::tokensChanged, this, &ShellSegmentLook::changed);
}

QColor ShellSegmentLook::labelColor() const {
    return shellSegmentLabelColor({selected_, hovered_, focused_});
}

QColor ShellSegmentLook::background() const {
    return shellSegmentBackground({selected_, hovered_, focused_}, thumbColor_);
}

QColor ShellSegmentLook::borderColor() const { return shellFocusBorder(focused_); }

}  // namespace harlix
