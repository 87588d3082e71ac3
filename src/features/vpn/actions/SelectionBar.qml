import QtQuick
import QtQuick.Controls
import Harlix.Design

// The selection bar: close, the count, then the other buttons, left to right in every language.
// Buttons are named by their label; a dangerous one says so in its description.
Item {
    id: bar
    objectName: "selectionBar"
    required property string countText
    // {key, label, danger} in order, the close button first.
    required property var buttons
    signal pressed(string key)
    // A mark per button, drawn by the font.
    readonly property var glyphs: ({
        "clearSelection": "\u00D7", "manage": "\u22EE", "ping": "\u21BB", "cancelShort": "\u25A0",
        "moveToGroup": "\u21E5", "removeFromGroup": "\u2298", "delete": "\u2715", "saveToMyConfigs": "+"
    })

    implicitHeight: 40
    implicitWidth: row.implicitWidth
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Row {
        id: row
        anchors.fill: parent
        spacing: 2
        Repeater {
            model: bar.buttons.length > 0 ? [bar.buttons[0]] : []
            delegate: barButton
        }
        Text {
            objectName: "selectionCount"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: Math.max(0, bar.width - x - rest.width)
            height: bar.height
            verticalAlignment: Text.AlignVCenter
            text: bar.countText
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
            color: TolmarTokens.textPrimary
        }
        Row {
            id: rest
            spacing: 0
            Repeater {
                model: bar.buttons.slice(1)
                delegate: barButton
            }
        }
    }

    Component {
        id: barButton
        // qmllint disable unqualified
        Item {
            id: button
            required property var modelData
            objectName: "selectionButton_" + modelData.key
            width: 36
            height: 40
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.description: modelData.danger ? "danger" : ""
            Accessible.onPressAction: bar.pressed(button.modelData.key)
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 36
                radius: 18
                color: button.modelData.danger ? TolmarTokens.dangerTone : TolmarTokens.textSecondary
                opacity: area.pressed ? 0.16 : area.containsMouse ? 0.08 : 0
            }
            Text {
                anchors.centerIn: parent
                text: bar.glyphs[button.modelData.key] || "\u2022"
                textFormat: Text.PlainText
                font.pixelSize: 18
                color: button.modelData.danger ? TolmarTokens.dangerTone : TolmarTokens.textSecondary
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: bar.pressed(button.modelData.key)
            }
            ToolTip.visible: area.containsMouse
            ToolTip.delay: 600
            ToolTip.text: modelData.label
        }
    }
}
