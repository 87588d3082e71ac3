import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Blocks

// A row's latency area: the ring while measuring, the placeholder without a value, else the
// value badge. A change of what shows cross-fades; with motion off it jumps.
Item {
    id: slot
    property rowBadges badges
    property Component placeholder
    // The content's identity: a new value or stall flag counts as new content.
    readonly property string contentKey: badges.slotName === "ms"
        ? "ms" + badges.pingText + (badges.stalled ? "!" : "") : badges.slotName

    implicitWidth: Math.max(56, shown.implicitWidth)
    implicitHeight: shown.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: badges.slotName === "ms" ? badges.pingText : ""

    Loader {
        id: shown
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: slot.LayoutMirroring.enabled ? undefined : parent.right
        anchors.left: slot.LayoutMirroring.enabled ? parent.left : undefined
        transformOrigin: slot.LayoutMirroring.enabled ? Item.Left : Item.Right
        sourceComponent: slot.badges.slotName === "spin" ? spin
            : slot.badges.slotName === "none" ? slot.placeholder : value
        opacity: 1
        scale: 1
    }

    onContentKeyChanged: fadeIn.restart()
    ParallelAnimation {
        id: fadeIn
        NumberAnimation {
            target: shown; property: "opacity"; from: 0; to: 1
            duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: shown; property: "scale"; from: 0.9; to: 1
            duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic
        }
    }

    Component {
        id: spin
        BusyIndicator {
            implicitWidth: 14
            implicitHeight: 14
            running: true
            Accessible.ignored: true
        }
    }
    // A component made in this file sees its ids at run time; the linter does not see into it.
    // qmllint disable unqualified
    Component {
        id: value
        PingBadge {
            text: slot.badges.pingText
            tone: slot.badges.pingColor
            stalled: slot.badges.stalled
            Accessible.ignored: true
        }
    }
    // qmllint enable unqualified
}
