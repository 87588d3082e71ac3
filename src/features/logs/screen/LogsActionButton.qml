import QtQuick
import Harlix.Design
import Harlix.Shell

// An action of the logs card: a glyph on a shell icon button whose label is its tooltip.
ShellIconButton {
    id: action
    property string glyph
    opacity: enabled ? 1 : 0.4
    iconView: Component {
        Text {
            text: action.glyph
            color: TolmarTokens.textPrimary
            font.pixelSize: 16
        }
    }
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
}
