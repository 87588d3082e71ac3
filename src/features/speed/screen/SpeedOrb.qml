import QtQuick
import Harlix.Design
import Harlix.Speed

// The speed test's round control: the painted sphere, stepped by a frame ticker while shown, and
// its centre column. A screen reader hears the result with the button's name.
Item {
    id: orb
    objectName: "speedOrb"

    property real availableWidth: 300
    property SpeedScreenState screenState
    property bool running: true
    property bool reduced: false
    readonly property real side: Math.min(availableWidth, 300)
    readonly property bool enabledNow: screenState !== null && screenState.orbEnabled
    readonly property bool atRest: !screenState || !screenState.running
    readonly property alias model: orbModel
    readonly property color ink: orbModel.deep || TolmarTokens.dark ? "white" : TolmarTokens.textPrimary

    width: side * 1.3
    height: side * 1.3
    opacity: !enabledNow && atRest ? 0.45 : 1
    // Behind another page values snap: an easing there would keep the window drawing frames.
    Behavior on opacity {
        enabled: orb.visible
        NumberAnimation { duration: Motion.d(Motion.media, 280) }
    }

    Accessible.role: Accessible.Button
    Accessible.name: screenState ? screenState.text(orbModel.nameKey) : ""
    Accessible.description: (orbModel.number !== "" ? orbModel.number + " " + orbModel.unit + ", " : "")
                            + (screenState ? screenState.text(orbModel.labelKey) : "")
    Accessible.focusable: true
    Accessible.onPressAction: orb.press()
    activeFocusOnTab: true
    Keys.onSpacePressed: orb.press()
    Keys.onReturnPressed: orb.press()

    function press() {
        if (enabledNow) screenState.tap()
    }

    SpeedOrbModel {
        id: orbModel
        screen: orb.screenState
        reduced: orb.reduced
    }

    FrameAnimation {
        running: orb.running && orb.visible && !orb.reduced
        onTriggered: orbModel.frame(elapsedTime)
        onRunningChanged: if (!running) orbModel.restart()
    }

    SpeedOrbPainter {
        objectName: "speedOrbPainter"
        anchors.fill: parent
        model: orbModel
        radius: orb.side / 2
    }

    // As wide as the orb, its rows filling it: a number of another width changes no place. Rows
    // hang from each other instead of sitting in a Column, which would place them in the frame's
    // layout pass: the first state of a test moves them as it arrives.
    Item {
        id: centre
        readonly property bool idle: orbModel.idle
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: labelBox.y + labelBox.height
        Text {
            id: arrow
            visible: centre.idle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "\u25B6"
            font.pixelSize: 46
            color: orb.ink
        }
        Text {
            id: number
            objectName: "speedOrbNumber"
            // Eases from the value shown to each new one; the model writes it as its phase does.
            property real shown: isNaN(orbModel.numberValue) ? 0 : orbModel.numberValue
            Behavior on shown {
                enabled: orb.visible
                NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
            }
            visible: !centre.idle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: isNaN(orbModel.numberValue) ? orbModel.numberText(NaN) : orbModel.numberText(shown)
            font.pixelSize: Math.max(1, orb.side * 0.2)
            font.weight: Font.Light
            font.letterSpacing: -1.5
            color: orb.ink
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
        }
        Text {
            id: unit
            anchors.top: number.bottom
            anchors.topMargin: 6
            visible: !centre.idle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: orbModel.unit
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: orb.ink
            opacity: 0.72
        }
        Item {
            // A new label fades in while it slides up from 40 % of its height.
            id: labelBox
            // Below the arrow at rest, below the unit while a test runs.
            anchors.top: centre.idle ? arrow.bottom : unit.bottom
            anchors.topMargin: centre.idle ? 14 : 4
            width: parent.width
            height: label.implicitHeight
            transform: Translate { id: labelLift }
            Text {
                id: label
                objectName: "speedOrbLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: orb.screenState ? orb.screenState.text(orbModel.labelKey) : ""
                font.pixelSize: orbModel.idle ? 16 : 12.5
                font.weight: orbModel.idle ? Font.Bold : Font.Medium
                color: orb.ink
                opacity: orbModel.idle ? 1 : 0.72
                onTextChanged: labelIn.restart()
            }
            ParallelAnimation {
                id: labelIn
                NumberAnimation {
                    target: labelBox; property: "opacity"; from: 0; to: 1
                    duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic
                }
                NumberAnimation {
                    target: labelLift; property: "y"; from: label.implicitHeight * 0.4; to: 0
                    duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic
                }
            }
        }
    }

    TapHandler {
        onTapped: orb.press()
    }
}
