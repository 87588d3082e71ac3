import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Announcement

// The backend's notice over a barrier of black at 55 %. Every close goes through the dialog's
// state, which refuses the ways a notice that cannot be dismissed does not allow.
Popup {
    id: view

    required property AnnouncementDialog dialog
    required property NoticeViewResult outcome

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

    Connections {
        target: view.dialog
        function onClosedChanged() { if (view.dialog.closed) view.close() }
    }

    // The content holds ids it reads itself; its creation need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: Item {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        objectName: "announcementView"
        focus: true
        Keys.onEscapePressed: view.dialog.close("back")
        Keys.onBackPressed: view.dialog.close("back")

        Rectangle {
            objectName: "announcementBarrier"
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.55)
            MouseArea {
                anchors.fill: parent
                onClicked: view.dialog.close("barrier")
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
            objectName: "announcementCard"
            anchors.centerIn: parent
            width: parent.width - 48
            height: Math.min(column.implicitHeight + 40, parent.height - 64)
            padding: 20
            radius: 24

            Column {
                id: column
                width: card.width - 40
                spacing: 0

                Item {
                    width: parent.width
                    height: closeIcon.visible ? 28 : 0
                    Text {
                        id: closeIcon
                        objectName: "announcementCloseIcon"
                        visible: view.dialog.dismissible
                        anchors.right: parent.right
                        text: "\u2715"
                        font.pixelSize: 20
                        color: TolmarTokens.textFaint
                        Accessible.role: Accessible.Button
                        Accessible.name: view.dialog.closeWord
                        Accessible.onPressAction: view.dialog.close("icon")
                        ToolTip.visible: iconHover.hovered
                        ToolTip.text: view.dialog.closeWord
                        HoverHandler { id: iconHover }
                        TapHandler { onTapped: view.dialog.close("icon") }
                    }
                }
                Flickable {
                    width: parent.width
                    height: Math.min(texts.implicitHeight, view.height - 64 - 40 - 28 - 24 - buttons.implicitHeight)
                    contentHeight: texts.implicitHeight
                    clip: true
                    Column {
                        id: texts
                        width: parent.width
                        spacing: 12
                        Text {
                            objectName: "announcementTitle"
                            visible: view.dialog.title.length > 0
                            width: parent.width
                            text: view.dialog.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: 19
                            font.bold: true
                            color: TolmarTokens.textPrimary
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "announcementBody"
                            visible: view.dialog.body.length > 0
                            width: parent.width
                            text: view.dialog.body
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            lineHeight: 1.6
                            font.pixelSize: 14
                            color: TolmarTokens.textSecondary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
                Item { width: 1; height: 24 }
                Column {
                    id: buttons
                    width: parent.width
                    spacing: 8
                    GlassButton {
                        objectName: "announcementAction"
                        visible: view.dialog.hasAction
                        width: parent.width
                        primary: true
                        text: view.dialog.actionLabel
                        loading: view.dialog.busy
                        onClicked: view.dialog.act()
                    }
                    GlassButton {
                        objectName: "announcementPlain"
                        visible: view.dialog.hasPlainButton
                        width: parent.width
                        text: view.dialog.plainWord
                        onClicked: view.dialog.close("button")
                    }
                }
            }
        }
    }

    // qmllint enable deferred-property-id
    onClosed: {
        view.outcome.finish(0)
        view.destroy()
    }
}
