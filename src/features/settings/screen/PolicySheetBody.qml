import QtQuick
import QtQuick.Controls
import Harlix.Design
// The sheet that holds this body is found by its closeWith, which no type data names.
// qmllint disable type

// The privacy policy in a tall sheet: a header with the close button over the scrolling text.
Item {
    id: body

    required property string title
    required property string text

    objectName: "privacyPolicySheet"
    width: parent ? parent.width : 0
    implicitHeight: Math.min(textBlock.implicitHeight + 120, (Window.height > 0 ? Window.height : 700) * 0.85)

    function closeSheet() {
        let item = body.parent
        while (item && item["closeWith"] === undefined) item = item.parent
        if (item) item["closeWith"](undefined)
    }

    GlassCard {
        x: 12
        y: 12
        width: parent.width - 24
        height: parent.height - 24
        radius: 18

        Column {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 16
            anchors.bottomMargin: 8
            spacing: 8

            Row {
                id: header
                width: parent.width
                spacing: 12
                Text {
                    text: "\u{1F512}"
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    color: TolmarTokens.accent
                }
                Text {
                    width: parent.width - 22 - closeButton.width - 24
                    text: body.title
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.bold: true
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    id: closeButton
                    objectName: "privacyPolicyClose"
                    text: "\u2715"
                    Accessible.name: "close"
                    Accessible.onPressAction: body.closeSheet()
                    onClicked: body.closeSheet()
                }
            }
            Flickable {
                width: parent.width
                height: parent.height - header.height - 16
                contentHeight: textBlock.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Text {
                    id: textBlock
                    objectName: "privacyPolicyText"
                    width: parent.width
                    text: body.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    lineHeight: 1.55
                    color: TolmarTokens.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
