import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Blocks

// A configuration row that can be pulled toward the start edge of the reading direction: past
// the trigger it arms, and let go there it pings; it always springs back. Behind the row, at the
// end edge, a refresh mark fades in with the pull. A screen reader gets the ping as the mark's
// press action.
SwipeArea {
    id: row
    default property alias content: holder.data

    rtl: row.LayoutMirroring.enabled
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: markLayer
        anchors.fill: parent

        Item {
            id: mark
            objectName: "swipeMark"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 14
            width: 22
            height: 22
            // The mark's press stays with a reader at rest: Qt tells an item of no opacity as
            // invisible, so only what is drawn fades in with the pull.
            Accessible.role: Accessible.Button
            Accessible.name: row.pingText
            Accessible.onPressAction: if (!row.pinging) row.ping()

            Item {
                objectName: "swipeMarkFace"
                anchors.fill: parent
                opacity: row.markOpacity
                Behavior on opacity {
                    NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
                }

                BusyIndicator {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: row.pinging
                    running: visible
                    Accessible.ignored: true
                }
                Text {
                    objectName: "swipeIcon"
                    anchors.centerIn: parent
                    visible: !row.pinging
                    text: "\u21BB"
                    textFormat: Text.PlainText
                    font.pixelSize: row.markSize
                    color: row.markArmed ? TolmarTokens.successTone : TolmarTokens.accent2
                    Accessible.ignored: true
                }
            }
        }
    }

    Item {
        id: holder
        objectName: "swipeContent"
        width: row.width
        height: row.height
        transform: Translate { x: row.contentShift }
    }
}
