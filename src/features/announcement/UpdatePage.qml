import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Announcement

// The full-screen update page: 1 for "Update", 0 for "Later", the back action closes it with
// nothing chosen (-1).
Popup {
    id: page

    required property string title
    required property string versionLine
    required property string body
    required property string updateWord
    required property string laterWord
    required property NoticeViewResult outcome
    property int answer: -1

    function answerWith(value) {
        answer = value
        close()
    }

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    background: Rectangle { color: TolmarTokens.background }

    // The content holds ids it reads itself; its creation need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: Item {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        objectName: "updatePage"
        focus: true
        Keys.onEscapePressed: page.answerWith(-1)
        Keys.onBackPressed: page.answerWith(-1)

        Column {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u21BB"
                font.pixelSize: 72
                color: TolmarTokens.accent
                Accessible.ignored: true
            }
            Text {
                objectName: "updateTitle"
                width: parent.width
                text: page.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 22
                font.bold: true
                color: TolmarTokens.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "updateVersions"
                width: parent.width
                text: page.versionLine
                textFormat: Text.PlainText
                // Versions read left to right in every language.
                LayoutMirroring.enabled: false
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: TolmarTokens.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "updateBody"
                width: parent.width
                text: page.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                lineHeight: 1.6
                font.pixelSize: 15
                color: TolmarTokens.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { width: 1; height: 24 }
            GlassButton {
                objectName: "updateNow"
                width: parent.width
                height: 52
                primary: true
                focus: true
                text: page.updateWord
                onClicked: page.answerWith(1)
            }
            GlassButton {
                objectName: "updateLater"
                width: parent.width
                height: 48
                text: page.laterWord
                onClicked: page.answerWith(0)
            }
        }
    }

    // qmllint enable deferred-property-id
    onClosed: {
        page.outcome.finish(page.answer)
        page.destroy()
    }
}
