import QtQuick
import Harlix.Design
import Harlix.Shell

// The frame of a secondary destination: a back button and the title over the content, which is
// no wider than maxWidth.
Item {
    id: pane
    required property shellChrome chrome
    required property string title
    required property real maxWidth
    required property bool remote
    required property string backLabel
    default property alias content: body.data
    signal back()

    Item {
        id: header
        objectName: "paneHeader"
        width: parent.width
        height: pane.chrome.headerExtent

        Row {
            x: pane.remote ? 24 : 12
            y: pane.chrome.headerTop
            height: pane.chrome.controlHeight
            spacing: 6

            ShellIconButton {
                objectName: "paneBackButton"
                chrome: pane.chrome
                tooltip: pane.backLabel
                iconView: Component {
                    Text {
                        text: "\u2190"
                        textFormat: Text.PlainText
                        color: TolmarTokens.textPrimary
                        font.pixelSize: 16
                    }
                }
                onTap: pane.back()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pane.title
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 15 * pane.chrome.scale
                color: TolmarTokens.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: pane.title
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: TolmarTokens.hairline
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, pane.maxWidth)
    }
}
