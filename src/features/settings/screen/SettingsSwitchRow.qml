import QtQuick
import QtQuick.Controls
import Harlix.Design
// qmllint disable deferred-property-id

// A settings row with a switch: the switch reports its new value, a tap anywhere else on the row
// the opposite of the value the row shows. The row itself changes nothing: it is a check box
// only so that a screen reader is told so (Qt 6.4's controls put their own role over the one
// set here), and its check follows the stored value.
CheckBox {
    id: row

    required property string rowKey
    required property string title
    property string subtitle: ""
    property bool value: false
    property string glyphText: "\u2699"
    signal switched(string key, bool value)

    objectName: "settingsRow_" + rowKey
    width: parent ? parent.width : 0
    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 28
    focusPolicy: Qt.StrongFocus
    padding: 0
    spacing: 0
    indicator: null
    checked: row.value
    nextCheckState: () => row.value ? Qt.Checked : Qt.Unchecked
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.onToggleAction: switched(rowKey, !value)
    Accessible.onPressAction: switched(rowKey, !value)
    onClicked: switched(rowKey, !value)

    background: Rectangle {
        color: row.hovered ? TolmarTokens.selectedFill : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: TolmarTokens.accent2
        radius: 8
    }
    contentItem: Item {
        implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)
        Text {
            id: glyph
            x: 16
            text: row.glyphText
            textFormat: Text.PlainText
            font.pixelSize: 20
            color: TolmarTokens.accentInk
        }
        Column {
            id: texts
            x: glyph.x + glyph.width + 12
            width: toggle.x - x - 8
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: TolmarTokens.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: TolmarTokens.textSecondary
                wrapMode: Text.Wrap
            }
        }
        Switch {
            id: toggle
            objectName: "settingsSwitch_" + row.rowKey
            x: parent.width - width - 12
            anchors.verticalCenter: parent.verticalCenter
            checked: row.value
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            // The stored value decides what the switch shows: it reports and snaps back.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => row.value)
                row.switched(row.rowKey, wanted)
            }
        }
    }
}
