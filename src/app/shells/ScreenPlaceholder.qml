import QtQuick
import Harlix.Design

// A screen still to come: named as the screen will be, and read by its title.
Item {
    id: placeholder
    required property string title
    Accessible.role: Accessible.Pane
    Accessible.name: placeholder.title

    Text {
        anchors.centerIn: parent
        text: placeholder.title
        textFormat: Text.PlainText
        color: TolmarTokens.textSecondary
        font.pixelSize: 15
    }
}
