import QtQuick
import Harlix.Design
import Harlix.App

// In place of a screen part whose build failed: the failure's text, red, 12 px, centred and
// scrollable over the page background, laid out left to right in every language.
Rectangle {
    id: view
    objectName: "errorView"
    // The text shown (marked left to right) and the same without the marks, for screen readers.
    property string text
    property string plainText: text
    color: TolmarTokens.background
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Flickable {
        id: scroller
        objectName: "errorScroller"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, message.implicitHeight + 32)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        Text {
            id: message
            objectName: "errorText"
            x: 16
            width: scroller.width - 32
            y: Math.max(16, (scroller.height - implicitHeight) / 2)
            text: view.text
            textFormat: Text.PlainText
            color: "#FF6B6B"
            font.pixelSize: 12
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: view.plainText
        }
    }
}
