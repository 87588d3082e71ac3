import QtQuick
import Harlix.Design
import Harlix.Announcement

// The notes since the last version run, in the app's bottom sheet; "OK" closes it.
TolmarSheet {
    id: sheet

    required property string title
    required property list<string> lines
    required property string okWord
    required property NoticeViewResult outcome

    isScrollControlled: true
    body: Component {
        TolmarSheetCard {
            objectName: "whatsNewSheet"
            // qmllint disable unqualified
            implicitHeight: Math.min(content.implicitHeight + 60, (sheet.parent ? sheet.parent.height : 600) * 0.85)
            Flickable {
                width: parent.width
                height: Math.min(content.implicitHeight, (sheet.parent ? sheet.parent.height : 600) * 0.85 - 60)
                contentHeight: content.implicitHeight
                clip: true
                Column {
                    id: content
                    x: 8
                    width: parent.width - 16
                    spacing: 12
                    Row {
                        spacing: 10
                        Text {
                            text: "\u2728"
                            font.pixelSize: 26
                            color: TolmarTokens.accent
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "whatsNewTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheet.title
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.bold: true
                            color: TolmarTokens.textPrimary
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }
                    Repeater {
                        model: sheet.lines
                        delegate: Row {
                            id: line
                            required property string modelData
                            spacing: 10
                            Rectangle {
                                y: 7
                                width: 6
                                height: 6
                                radius: 3
                                color: TolmarTokens.accent
                            }
                            Text {
                                objectName: "whatsNewLine"
                                width: content.width - 16
                                text: line.modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                lineHeight: 1.5
                                font.pixelSize: 14
                                color: TolmarTokens.textSecondary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                    GlassButton {
                        objectName: "whatsNewOk"
                        width: parent.width
                        primary: true
                        text: sheet.okWord
                        onClicked: sheet.close()
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    onFinished: sheet.outcome.finish(0)
}
