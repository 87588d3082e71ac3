import QtQuick
import Harlix.Design
import Harlix.Vpn.Connect

// The head of a subscription page's card: the group's name and row count, the meta line (usage,
// days left or the row count) with its bar. The rows below it are the card's body.
Item {
    id: card
    objectName: "groupCard:" + groupId
    required property ConnectPortraitLooks looks
    required property string groupId
    // Read again after every rebuild of the screen while in sight, and on coming into sight: the
    // pager keeps every page, and a reading makes script objects the collector must walk.
    property var info: ({})
    signal menuRequested(point at)

    Connections {
        target: card.looks
        function onChanged() {
            if (card.visible)
                card.info = card.looks.card(card.groupId)
        }
    }
    onVisibleChanged: if (visible) info = looks.card(groupId)
    Component.onCompleted: info = looks.card(groupId)

    implicitHeight: head.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        color: TolmarTokens.glassFill
        radius: 18
        // Square at the bottom: the rows continue the card.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Column {
        id: head
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        y: 18
        spacing: 4

        Row {
            width: parent.width
            spacing: 8
            Text {
                objectName: "cardTitle"
                width: parent.width - countText.width - 8
                text: card.info.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.bold: true
                color: TolmarTokens.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                id: countText
                text: String(card.info.count || 0)
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: TolmarTokens.textFaint
                Accessible.ignored: true
            }
        }
        Text {
            objectName: "cardMeta"
            width: parent.width
            height: 18
            text: card.info.metaText || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: card.looks.toneColor(card.info.metaTone || "", TolmarTokens.revision)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "cardBar"
            visible: (card.info.fraction ?? -1) >= 0
            width: parent.width
            height: 4
            radius: 2
            color: TolmarTokens.hairline
            Rectangle {
                // Filled from the left in any reading direction.
                x: 0
                width: parent.width * Math.max(0, card.info.fraction ?? 0)
                height: parent.height
                radius: 2
                color: card.looks.toneColor(card.info.barTone || "", TolmarTokens.revision)
            }
        }
    }
}
