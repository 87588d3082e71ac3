import QtQuick
import Harlix.Design
import Harlix.Shell
// Delegates and inline components here read the outer items by id.
// qmllint disable unqualified

// The control column's header: the product's name and the buttons that switch the right pane,
// the shown destination's button active.
Item {
    id: header
    required property var chrome
    required property bool remote
    // {dest, tooltip, icon, active} in their order.
    required property var buttons
    signal go(string dest)

    height: header.chrome.headerExtent

    Row {
        x: header.remote ? 26 : 16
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
            // By count: a new list of the same buttons keeps them, and the focus on the pressed one.
            model: header.buttons.length
            delegate: ShellIconButton {
                id: headerButton
                required property int index
                readonly property var modelData: header.buttons[headerButton.index]
                objectName: "headerButton_" + modelData.dest
                chrome: header.chrome
                tooltip: modelData.tooltip
                active: modelData.active
                fillActive: modelData.active
                Accessible.checkable: true
                Accessible.checked: modelData.active
                readonly property string glyph: modelData.icon === "settings" ? "\u2699"
                    : modelData.icon === "receipt" ? "\u2630" : modelData.icon === "speed" ? "\u23F1" : "\u25A6"
                iconView: Component {
                    Text {
                        text: headerButton.glyph
                        color: headerButton.active ? Shell.accentLight : TolmarTokens.textSecondary
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                    }
                }
                onTap: header.go(modelData.dest)
            }
        }
    }
}
