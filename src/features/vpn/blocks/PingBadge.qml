import QtQuick

// A latency value on a tinted pill; a warning mark before it while the line stalls.
Rectangle {
    id: pill
    property string text
    property color tone
    property bool stalled: false

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    implicitWidth: content.implicitWidth + 14
    implicitHeight: content.implicitHeight + 4
    radius: 8
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.16)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        LayoutMirroring.enabled: false
        Text {
            visible: pill.stalled
            text: "\u26A0"
            textFormat: Text.PlainText
            color: pill.tone
            font.pixelSize: 12
            Accessible.ignored: true
        }
        Text {
            objectName: "pingValue"
            text: pill.text
            textFormat: Text.PlainText
            color: pill.tone
            font.pixelSize: 12
            font.bold: true
            Accessible.ignored: true
        }
    }
}
