import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect

// The band over the portrait pages: the pills and the add chip, the add chip alone, the
// full-width "add subscription" button or nothing, as the looks' key says.
Item {
    id: band
    objectName: "sectionStrip"
    required property ConnectPortraitLooks looks
    property real value: 0
    property bool moving: false
    property bool shown: true
    signal moveTo(int index)
    signal pillAction(int index)
    signal addTapped()

    height: 42

    TolmarTabStrip {
        id: pills
        visible: band.looks.stripKey === "subs"
        anchors.left: parent.left
        anchors.right: chip.left
        labels: band.looks.stripLabels // qmllint disable
        leadWidths: band.looks.stripLeadWidths
        leadKinds: band.looks.stripLeadKinds
        value: band.value
        index: band.looks.pageIndex
        moving: band.moving
        shown: band.shown && visible
        onMoveTo: i => band.moveTo(i)
        onReselect: i => band.pillAction(i)
        onLongPress: i => band.pillAction(i)
    }

    AbstractButton {
        id: chip
        objectName: "addChip"
        visible: band.looks.stripKey === "subs" || band.looks.stripKey === "add-only"
        anchors.right: parent.right
        anchors.rightMargin: visible ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? implicitWidth : 0
        implicitWidth: contentItem.implicitWidth + 36
        height: 36
        text: band.looks.addLabel
        background: Rectangle {
            radius: 18
            color: "transparent"
            border.width: 1
            border.color: TolmarTokens.hairline
        }
        contentItem: Text {
            text: "+ " + chip.text
            textFormat: Text.PlainText
            color: TolmarTokens.textPrimary
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: band.addTapped()
        onClicked: band.addTapped()
    }

    AbstractButton {
        id: addSub
        objectName: "addSubscription"
        visible: band.looks.stripKey === "add-empty"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        text: band.looks.addSubscriptionLabel
        background: Rectangle {
            radius: 18
            color: TolmarTokens.accent
        }
        contentItem: Text {
            text: "+ " + addSub.text
            textFormat: Text.PlainText
            color: TolmarTokens.onAccent
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: band.addTapped()
        onClicked: band.addTapped()
    }
}
