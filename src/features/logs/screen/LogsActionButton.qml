import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell

// An action of the logs card: a glyph on a shell icon button whose label is its tooltip.
ShellIconButton {
    id: actionButton
    property string glyph
    opacity: enabled ? 1 : 0.4
    // qmllint disable unqualified
    iconView: Component {
        Text {
            text: actionButton.glyph
            color: TolmarTokens.textPrimary
            font.pixelSize: 16
        }
    }
    // qmllint enable unqualified
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
}
