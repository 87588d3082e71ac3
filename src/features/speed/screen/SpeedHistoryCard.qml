import QtQuick
import Harlix.Design

// The last five tests, newest first, each with its route, time, rates and latency. Rows are
// placed from their texts' line heights rather than by a Column, so a finished test's new row is
// drawn in place in the frame its list arrives.
Item {
    id: history
    objectName: "speedHistory"
    property var rows: []
    property string title
    readonly property bool any: rows.length > 0
    readonly property real textsHeight: Math.ceil(titleFont.height) + Math.ceil(timeFont.height)
    visible: any
    implicitHeight: any ? 16 + heading.implicitHeight + 8 + card.implicitHeight : 0

    function rowHeight(i) {
        return (i > 0 ? 1 : 0) + textsHeight + 20 + (rows[i].bar > 0 ? 9 : 0)
    }
    function rowTop(i) {
        let y = 0
        for (let k = 0; k < i; ++k)
            y += rowHeight(k)
        return y
    }

    FontMetrics {
        id: titleFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    FontMetrics {
        id: timeFont
        font.pointSize: 11.5 * 0.75
    }

    Text {
        id: heading
        y: 16
        leftPadding: 6
        text: history.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: TolmarTokens.textSecondary
    }
    GlassCard {
        id: card
        anchors.top: heading.bottom
        anchors.topMargin: 8
        width: parent.width
        implicitHeight: history.rowTop(history.rows.length)
        Item {
            id: list
            width: parent.width
            Repeater {
                model: history.rows
                // A delegate's bound scope is not known to Qt 6.4's linter: it cannot see the ids here.
                // qmllint disable unqualified
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    y: history.rowTop(index)
                    width: list.width
                    height: history.rowHeight(index)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + ", " + modelData.time
                    Rectangle { visible: row.index > 0; width: parent.width; height: 1; color: TolmarTokens.hairline }
                    Item {
                        y: row.index > 0 ? 1 : 0
                        width: parent.width
                        height: parent.height - y
                        Text {
                            id: rowTitle
                            x: 16
                            y: 10
                            width: parent.width / 2
                            height: Math.ceil(titleFont.height)
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: row.modelData.title
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: TolmarTokens.textPrimary
                        }
                        Text {
                            anchors.top: rowTitle.bottom
                            x: 16
                            LayoutMirroring.enabled: false
                            LayoutMirroring.childrenInherit: true
                            text: row.modelData.time
                            font.pointSize: 11.5 * 0.75  // fractional pixels
                            color: TolmarTokens.textFaint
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
