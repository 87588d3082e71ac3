import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Blocks
import Harlix.App.Column

// The landscape shell's start-side column: the connection's state and time, the shown server,
// the orb, the live rates with the last minute's chart, the host and the mode, and the quota of
// the chosen group. Everything it shows is decided by its ControlColumnState.
Item {
    id: columnView
    objectName: "controlColumn"

    property shellChrome chrome: Shell.pointerChrome
    // The header band the shell places on top (its buttons are the shell's).
    property Component header: null
    // The app's state on its providers; a test hands in its own.
    property ControlColumnState columnState: host.column
    readonly property real x1: chrome.scale
    readonly property bool remote: chrome.scale > 1  // only the remote chrome scales

    ControlColumnHost {
        id: host
        chrome: columnView.chrome
        columnHeight: columnView.height
    }

    // The first sync runs after the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: host.begin()
    }

    Loader {
        id: headerBand
        anchors.top: parent.top
        width: parent.width
        height: columnView.chrome.headerExtent
        sourceComponent: columnView.header
    }

    Flickable {
        id: scroller
        anchors.top: headerBand.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: columnView.remote ? 32 : 22
        anchors.rightMargin: columnView.remote ? 32 : 22
        contentHeight: Math.max(height, body.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: body
            width: scroller.width
            readonly property real spare: Math.max(0, scroller.height - fixed.implicitHeight)

            Item { width: 1; height: body.spare * 3 / 5 }

            Column {
                id: fixed
                width: parent.width

                // Status block.
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8 * columnView.x1
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8 * columnView.x1
                        height: width
                        radius: width / 2
                        color: columnView.columnState ? columnView.columnState.wordColor : TolmarTokens.textSecondary
                        Behavior on color { ColorAnimation { duration: Motion.d(Motion.media, 340) } }
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "columnWord"
                        text: columnView.columnState ? columnView.columnState.word : ""
                        font.bold: true
                        font.pointSize: 13.5 * columnView.x1 * 0.75  // fractional pixels
                        color: columnView.columnState ? columnView.columnState.wordColor : TolmarTokens.textSecondary
                        Behavior on color { ColorAnimation { duration: Motion.d(Motion.media, 340) } }
                    }
                    Text {
                        objectName: "columnClock"
                        visible: columnView.columnState !== null && columnView.columnState.sessionShown
                        leftPadding: 2 * columnView.x1
                        text: columnView.columnState ? columnView.columnState.clock : ""
                        font.pointSize: 13.5 * columnView.x1 * 0.75  // fractional pixels
                        font.family: "Vazirmatn"
                        color: TolmarTokens.textSecondary
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        horizontalAlignment: Text.AlignLeft
                        ToolTip.text: columnView.columnState ? columnView.columnState.text("shellSession") : ""
                        Accessible.name: text
                    }
                }
                Item { width: 1; height: 10 * columnView.x1 }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "columnLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeight: 1.35
                    readonly property bool has: columnView.columnState !== null && columnView.columnState.hasLabel
                    text: columnView.columnState ? columnView.columnState.labelText : ""
                    font.bold: has
                    font.weight: has ? Font.Bold : Font.Medium
                    font.pixelSize: (has ? 21 : 16) * columnView.x1
                    color: has ? TolmarTokens.textPrimary : TolmarTokens.textSecondary
                }
                Text {
                    objectName: "columnDetail"
                    visible: text !== ""
                    topPadding: 4 * columnView.x1
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.StyledText
                    readonly property string proto: columnView.columnState ? columnView.columnState.protocol : ""
                    readonly property string ping: columnView.columnState ? columnView.columnState.pingText : ""
                    text: {
                        const p = proto.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                        if (ping === "") return p
                        const colored = "<b><font color=\"" + (columnView.columnState ? columnView.columnState.pingColor : "") + "\">" + ping + "</font></b>"
                        return p === "" ? colored : p + "&nbsp;&nbsp;·&nbsp;&nbsp;" + colored
                    }
                    font.pixelSize: 13 * columnView.x1
                    color: TolmarTokens.textSecondary
                    Accessible.name: proto + (ping !== "" ? " " + ping : "")
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "columnMessage"
                    visible: text !== ""
                    topPadding: 8 * columnView.x1
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    text: columnView.columnState ? columnView.columnState.message : ""
                    color: columnView.columnState ? columnView.columnState.messageColor : TolmarTokens.textSecondary
                    font.pointSize: 12.5 * columnView.x1 * 0.75  // fractional pixels
                }

                LineNote {
                    width: parent.width
                    noteScale: columnView.x1
                    schedule: LineNoteState {
                        status: host.lineStatus
                        reconnecting: host.lineReconnecting
                        sweepRunning: host.lineSweep
                        speedPhase: host.lineSpeedPhase
                    }
                }

                // Orb block.
                Item { width: 1; height: columnView.remote ? 12 : 16 }
                Item {
                    id: ring
                    objectName: "columnOrbRing"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: orb.width + 16
                    height: orb.height + 16
                    focus: columnView.remote
                    activeFocusOnTab: true
                    Keys.onReturnPressed: host.tapOrb()
                    Keys.onEnterPressed: host.tapOrb()
                    Keys.onSelectPressed: host.tapOrb()
                    Keys.onSpacePressed: host.tapOrb()
                    Rectangle {
                        anchors.centerIn: parent
                        width: orb.width + 16
                        height: width
                        radius: width / 2
                        color: "transparent"
                        border.width: 3
                        border.color: Shell.accentLight
                        opacity: ring.activeFocus ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
                    }
                    PowerOrb {
                        id: orb
                        objectName: "columnOrb"
                        anchors.centerIn: parent
                        status: columnView.columnState ? columnView.columnState.status : 0
                        size: columnView.columnState ? columnView.columnState.orbSize : 152
                        pillSize: Qt.size(156, 40)
                        onTapped: host.tapOrb()
                    }
                }
                Item { width: 1; height: 6 * columnView.x1 }
                Text {
                    Accessible.ignored: true  // the orb reads it as its name
                    objectName: "columnCaption"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: columnView.columnState ? columnView.columnState.caption : ""
                    font.pointSize: 12.5 * columnView.x1 * 0.75  // fractional pixels
                    font.weight: Font.DemiBold
                    color: TolmarTokens.textSecondary
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "columnHint"
                    visible: text !== ""
                    topPadding: 4 * columnView.x1
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: columnView.columnState ? columnView.columnState.hint : ""
                    font.pixelSize: 12 * columnView.x1
                    color: TolmarTokens.textFaint
                }
                Item { width: 1; height: columnView.remote ? 8 : 14 }

                // Traffic.
                Rectangle {
                    visible: columnView.columnState !== null && (columnView.columnState.showTraffic || !columnView.remote)
                    width: parent.width
                    height: 1
                    color: TolmarTokens.hairline
                }
                Item {
                    visible: columnView.columnState !== null && columnView.columnState.showTraffic
                    width: parent.width
                    height: visible ? numbers.implicitHeight + 24 : 0
                    Row {
                        id: numbers
                        objectName: "columnNumbers"
                        anchors.centerIn: parent
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        spacing: 12 * columnView.x1
                        Repeater {
                            model: ["down", "up"]
                            // A delegate's bound scope is not known to Qt 6.4's linter: it cannot see the ids here.
                            // qmllint disable unqualified
                            delegate: Column {
                                required property string modelData
                                readonly property bool down: modelData === "down"
                                width: (numbers.parent.width - 12 * columnView.x1) / 2
                                Text {
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    text: (parent.down ? "\u2193 " : "\u2191 ")
                                          + (columnView.columnState ? columnView.columnState.text(parent.down ? "panelDown" : "panelUp") : "")
                                    font.pixelSize: 12 * columnView.x1
                                    color: TolmarTokens.textSecondary
                                }
                                Text {
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    text: !columnView.columnState ? "" : parent.down ? columnView.columnState.downRate : columnView.columnState.upRate
                                    font.bold: true
                                    font.pixelSize: 17 * columnView.x1
                                    color: TolmarTokens.textPrimary
                                }
                                Text {
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    text: !columnView.columnState ? "" : parent.down ? columnView.columnState.downTotal : columnView.columnState.upTotal
                                    font.pointSize: 11.5 * columnView.x1 * 0.75  // fractional pixels
                                    color: TolmarTokens.textFaint
                                }
                            }
                        }
                    }
                }
                TrafficPainter {
                    objectName: "columnChart"
                    visible: columnView.columnState !== null && columnView.columnState.chartShown
                    width: parent.width
                    height: visible ? columnView.columnState.chartHeight : 0
                    column: columnView.columnState
                    Accessible.role: Accessible.Chart
                    Accessible.name: columnView.columnState ? columnView.columnState.text("shellTraffic") : ""
                }
                Item { width: 1; height: columnView.columnState !== null && columnView.columnState.showTraffic && !columnView.remote ? 16 * columnView.x1 : 0 }

                // Details.
                Column {
                    visible: !columnView.remote
                    width: parent.width
                    spacing: 12 * columnView.x1
                    Item {
                        width: parent.width
                        height: hostText.implicitHeight
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: serverWord
                            // Anchored, so that it mirrors with the host across from it.
                            anchors.left: parent.left
                            text: columnView.columnState ? columnView.columnState.text("shellServer") : ""
                            font.pixelSize: 13 * columnView.x1
                            color: TolmarTokens.textSecondary
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: hostText
                            objectName: "columnHost"
                            anchors.right: parent.right
                            width: Math.min(implicitWidth, parent.width - serverWord.width - 12)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            text: columnView.columnState ? columnView.columnState.host : "-"
                            font.weight: Font.DemiBold
                            font.pixelSize: 13 * columnView.x1
                            color: TolmarTokens.textPrimary
                        }
                    }
                    Flow {
                        visible: columnView.columnState !== null && columnView.columnState.modeRow
                        width: parent.width
                        spacing: 8
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: columnView.columnState ? columnView.columnState.text("shellMode") : ""
                            font.pixelSize: 13 * columnView.x1
                            color: TolmarTokens.textSecondary
                        }
                        ShellSegmented {
                            objectName: "columnMode"
                            chrome: columnView.chrome
                            dense: true
                            value: columnView.columnState ? columnView.columnState.mode : 0
                            options: columnView.columnState ? [{ value: 0, label: columnView.columnState.text("shellModeTun") },
                                                               { value: 1, label: columnView.columnState.text("shellModeProxy") }] : []
                            accessibleName: columnView.columnState ? columnView.columnState.text("shellMode") : ""
                            onChanged: value => host.pickMode(value)
                        }
                    }
                    // The running proxy's address, while proxy mode is up.
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "columnAddress"
                        visible: text !== "" && columnView.columnState !== null && columnView.columnState.modeRow
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: columnView.columnState ? columnView.columnState.proxyAddress : ""
                        font.pixelSize: 12 * columnView.x1
                        color: TolmarTokens.textSecondary
                    }
                }

                // The quota of the chosen group.
                Column {
                    objectName: "columnQuota"
                    visible: columnView.columnState !== null && columnView.columnState.hasQuota
                    width: parent.width
                    topPadding: 12
                    spacing: 7 * columnView.x1
                    Rectangle { width: parent.width; height: 1; color: TolmarTokens.hairline }
                    Row {
                        width: parent.width
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width - ended.width
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            text: columnView.columnState ? columnView.columnState.quotaName : ""
                            font.bold: true
                            font.pixelSize: 13 * columnView.x1
                            color: TolmarTokens.textPrimary
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: ended
                            text: columnView.columnState ? columnView.columnState.quotaEnded : ""
                            font.bold: true
                            font.pixelSize: 13 * columnView.x1
                            color: TolmarTokens.pingBad
                        }
                    }
                    Rectangle {
                        objectName: "columnQuotaTrack"
                        width: parent.width
                        height: 6 * columnView.x1
                        radius: height / 2
                        color: Qt.rgba(TolmarTokens.textFaint.r, TolmarTokens.textFaint.g, TolmarTokens.textFaint.b, 0.18)
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        Rectangle {
                            objectName: "columnQuotaFill"
                            anchors.left: parent.left
                            width: parent.width * (columnView.columnState ? columnView.columnState.quotaFill : 0)
                            height: parent.height
                            radius: height / 2
                            color: columnView.columnState ? columnView.columnState.quotaColor : "transparent"
                        }
                    }
                    Item {
                        width: parent.width
                        height: Math.max(leftText.implicitHeight, subText.implicitHeight)
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: leftText
                            textFormat: Text.PlainText
                            text: columnView.columnState ? columnView.columnState.quotaLeft : ""
                            font.bold: true
                            font.pixelSize: 12 * columnView.x1
                            color: TolmarTokens.textPrimary
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: subText
                            anchors.right: parent.right
                            textFormat: Text.PlainText
                            text: columnView.columnState ? columnView.columnState.quotaSubtitle : ""
                            font.pixelSize: 12 * columnView.x1
                            color: TolmarTokens.textSecondary
                        }
                    }
                }
            }

            Item { width: 1; height: body.spare * 2 / 5 }
            Item { width: 1; height: columnView.remote ? 14 : 18 }
        }
    }
}
