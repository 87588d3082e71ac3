import QtQuick
import Harlix.Design

// A sheet's body: a glass card 12 inside the screen's edges with the drag handle on top.
Item {
    id: sheetCard

    default property alias content: column.data
    property real padding: 16
    property bool handle: true

    implicitHeight: card.implicitHeight + 24
    implicitWidth: card.implicitWidth + 24

    GlassCard {
        id: card
        anchors.fill: parent
        anchors.margins: 12
        radius: 18
        blur: 18
        padding: sheetCard.padding
        implicitHeight: column.implicitHeight + 2 * sheetCard.padding

        Column {
            id: column
            width: parent.width
            TolmarSheetHandle {
                visible: sheetCard.handle
                width: parent.width
                topMargin: 10
                bottomMargin: 6
            }
        }
    }
}
