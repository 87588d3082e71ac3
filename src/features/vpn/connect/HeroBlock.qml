import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect

// The portrait hero: the orb folding into a named pill, and under it the status line, the
// selected server and the counters, folding away as the header collapses. Its numbers are the
// header's; it reports its laid-out height back to it.
Item {
    id: hero
    objectName: "heroBlock"
    required property PortraitHeader header
    required property ConnectPortraitLooks looks
    signal orbTapped()

    implicitHeight: column.implicitHeight + hero.header.heroPadTop + hero.header.heroPadBottom
    onImplicitHeightChanged: measure.restart()
    // Made with its real height: the screen's first frame shows the bounds it keeps.
    Component.onCompleted: hero.header.heroLaidOut(hero.implicitHeight)

    // The laid-out height after the frame it changed in.
    Timer {
        id: measure
        interval: 0
        onTriggered: hero.header.heroMeasured(hero.implicitHeight)
    }

    Column {
        id: column
        y: hero.header.heroPadTop
        x: 16
        width: hero.width - 32

        PowerOrb {
            id: orb
            objectName: "orb"
            anchors.horizontalCenter: parent.horizontalCenter
            status: hero.looks.status
            warning: hero.looks.warning
            pull: hero.header.orbPull
            collapse: hero.header.collapseT
            size: hero.header.orbSize
            pillSize: Qt.size(200, 40)
            label: hero.looks.pillLabel
            onTapped: hero.orbTapped()
        }

        Item {
            id: statusClip
            objectName: "statusBlock"
            width: parent.width
            height: status.implicitHeight * hero.header.statusHeightFactor
            clip: true
            opacity: hero.header.statusOpacity
            // Folded away, it is not read either.
            visible: hero.header.statusOpacity > 0.001
            Accessible.ignored: !visible

            Column {
                id: status
                width: parent.width
                y: -hero.header.statusShift
                topPadding: 12
                spacing: 4

                // A new status rolls in: the old line slides up and fades out while the new one
                // rises from below into its place.
                Item {
                    id: statusLine
                    width: parent.width
                    height: statusText.implicitHeight
                    readonly property string text: hero.looks.statusText
                    readonly property color tone: hero.looks.toneColor(hero.looks.statusTone, TolmarTokens.revision)
                    readonly property real travel: 0.6 * height
                    property string leaving: ""
                    onTextChanged: {
                        roll.stop()
                        leaving = statusText.text
                        statusText.text = text
                        // The first status of the screen appears in place.
                        if (leaving !== "" && leaving !== text)
                            roll.restart()
                        else
                            leaving = ""
                    }
                    Component.onCompleted: statusText.text = text

                    ParallelAnimation {
                        id: roll
                        readonly property int ms: Motion.d(Motion.media, 420)
                        NumberAnimation { target: statusText; property: "y"; from: statusLine.travel; to: 0; duration: roll.ms; easing.type: Easing.OutCubic }
                        NumberAnimation { target: statusText; property: "opacity"; from: 0; to: 1; duration: roll.ms; easing.type: Easing.OutCubic }
                        NumberAnimation { target: leavingText; property: "y"; from: 0; to: -statusLine.travel; duration: roll.ms; easing.type: Easing.InCubic }
                        NumberAnimation { target: leavingText; property: "opacity"; from: 1; to: 0; duration: roll.ms; easing.type: Easing.InCubic }
                        onStopped: {
                            statusText.y = 0
                            statusText.opacity = 1
                            statusLine.leaving = ""
                        }
                    }

                    Text {
                        id: leavingText
                        objectName: "statusLeaving"
                        width: parent.width
                        visible: statusLine.leaving !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: statusLine.leaving
                        textFormat: Text.PlainText
                        font: statusText.font
                        color: statusText.color
                        Accessible.ignored: true
                    }
                    Text {
                        id: statusText
                        objectName: "statusText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.bold: true
                        color: statusLine.tone
                        Behavior on color {
                            ColorAnimation {
                                duration: Motion.d(Motion.media, 420)
                                easing.type: Easing.OutCubic
                            }
                        }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Text {
                    objectName: "remarkText"
                    width: parent.width
                    height: 24
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    visible: text !== ""
                    // Isolated: a server named in another script keeps its own direction.
                    text: hero.looks.remark === "" ? "" : "\u2068" + hero.looks.remark + "\u2069"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: TolmarTokens.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: hero.looks.remark
                }
                CounterCard {
                    id: counters
                    width: parent.width
                    looks: hero.looks
                    visible: hero.looks.countersShown && hero.header.connectValue > 0
                    opacity: hero.header.connectValue
                    Accessible.ignored: !visible
                }
            }
        }
    }
}
