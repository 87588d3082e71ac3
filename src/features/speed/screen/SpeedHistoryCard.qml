import QtQuick
import Harlix.Design

// The last five tests, newest first, each with its route, time, rates and latency.
Column {
    id: history
    objectName: "speedHistory"
    property var rows: []
    property string title
    visible: rows.length > 0
    topPadding: visible ? 16 : 0
    spacing: 8

    Text {
        leftPadding: 6
        text: history.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: TolmarTokens.textSecondary
    }
    GlassCard {
        width: parent.width
        implicitHeight: list.implicitHeight
        Column {
            id: list
            width: parent.width
            Repeater {
                model: history.rows
                // A delegate's bound scope is not known to Qt 6.4's linter: it cannot see the ids here.
                // qmllint disable unqualified
                delegate: Column {
                    id: row
                    required property var modelData
                    required property int index
                    width: list.width
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + ", " + modelData.time
                    Rectangle { visible: row.index > 0; width: parent.width; height: 1; color: TolmarTokens.hairline }
                    Item {
                        width: parent.width
                        height: texts.implicitHeight + 20 + (bar.visible ? 9 : 0)
                        Column {
                            id: texts
                            x: 16
                            y: 10
                            width: parent.width / 2
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: row.modelData.title
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: TolmarTokens.textPrimary
                            }
                            Text {
                                LayoutMirroring.enabled: false
                                LayoutMirroring.childrenInherit: true
                                text: row.modelData.time
                                font.pointSize: 11.5 * 0.75  // fractional pixels
                                color: TolmarTokens.textFaint
                            }
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            y: 10
                            LayoutMirroring.enabled: false
                            LayoutMirroring.childrenInherit: true
                            text: "\u2193 " + row.modelData.down + "   \u2191 " + row.modelData.up + "  ·  " + row.modelData.ping + " ms"
                            font.pointSize: 12.5 * 0.75  // fractional pixels
                            color: TolmarTokens.textSecondary
                        }
                        Rectangle {
                            id: bar
                            visible: row.modelData.bar > 0
                            x: 16
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 10
                            width: (parent.width - 32) * row.modelData.bar
                            height: 3
                            radius: 2
                            color: TolmarTokens.accentInk
                            opacity: row.index === 0 ? 0.9 : 0.4
                        }
                    }
                }
            }
        }
    }
}
