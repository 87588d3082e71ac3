import QtQuick
import Harlix.Design
import Harlix.Shell
import Harlix.App.Shells
// Delegates and inline components here read the outer items by id.
// qmllint disable unqualified

// The control column's header: the product's name and the buttons that switch the right pane,
// the shown destination's button active.
Item {
    id: header
    required property shellChrome chrome
    required property bool remote
    required property ShellHeaderButtonsModel buttons
    signal go(string dest)

    height: header.chrome.headerExtent

    Row {
        // Anchored, so that right to left it moves to the right edge with the buttons to the left.
        anchors.left: parent.left
        anchors.leftMargin: header.remote ? 26 : 16
        y: header.chrome.headerTop
        height: header.chrome.controlHeight
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Harlix"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 14.5 * header.chrome.scale
            font.letterSpacing: -0.2
            color: TolmarTokens.textPrimary
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: header.remote ? 26 : 16
        y: header.chrome.headerTop
        height: header.chrome.controlHeight
        spacing: 4

        Repeater {
            // The model keeps a button's row while only its fields change, so the pressed one keeps
            // its delegate and the focus.
            model: header.buttons
            delegate: ShellIconButton {
                id: headerButton
                required property string dest
                required property string tooltipText
                required property string iconName
                required property bool current
                objectName: "headerButton_" + headerButton.dest
                chrome: header.chrome
                tooltip: headerButton.tooltipText
                active: headerButton.current
                fillActive: headerButton.current
                Accessible.checkable: true
                Accessible.checked: headerButton.current
                readonly property string glyph: headerButton.iconName === "settings" ? "\u2699"
                    : headerButton.iconName === "receipt" ? "\u2630"
                    : headerButton.iconName === "speed" ? "\u23F1" : "\u25A6"
                iconView: Component {
                    Text {
                        text: headerButton.glyph
                        color: headerButton.active ? Shell.accentLight : TolmarTokens.textSecondary
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                    }
                }
                onTap: header.go(headerButton.dest)
            }
        }
    }
}
