import QtQuick
import Harlix.Design

// The card of the three measurements: latency, download and upload; the running phase's cell is
// active and shows its bar.
GlassCard {
    id: card
    objectName: "speedSteps"
    property var steps: []
    // Every cell is as tall as the tallest: worked out from the steps themselves, so a new state
    // changes the card's height at once instead of in the next frame's layout pass.
    readonly property bool anyJitter: steps.some(s => s.jitter !== undefined && s.jitter !== "")
    readonly property bool anyActive: steps.some(s => s.active === true)
    readonly property real labelHeight: Math.ceil(labelFont.height)
    readonly property real valueHeight: Math.ceil(valueFont.height)
    readonly property real jitterHeight: anyJitter ? 4 + Math.ceil(labelFont.height) : 0
    implicitHeight: 12 + labelHeight + 6 + valueHeight + jitterHeight + (anyActive ? 10 : 0) + 12

    FontMetrics {
        id: labelFont
        font.pixelSize: 12
    }
    FontMetrics {
        id: valueFont
        font.pixelSize: 22
        font.bold: true
    }

    Item {
        id: cells
        width: parent.width
        height: card.implicitHeight
        Repeater {
            // The three cells stay; a new state only changes what they read.
            model: card.steps.length
            // A delegate's bound scope is not known to Qt 6.4's linter: it cannot see the ids here.
            // qmllint disable unqualified
            delegate: Item {
                id: cell
                objectName: "speedStepCell"
                required property int index
                readonly property var step: card.steps[index] || ({})
                readonly property bool none: step.value === "-"
                readonly property color tone: index === 0 ? TolmarTokens.textSecondary
                                              : index === 1 ? TolmarTokens.accentInk : TolmarTokens.successTone
                // First cell at the start side, as a Row would place it in either direction.
                x: (LayoutMirroring.enabled ? card.steps.length - 1 - index : index) * width
                width: cells.width / 3
                height: cells.height
                Accessible.role: Accessible.StaticText
                Accessible.name: step.label + " " + step.value + " " + step.unit
                Rectangle {
                    visible: cell.index > 0
                    width: 1
                    height: parent.height
                    color: TolmarTokens.hairline
                }
                Item {
                    id: inner
                    x: 12
                    y: 12
                    width: parent.width - 24
                    height: parent.height - 24
                    Text {
                        id: label
                        width: parent.width
                        height: card.labelHeight
                        elide: Text.ElideRight
                        text: cell.step.label
                        font.pixelSize: 12
                        font.bold: cell.step.active
                        color: cell.step.active ? TolmarTokens.textPrimary : TolmarTokens.textSecondary
                    }
                    // Anchored, not a row: a new value of another width moves only its unit,
                    // and the cell is not laid out again.
                    Item {
                        id: valueLine
                        anchors.top: label.bottom
                        anchors.topMargin: 6
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        width: parent.width
                        height: card.valueHeight
                        Text {
                            id: valueText
                            text: cell.step.value
                            font.pixelSize: 22
                            font.bold: true
                            color: cell.none ? TolmarTokens.textFaint : TolmarTokens.textPrimary
                        }
                        Text {
                            anchors.left: valueText.right
                            anchors.leftMargin: 3
                            anchors.baseline: valueText.baseline
                            text: cell.step.unit
                            font.pixelSize: 12
                            color: TolmarTokens.textFaint
                        }
                    }
                    Text {
                        anchors.top: valueLine.bottom
                        visible: cell.step.jitter !== undefined && cell.step.jitter !== ""
                        topPadding: 4
                        text: cell.step.jitter || ""
                        font.pixelSize: 12
                        color: TolmarTokens.textFaint
                    }
                    Item {
                        anchors.bottom: parent.bottom
                        visible: cell.step.active === true
                        width: parent.width
                        height: 10
                        Rectangle {
                            y: 8
                            width: parent.width
                            height: 2
                            color: TolmarTokens.hairline
                            Rectangle {
                                height: 2
                                width: parent.width * cell.step.progress
                                color: cell.tone
                                // Snaps behind another page, where it would keep the window drawing.
                                Behavior on width { enabled: card.visible; NumberAnimation { duration: Motion.d(Motion.media, 280); easing.type: Easing.InOutCubic } }
                            }
                        }
                    }
                }
            }
        }
    }
}
