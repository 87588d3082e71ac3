import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Announcement

// Asks before a notice's link goes to the browser: 1 to open, 0 for the close word, Escape or a
// tap beside the card.
Popup {
    id: view

    required property string question
    required property string openWord
    required property string closeWord
    required property NoticeViewResult outcome
    property int answer: 0

    function answerWith(value) {
        answer = value
        close()
    }

    modal: true
    dim: false
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    background: null

    // The content holds ids it reads itself; its creation need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: Item {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        objectName: "openAskView"
        focus: true
        Keys.onEscapePressed: view.answerWith(0)
        Keys.onBackPressed: view.answerWith(0)

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35)
            MouseArea {
                anchors.fill: parent
                onClicked: view.answerWith(0)
            }
        }
        // Presses on the card are no taps on the barrier.
        MouseArea {
            x: card.x
            y: card.y
            width: card.width
            height: card.height
        }
        GlassCard {
            id: card
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            height: column.implicitHeight + 40
            padding: 20
            radius: 24
            Column {
                id: column
                width: card.width - 40
                spacing: 16
                Text {
                    objectName: "openAskQuestion"
                    width: parent.width
                    text: view.question
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 15
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    GlassButton {
                        objectName: "openAskClose"
                        compact: true
                        text: view.closeWord
                        onClicked: view.answerWith(0)
                    }
                    GlassButton {
                        objectName: "openAskOpen"
                        compact: true
                        primary: true
                        text: view.openWord
                        onClicked: view.answerWith(1)
                    }
                }
            }
        }
    }

    // qmllint enable deferred-property-id
    onClosed: {
        view.outcome.finish(view.answer)
        view.destroy()
    }
}
