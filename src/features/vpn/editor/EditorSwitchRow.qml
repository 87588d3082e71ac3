import QtQuick
import Harlix.Design

// A setting that is on or off: its title, an optional subtitle and a switch. A tap anywhere on
// the row, the switch too, asks for the other value; the owner decides and feeds `checked` back.
Item {
    id: row

    property string title
    property string subtitle
    property bool checked: false
    signal toggled(bool on)

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 8

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: row.toggled(!row.checked)
    Accessible.onToggleAction: row.toggled(!row.checked)

    TapHandler {
        onTapped: row.toggled(!row.checked)
    }
    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "switchTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            color: TolmarTokens.textPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            visible: row.subtitle !== ""
            text: row.subtitle
            textFormat: Text.PlainText
            color: TolmarTokens.textSecondary
            font.pixelSize: 11
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
    // Drawn here rather than the style's Switch: that one's handle glides on after its window is
    // gone when the sheet closes mid-move, and writes into a freed item.
    Rectangle {
        id: toggle
        objectName: "switchToggle"
        readonly property bool checked: row.checked
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 40
        implicitHeight: 24
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: row.checked ? TolmarTokens.accent : TolmarTokens.glassFill
        border.width: 1
        border.color: row.checked ? TolmarTokens.accent2 : TolmarTokens.hairline
        Accessible.ignored: true

        Rectangle {
            width: parent.height - 6
            height: width
            radius: width / 2
            y: 3
            x: row.checked ? parent.width - width - 3 : 3
            color: row.checked ? TolmarTokens.onAccent : TolmarTokens.textSecondary
            Behavior on x {
                enabled: Motion.d(Motion.media, 180) > 0
                NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
            }
        }
    }
}
