import QtQuick
import QtQuick.Controls
import Harlix.Design
// qmllint disable deferred-property-id

// A settings row: icon, title, the value cut at 180 px (right-to-left when it holds Persian
// letters) and a chevron; a tap anywhere on it taps the row.
AbstractButton {
    id: row

    required property string rowKey
    required property string title
    property string value: ""
    property bool valueRtl: false
    property string glyphText: "\u2699"
    signal tappedRow(string key)

    objectName: "settingsRow_" + rowKey
    width: parent ? parent.width : 0
    implicitHeight: body.implicitHeight + 28
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: value
    Accessible.onPressAction: tappedRow(rowKey)
    onClicked: tappedRow(rowKey)

    background: Rectangle {
        color: row.hovered ? TolmarTokens.selectedFill : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: TolmarTokens.accent2
        radius: 8
    }
    contentItem: Item {
        implicitHeight: body.implicitHeight
        Row {
            id: body
            x: 16
            width: parent.width - 32
            spacing: 12
            Text {
                id: glyph
                text: row.glyphText
                textFormat: Text.PlainText
                font.pixelSize: 20
                color: TolmarTokens.accentInk
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: row.title
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: TolmarTokens.textPrimary
                elide: Text.ElideRight
                width: body.width - glyph.width - valueText.width - chevron.width - 36
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: valueText
                objectName: "settingsValue_" + row.rowKey
                text: row.value
                textFormat: Text.PlainText
                visible: row.value.length > 0
                width: Math.min(implicitWidth, 180)
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: TolmarTokens.textSecondary
                horizontalAlignment: row.valueRtl ? Text.AlignRight : Text.AlignLeft
                LayoutMirroring.enabled: false
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: chevron
                text: row.mirrored ? "\u2039" : "\u203A"
                textFormat: Text.PlainText
                font.pixelSize: 20
                color: TolmarTokens.textFaint
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
