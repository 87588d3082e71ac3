import QtQuick
import Harlix.Vpn.Editor

// The code of one link: a 240 × 240 white image (the symbol inside 10 of white) on a white square
// with corners of 18 and 12 more of white; a link too long for any version says so instead.
Rectangle {
    id: square

    property string text
    property string tooLongText
    readonly property alias code: code

    implicitWidth: 264
    implicitHeight: 264
    radius: 18
    color: "white"

    QrCodeItem {
        id: code
        objectName: "qrCode"
        x: 12
        y: 12
        width: 240
        height: 240
        text: square.text
        border: 10
        Accessible.role: Accessible.Graphic
        Accessible.name: code.tooLong ? square.tooLongText : "qr code"
    }
    Text {
        objectName: "qrTooLong"
        anchors.fill: code
        anchors.margins: 24
        visible: code.tooLong
        text: square.tooLongText
        color: "#555555"
        font.pixelSize: 14
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
}
