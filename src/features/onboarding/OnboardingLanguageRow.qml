import QtQuick
import QtQuick.Controls
import Harlix.Design

// One language of the list: its label and a check mark on the language in force.
AbstractButton {
    id: row
    required property string value
    required property string label
    required property bool selected
    property int fadeMs: 180
    signal picked(string value)

    objectName: "onbLanguage_" + value
    height: 48
    padding: 12
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: row.picked(row.value)
    onClicked: picked(value)

    background: Rectangle {
        radius: 12
        color: row.hovered ? TolmarTokens.selectedFill : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: TolmarTokens.accent2
    }
    contentItem: Item {
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            textFormat: Text.PlainText
            color: TolmarTokens.textPrimary
            font.family: "Vazirmatn"
            font.pixelSize: 15
        }
        Text {
            objectName: "onbLanguageCheck"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2713"
            color: TolmarTokens.accent
            font.pixelSize: 18
            opacity: row.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: row.fadeMs; easing.type: Easing.OutCubic } }
            Accessible.ignored: true
        }
    }
}
