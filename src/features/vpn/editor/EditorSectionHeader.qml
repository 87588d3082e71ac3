import QtQuick
import Harlix.Design

// The header of a collapsible form section: icon, title, the one-line summary that fades while
// the section opens, and the chevron that turns up when open. A tap asks the owner to toggle;
// a section held open by an error stays open.
Item {
    id: header

    property string title
    property string summary
    property string glyph
    property string description
    property bool open: false
    property bool danger: false
    signal toggled()

    // 0 closed .. 1 open, eased out both ways over 180 ms; a jump without motion.
    property real progress: open ? 1 : 0
    Behavior on progress {
        enabled: Motion.d(Motion.media, 180) > 0
        NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
    }

    implicitHeight: 44

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: description
    Accessible.focusable: true
    Accessible.onPressAction: header.toggled()

    TapHandler {
        onTapped: header.toggled()
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(TolmarTokens.surfaceLow.r, TolmarTokens.surfaceLow.g, TolmarTokens.surfaceLow.b, 0.35)
        border.width: 1
        border.color: header.danger ? Qt.rgba(TolmarTokens.dangerTone.r, TolmarTokens.dangerTone.g,
                                              TolmarTokens.dangerTone.b, 0.5)
                                    : TolmarTokens.hairline
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        LayoutMirroring.enabled: false
        Text {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            text: header.glyph
            color: header.danger ? TolmarTokens.dangerTone : TolmarTokens.textSecondary
            font.pixelSize: 16
            Accessible.ignored: true
        }
        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            textFormat: Text.PlainText
            color: TolmarTokens.textPrimary
            font.pixelSize: 13
            font.weight: Font.Bold
            Accessible.ignored: true
        }
        Text {
            objectName: "sectionSummary"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - icon.width - titleText.width - chevron.width - 3 * parent.spacing)
            text: header.summary
            textFormat: Text.PlainText
            color: TolmarTokens.textFaint
            font.pixelSize: 11
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            maximumLineCount: 1
            opacity: 1 - header.progress
            Accessible.ignored: true
        }
        Text {
            id: chevron
            objectName: "sectionChevron"
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2304"
            color: header.danger ? TolmarTokens.dangerTone : TolmarTokens.textSecondary
            font.pixelSize: 18
            rotation: 180 * header.progress
            Accessible.ignored: true
        }
    }
}
