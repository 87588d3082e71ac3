import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks

// A row's protocol label in its colour, after the protocol's glyph when it has one.
Rectangle {
    id: badge
    property rowBadges badges
    readonly property color tone: badges.color

    Accessible.role: Accessible.StaticText
    Accessible.name: badges.label

    implicitWidth: Math.max(44, content.implicitWidth + (badges.hasGlyph ? 4 : 6) + 6)
    implicitHeight: content.implicitHeight + 4
    radius: 5
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        LayoutMirroring.enabled: false
        ProtoGlyph {
            objectName: "typeGlyph"
            visible: badge.badges.hasGlyph
            // The glyph enum lives in a namespace the linter's type data does not describe.
            // qmllint disable
            kind: badge.badges.glyph
            // qmllint enable
            size: 11
            width: 11
            height: 11
            anchors.verticalCenter: parent.verticalCenter
            color: badge.tone
        }
        Text {
            objectName: "typeLabel"
            text: badge.badges.label
            textFormat: Text.PlainText
            color: badge.tone
            font.pixelSize: 11
            font.bold: true
            font.letterSpacing: 0.4
            Accessible.ignored: true
        }
    }
}
