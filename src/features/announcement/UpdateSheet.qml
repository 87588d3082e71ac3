import QtQuick
import Harlix.Design
import Harlix.Announcement

// The update offer on demand: the versions and one button, which closes the sheet with 1.
TolmarSheet {
    id: sheet

    required property string title
    required property string versionLine
    required property string updateWord
    required property NoticeViewResult outcome

    body: Component {
        TolmarSheetCard {
            objectName: "updateSheet"
            // qmllint disable unqualified
            Column {
                x: 8
                width: parent.width - 16
                spacing: 10
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "\u21BB"
                    font.pixelSize: 40
                    color: TolmarTokens.accent
                    Accessible.ignored: true
                }
                Text {
                    objectName: "updateSheetTitle"
                    width: parent.width
                    text: sheet.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 17
                    font.bold: true
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "updateSheetVersions"
                    width: parent.width
                    text: sheet.versionLine
                    textFormat: Text.PlainText
                    LayoutMirroring.enabled: false
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 13
                    color: TolmarTokens.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                GlassButton {
                    objectName: "updateSheetGet"
                    width: parent.width
                    primary: true
                    text: sheet.updateWord
                    onClicked: sheet.closeWith(1)
                }
            }
            // qmllint enable unqualified
        }
    }

    onFinished: result => sheet.outcome.finish(result === 1 ? 1 : 0)
}
