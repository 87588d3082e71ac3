import QtQuick
import Harlix.Design

// A small chip of the editor sheet: an icon and, unless iconOnly, a label; a button to a screen
// reader under its label.
Rectangle {
    id: chip

    property string icon
    property string label
    property bool iconOnly: false
    signal clicked()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 28
    radius: 14
    color: tap.pressed ? TolmarTokens.selectedFill : TolmarTokens.surfaceLow
    border.color: TolmarTokens.hairline
    border.width: 1

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: chip.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            text: chip.icon
            color: TolmarTokens.accent
            font.pixelSize: 13
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
        Text {
            visible: !chip.iconOnly
            text: chip.label
            color: TolmarTokens.textPrimary
            font.pixelSize: 12
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            Accessible.ignored: true
        }
    }
    TapHandler {
        id: tap
        onTapped: chip.clicked()
    }
}
