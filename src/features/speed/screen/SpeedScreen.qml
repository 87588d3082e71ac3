import QtQuick
import Harlix.Design
import Harlix.Speed

// The speed test: the orb that starts, stops and repeats it, the route, the live trace, the
// stability line, the three measurements, the verdict and the recent tests. Everything it shows
// is decided by its SpeedScreenState.
Item {
    id: speedView
    objectName: "speedScreen"

    property bool navPadding: false
    property bool showTitle: false
    // Cleared by the shells while another page or pane is shown.
    property bool shown: true
    // The app's state on its providers; a test hands in its own.
    property SpeedScreenState screenState: host.screen
    readonly property bool reduced: Motion.media.disableAnimations

    Accessible.name: screenState ? screenState.text("speedTitle") : ""

    SpeedScreenHost { id: host }

    Binding {
        target: speedView.screenState
        property: "tickers"
        value: speedView.shown && speedView.visible
        when: speedView.screenState !== null
    }

    Flickable {
        anchors.fill: parent
        contentHeight: list.implicitHeight + 16 + (speedView.navPadding ? 88 : 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: list
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0

            Text {
                visible: speedView.showTitle
                text: speedView.screenState ? speedView.screenState.text("speedTitle") : ""
                font.pixelSize: 22
                font.bold: true
                color: TolmarTokens.textPrimary
                bottomPadding: 4
            }
            Item { width: 1; height: 16 }

            SpeedOrb {
                anchors.horizontalCenter: parent.horizontalCenter
                availableWidth: list.width
                screenState: speedView.screenState
                running: speedView.shown && speedView.visible && !speedView.reduced
                reduced: speedView.reduced
            }

            Row {
                objectName: "speedRoute"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                readonly property bool direct: speedView.screenState ? speedView.screenState.routeDirect : true
                Text {
                    text: parent.direct ? "\u25CB" : "\u25C6"  // a globe or a shield
                    font.pixelSize: 14
                    color: parent.direct ? TolmarTokens.textFaint : TolmarTokens.accent2
                    Accessible.ignored: true
                }
                Text {
                    width: Math.min(implicitWidth, list.width - 20)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: speedView.screenState ? speedView.screenState.routeText : ""
                    font.pointSize: 12.5 * 0.75  // fractional pixels
                    color: TolmarTokens.textSecondary
                }
            }
            Text {
                objectName: "speedHint"
                visible: text !== ""
                topPadding: 8
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: speedView.screenState ? speedView.screenState.hint : ""
                font.pointSize: 11.5 * 0.75  // fractional pixels
                color: TolmarTokens.textFaint
            }
            Text {
                objectName: "speedMessage"
                visible: text !== ""
                topPadding: 8
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: speedView.screenState ? speedView.screenState.message : ""
                font.pointSize: 12.5 * 0.75  // fractional pixels
                color: !speedView.screenState || !speedView.screenState.messageIsError ? TolmarTokens.textFaint
                       : TolmarTokens.dark ? TolmarTokens.warningTone : "#9A5B00"
            }
            Item { width: 1; height: 16 }

            TracePainter {
                id: trace
                objectName: "speedTrace"
                visible: speedView.screenState !== null && speedView.screenState.traceShown
                width: parent.width
                height: visible ? 64 : 0
                screen: speedView.screenState
                Accessible.ignored: true
            }
            Item { width: 1; height: trace.visible ? 12 : 0 }

            Row {
                objectName: "speedStability"
                readonly property var line: speedView.screenState ? speedView.screenState.stabilityLine : ({})
                visible: line.text !== undefined
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                bottomPadding: 12
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: TolmarTokens[parent.line.tone || "successTone"]
                    Behavior on color { ColorAnimation { duration: Motion.d(Motion.media, 280) } }
                }
                Text {
                    text: parent.line.text || ""
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: TolmarTokens.textSecondary
                }
            }

            SpeedSteps {
                width: parent.width
                steps: speedView.screenState ? speedView.screenState.steps : []
            }

            SpeedVerdictCard {
                width: parent.width
                rows: speedView.screenState ? speedView.screenState.verdictRows : []
                title: speedView.screenState ? speedView.screenState.text("speedVerdictTitle") : ""
            }

            SpeedHistoryCard {
                width: parent.width
                rows: speedView.screenState ? speedView.screenState.historyRows : []
                title: speedView.screenState ? speedView.screenState.text("speedHistory") : ""
            }

            Text {
                topPadding: 12
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: speedView.screenState ? speedView.screenState.text("speedCapHint") : ""
                font.pointSize: 11.5 * 0.75  // fractional pixels
                color: TolmarTokens.textFaint
            }
        }
    }

    SpeedNote {
        anchors.fill: parent
        screenState: speedView.screenState
    }
}
