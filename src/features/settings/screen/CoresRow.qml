import QtQuick
import QtQuick.Controls
import Harlix.Design
// qmllint disable unqualified

// The engines' versions: a header that opens and closes the list; a line copies its engine's
// name and version text.
Column {
    id: cores

    required property var screenItem
    readonly property var entry: screenItem.entry("coreVersions")
    readonly property bool expanded: entry.checked === true
    readonly property var lines: expanded && entry.subtitle.length > 0 ? entry.subtitle.split("\n") : []

    objectName: "settingsRow_coreVersions"
    width: parent ? parent.width : 0
    visible: entry.shown === true

    AbstractButton {
        id: header
        width: parent.width
        implicitHeight: 48
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: cores.entry.title
        Accessible.checkable: true
        Accessible.checked: cores.expanded
        Accessible.onPressAction: cores.screenItem.model.tap("coreVersions")
        onClicked: cores.screenItem.model.tap("coreVersions")
        background: Rectangle {
            color: header.hovered ? TolmarTokens.selectedFill : "transparent"
            border.width: header.visualFocus ? 2 : 0
            border.color: TolmarTokens.accent2
            radius: 8
        }
        contentItem: Item {
            Row {
                x: 16
                spacing: 12
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: cores.screenItem.iconOf("coreVersions")
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    color: TolmarTokens.accentInk
                }
                Text {
                    text: cores.entry.title
                    textFormat: Text.PlainText
                    font.weight: Font.DemiBold
                    color: TolmarTokens.textPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2304"
                textFormat: Text.PlainText
                font.pixelSize: 20
                color: TolmarTokens.textFaint
                rotation: cores.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
            }
        }
    }
    Repeater {
        model: cores.lines
        delegate: AbstractButton {
            id: line
            required property string modelData
            readonly property string name: modelData.split(" ")[0]
            readonly property string version: modelData.substring(name.length + 1)
            objectName: "coreLine_" + name
            width: cores.width
            implicitHeight: 34
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            Accessible.role: Accessible.Button
            Accessible.name: name
            Accessible.description: version
            Accessible.onPressAction: cores.screenItem.model.tap("core:" + name)
            onClicked: cores.screenItem.model.tap("core:" + name)
            contentItem: Item {
                Text {
                    x: 48
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.name
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: TolmarTokens.textSecondary
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.version
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: TolmarTokens.textPrimary
                }
            }
        }
    }
}
