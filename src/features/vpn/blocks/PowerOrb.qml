import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks

// The round connect button: the painted orb with its icon, folding into a pill with a label as
// the header collapses. Everything it shows is decided by its PowerOrbState.
Item {
    id: orb
    property int status: 0  // the connection's status, a VpnState index
    property bool warning: false
    property real pull: 0
    property real collapse: 0
    property real size: 176
    property size pillSize: Qt.size(200, 40)
    property string label: ""
    readonly property alias orbState: orbState
    signal tapped()

    implicitWidth: orbState.boxWidth
    implicitHeight: orbState.boxHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: orbState.accessibleName
    Accessible.description: orbState.accessibleDescription
    Accessible.focusable: true
    Accessible.onPressAction: orbState.tapUp()
    Keys.onSpacePressed: orbState.tapUp()
    Keys.onReturnPressed: orbState.tapUp()

    PowerOrbState {
        id: orbState
        status: orb.status
        warning: orb.warning
        pull: orb.pull
        collapse: orb.collapse
        size: orb.size
        pillSize: orb.pillSize
        tickers: orb.visible
        onTapped: orb.tapped()
    }

    Item {
        id: body
        objectName: "orbBody"
        anchors.centerIn: parent
        width: orbState.boxWidth
        height: orbState.boxHeight
        scale: orbState.scale

        PowerOrbPainter {
            objectName: "orbPainter"
            anchors.fill: parent
            // Drawn at the size it shows, so a pull or a bounce does not blur its edges.
            shownScale: orbState.scale
            turn: orbState.turn
            connected: orbState.connected
            warning: orbState.warning
            pull: orbState.clampedPull
            collapse: orbState.easedCollapse
            diameter: orbState.size
        }

        Row {
            anchors.centerIn: parent
            PowerOrbIcon {
                id: icon
                objectName: "orbIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: orbState.iconSize
                height: orbState.iconSize
                kind: orbState.icon
                color: orbState.foreground
                // The progress ring turns eight times per turn of the arc, on the same frame
                // clock; with motion off it stands still.
                rotation: orbState.busy && Motion.d(Motion.media, 1000) > 0 ? (orbState.turn * 8 % 1) * 360 : 0
            }
            Item {
                objectName: "orbLabelClip"
                anchors.verticalCenter: parent.verticalCenter
                visible: orb.label !== "" && orbState.reveal > 0 && !orbState.busy
                clip: true
                width: (labelText.implicitWidth + 7) * orbState.reveal
                height: labelText.implicitHeight
                opacity: orbState.reveal
                Text {
                    id: labelText
                    objectName: "orbLabel"
                    x: orb.LayoutMirroring.enabled ? 0 : 7
                    text: orb.label
                    textFormat: Text.PlainText
                    color: orbState.foreground
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    font.letterSpacing: 0.1
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
        }

        TapHandler {
            id: tap
            onPressedChanged: tap.pressed ? orbState.pressDown() : orbState.tapCancel()
            onTapped: orbState.tapUp()
        }
    }
}
