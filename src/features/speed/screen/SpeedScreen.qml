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
        contentHeight: list.height + 16 + (speedView.navPadding ? 88 : 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Each part hangs from the one above it rather than sitting in a Column: a Column places
        // its items in the frame's polish, and Qt's software loop then draws one more frame
        // without the orb's step. Anchors move the parts as soon as a new state arrives, and the
        // heights follow what is shown, not the item's visibility, so hiding and showing the
        // screen moves nothing.
        Item {
            id: list
            x: 16
            y: 16
            width: parent.width - 32
            height: capHint.y + capHint.height
            readonly property bool hasState: speedView.screenState !== null

            Text {
                id: title
                visible: speedView.showTitle
                width: parent.width
                height: speedView.showTitle ? implicitHeight : 0
                text: speedView.screenState ? speedView.screenState.text("speedTitle") : ""
                font.pixelSize: 22
                font.bold: true
                color: TolmarTokens.textPrimary
                bottomPadding: 4
            }

            SpeedOrb {
                id: orbItem
                anchors.top: title.bottom
                anchors.topMargin: 16
                anchors.horizontalCenter: parent.horizontalCenter
                availableWidth: list.width
                screenState: speedView.screenState
                running: speedView.shown && speedView.visible && !speedView.reduced
                reduced: speedView.reduced
            }

            Item {
                id: route
                objectName: "speedRoute"
                anchors.top: orbItem.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: routeMark.implicitWidth + 6 + routeText.width
                height: Math.max(routeMark.implicitHeight, routeText.implicitHeight)
                readonly property bool direct: speedView.screenState ? speedView.screenState.routeDirect : true
                Text {
                    id: routeMark
                    anchors.verticalCenter: parent.verticalCenter
                    text: route.direct ? "\u25CB" : "\u25C6"  // a globe or a shield
                    font.pixelSize: 14
                    color: route.direct ? TolmarTokens.textFaint : TolmarTokens.accent2
                    Accessible.ignored: true
                }
                Text {
                    id: routeText
                    anchors.left: routeMark.right
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, list.width - 20)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: speedView.screenState ? speedView.screenState.routeText : ""
                    font.pointSize: 12.5 * 0.75  // fractional pixels
                    color: TolmarTokens.textSecondary
                }
            }
            Text {
                id: hint
                objectName: "speedHint"
                readonly property bool any: text !== ""
                anchors.top: route.bottom
                visible: any
                topPadding: 8
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: speedView.screenState ? speedView.screenState.hint : ""
                font.pointSize: 11.5 * 0.75  // fractional pixels
                color: TolmarTokens.textFaint
            }
            Text {
                id: message
                objectName: "speedMessage"
                readonly property bool any: text !== ""
                // An empty line takes no room.
                anchors.top: hint.any ? hint.bottom : hint.top
                visible: any
                topPadding: 8
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: speedView.screenState ? speedView.screenState.message : ""
                font.pointSize: 12.5 * 0.75  // fractional pixels
                color: !speedView.screenState || !speedView.screenState.messageIsError ? TolmarTokens.textFaint
                       : TolmarTokens.dark ? TolmarTokens.warningTone : "#9A5B00"
            }

            TracePainter {
                id: trace
                objectName: "speedTrace"
                readonly property bool shownNow: list.hasState && speedView.screenState.traceShown
                anchors.top: message.any ? message.bottom : message.top
                anchors.topMargin: 16
                visible: shownNow
                width: parent.width
                height: shownNow ? 64 : 0
                screen: speedView.screenState
                Accessible.ignored: true
            }

            Item {
                id: stability
                objectName: "speedStability"
                readonly property var line: speedView.screenState ? speedView.screenState.stabilityLine : ({})
                readonly property bool any: line.text !== undefined
                anchors.top: trace.bottom
                anchors.topMargin: trace.shownNow ? 12 : 0
                anchors.horizontalCenter: parent.horizontalCenter
                visible: any
                width: 8 + 8 + stabilityText.implicitWidth
                height: any ? stabilityText.implicitHeight + 12 : 0
                Rectangle {
                    id: stabilityDot
                    anchors.left: parent.left
                    anchors.verticalCenter: stabilityText.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: TolmarTokens[stability.line.tone || "successTone"]
                    Behavior on color {
                        enabled: stability.visible
                        ColorAnimation { duration: Motion.d(Motion.media, 280) }
                    }
                }
                Text {
                    id: stabilityText
                    anchors.left: stabilityDot.right
                    anchors.leftMargin: 8
                    text: stability.line.text || ""
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: TolmarTokens.textSecondary
                }
            }

            SpeedSteps {
                id: steps
                anchors.top: stability.bottom
                width: parent.width
                steps: speedView.screenState ? speedView.screenState.steps : []
            }

            SpeedVerdictCard {
                id: verdict
                anchors.top: steps.bottom
                width: parent.width
                rows: speedView.screenState ? speedView.screenState.verdictRows : []
                title: speedView.screenState ? speedView.screenState.text("speedVerdictTitle") : ""
            }

            SpeedHistoryCard {
                id: history
                anchors.top: verdict.bottom
                width: parent.width
                rows: speedView.screenState ? speedView.screenState.historyRows : []
                title: speedView.screenState ? speedView.screenState.text("speedHistory") : ""
            }

            Text {
                id: capHint
                anchors.top: history.bottom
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
