import QtQuick
import Harlix.Design

// What the finished test's connection handles: five uses, each judged smooth, works or not
// enough, rising in one after another.
Column {
    id: verdict
    objectName: "speedVerdict"
    property var rows: []
    property string title
    visible: rows.length > 0
    topPadding: visible ? 16 : 0
    spacing: 8

    Text {
        leftPadding: 6
        text: verdict.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: TolmarTokens.textSecondary
    }
    GlassCard {
        width: parent.width
        implicitHeight: list.implicitHeight + 8
        Column {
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
                    width: list.width
                    implicitHeight: label.implicitHeight + 18
                    opacity: 0
                    transform: Translate { id: lift; y: row.implicitHeight * 0.35 }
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
