import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Blocks

// The latency column of a desktop row: the ring while measuring, a refresh mark without a value,
// else the value; a tap target with a tooltip when `tappable`.
Item {
    id: cell
    property rowBadges badges
    property real s: 1
    property bool tappable: true
    signal ping()

    readonly property bool pinging: badges.slotName === "spin"
    readonly property bool tapTarget: tappable && !pinging

    implicitWidth: content.implicitWidth + (tapTarget ? 4 : 0)
    implicitHeight: content.implicitHeight + (tapTarget ? 16 : 0)

    Accessible.role: tapTarget ? Accessible.Button : Accessible.StaticText
    Accessible.name: badges.cellText !== "" ? badges.cellText : badges.tooltip
    Accessible.description: tapTarget ? badges.tooltip : ""
    Accessible.onPressAction: if (cell.tapTarget) cell.ping()

    Item {
        id: content
        anchors.centerIn: parent
        implicitWidth: cell.pinging ? 14 * cell.s : (label.visible ? label.implicitWidth : 16 * cell.s)
        implicitHeight: cell.pinging ? 14 * cell.s : (label.visible ? label.implicitHeight : 16 * cell.s)
        BusyIndicator {
            anchors.fill: parent
            visible: cell.pinging
            running: visible
            Accessible.ignored: true
        }
        Text {
            // The refresh mark of a row without a value.
            anchors.centerIn: parent
            visible: !cell.pinging && cell.badges.cellText === ""
            text: "\u21BB"
            textFormat: Text.PlainText
            font.pixelSize: 16 * cell.s
            color: Qt.rgba(TolmarTokens.pingBad.r, TolmarTokens.pingBad.g, TolmarTokens.pingBad.b, 0.85)
            Accessible.ignored: true
        }
        Text {
            id: label
            objectName: "cellText"
            anchors.centerIn: parent
            visible: !cell.pinging && cell.badges.cellText !== ""
            text: cell.badges.cellText
            textFormat: Text.PlainText
            color: cell.badges.pingColor
            font.pixelSize: 13 * cell.s
            font.bold: true
            LayoutMirroring.enabled: false
            horizontalAlignment: Text.AlignLeft
            Accessible.ignored: true
        }
    }

    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: cell.tapTarget
        hoverEnabled: true
        cursorShape: cell.tapTarget ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: cell.ping()
    }
    ToolTip.visible: cell.tapTarget && tap.containsMouse && cell.badges.tooltip !== ""
    ToolTip.delay: 600
    ToolTip.text: cell.badges.tooltip
}
