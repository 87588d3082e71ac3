import QtQuick
import Harlix.Design
import Harlix.Vpn.Connect

// The traffic counters under the status line: received, a hairline, sent. Each meter is read as
// its label with both values.
Rectangle {
    id: card
    objectName: "counterCard"
    required property ConnectPortraitLooks looks
    implicitHeight: 64
    radius: 16
    color: TolmarTokens.glassFill
    border.width: 1
    border.color: TolmarTokens.hairline

    Row {
        anchors.centerIn: parent
        spacing: 24
        Meter {
            objectName: "counterDown"
            down: true
            glyph: "\u2193"
            label: card.looks.downLabel
            total: card.looks.downTotal
            rate: card.looks.downRate
            tone: TolmarTokens.successTone
        }
        Rectangle {
            width: 1
            height: 30
            anchors.verticalCenter: parent.verticalCenter
            color: TolmarTokens.hairline
        }
        Meter {
            objectName: "counterUp"
            down: false
            glyph: "\u2191"
            label: card.looks.upLabel
            total: card.looks.upTotal
            rate: card.looks.upRate
            tone: TolmarTokens.accent
        }
    }

    component Meter: Column {
        id: meter
        required property bool down
        required property string glyph
        required property string label
        required property string total
        required property string rate
        required property color tone
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: meter.label + ": " + meter.total + ", " + meter.rate
        Row {
            spacing: 4
            Text {
                text: meter.glyph
                color: meter.tone
                font.pixelSize: 14
                Accessible.ignored: true
            }
            Text {
                text: meter.label
                textFormat: Text.PlainText
                color: TolmarTokens.textSecondary
                font.pixelSize: 12
                Accessible.ignored: true
            }
        }
        Row {
            spacing: 6
            LayoutMirroring.enabled: false
            Text {
                id: totalText
                text: meter.total
                textFormat: Text.PlainText
                color: TolmarTokens.textPrimary
                font.pixelSize: 15
                font.bold: true
                Accessible.ignored: true
            }
            Text {
                text: meter.rate
                textFormat: Text.PlainText
                color: TolmarTokens.textFaint
                font.pixelSize: 12
                anchors.baseline: totalText.baseline
                Accessible.ignored: true
            }
        }
    }
}
