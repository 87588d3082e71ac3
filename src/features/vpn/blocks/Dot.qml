import QtQuick
import Harlix.Design

// A filled circle with a soft glow of its own colour.
Item {
    id: dot
    property color color: TolmarTokens.successTone
    property real size: 8
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        // The glow: the colour at 45 %, spread 1 and blurred over 6.
        anchors.centerIn: parent
        width: dot.size + 2 + 6
        height: width
        radius: width / 2
        color: Qt.rgba(dot.color.r, dot.color.g, dot.color.b, 0.45 * 0.35)
    }
    Rectangle {
        anchors.centerIn: parent
        width: dot.size + 2
        height: width
        radius: width / 2
        color: Qt.rgba(dot.color.r, dot.color.g, dot.color.b, 0.45 * 0.6)
    }
    Rectangle {
        objectName: "dotFill"
        anchors.fill: parent
        radius: width / 2
        color: dot.color
    }
}
