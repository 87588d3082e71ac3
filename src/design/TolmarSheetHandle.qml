import QtQuick
import Harlix.Design

// The drag bar at the top of a sheet.
Item {
    property real topMargin: 0
    property real bottomMargin: 0
    implicitHeight: topMargin + 4 + bottomMargin
    implicitWidth: 40

    Rectangle {
        objectName: "sheetHandleBar"
        y: parent.topMargin
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 4
        radius: 2
        color: Surfaces.withAlpha(TolmarTokens.textFaint, 0.35)
    }
}
