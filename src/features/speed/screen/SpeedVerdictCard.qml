import QtQuick
import Harlix.Design

// What the finished test's connection handles: five uses, each judged smooth, works or not
// enough, rising in one after another. Rows of one height placed by their index, not by a
// Column: the finished test's frame draws them where they stay.
Item {
    id: verdict
    objectName: "speedVerdict"
    property var rows: []
    property string title
    readonly property bool any: rows.length > 0
    readonly property real rowHeight: Math.ceil(rowFont.height) + 18
    visible: any
    implicitHeight: any ? 16 + heading.implicitHeight + 8 + card.implicitHeight : 0

    FontMetrics {
        id: rowFont
        font.pixelSize: 14
    }

    Text {
        id: heading
        y: 16
        leftPadding: 6
        text: verdict.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: TolmarTokens.textSecondary
    }
    GlassCard {
        id: card
        anchors.top: heading.bottom
        anchors.topMargin: 8
        width: parent.width
        implicitHeight: verdict.rows.length * verdict.rowHeight + 8
        Item {
            id: list
            y: 4
            width: parent.width
            Repeater {
                model: verdict.rows
                // A delegate's bound scope is not known to Qt 6.4's linter: it cannot see the ids here.
                // qmllint disable unqualified
                delegate: Item {
                    id: row
                    objectName: "speedVerdictRow"
                    required property var modelData
                    required property int index
                    y: index * verdict.rowHeight
                    width: list.width
                    height: verdict.rowHeight
                    opacity: 0
                    transform: Translate { id: lift; y: row.height * 0.35 }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ": " + modelData.fitText
                    Component.onCompleted: rise.start()
                    SequentialAnimation {
                        id: rise
                        PauseAnimation { duration: Motion.d(Motion.media, row.index * 70) }
                        ParallelAnimation {
                            NumberAnimation { target: row; property: "opacity"; to: 1; duration: Motion.d(Motion.media, 280); easing.type: Easing.OutCubic }
                            NumberAnimation { target: lift; property: "y"; to: 0; duration: Motion.d(Motion.media, 280); easing.type: Easing.OutCubic }
                        }
                    }
                    Text {
                        id: label
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 32 - mark.width
                        text: row.modelData.label
                        font.pixelSize: 14
                        color: TolmarTokens.textPrimary
                    }
                    Text {
                        id: mark
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.fitText + "  " + (row.modelData.fit === "good" ? "\u2713" : row.modelData.fit === "ok" ? "\u2013" : "\u2715")
                        font.pointSize: 12.5 * 0.75  // fractional pixels
                        font.weight: Font.DemiBold
                        color: TolmarTokens[row.modelData.tone]
                    }
                }
            }
        }
    }
}
